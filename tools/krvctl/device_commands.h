// The krvctl commands that manage the adapters' device names rather than talk to one adapter:
// attach, detach and scan. Each runs on its own, not chained after others.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace krv::krvctl {

class DeviceCommands {
 public:
  // Adds the commands to `app`.
  explicit DeviceCommands(CLI::App& app);
  // The exit code when `command` is one of these; nullopt otherwise.
  std::optional<int> Run(const CLI::App* command, std::ostream& out, std::ostream& err) const;

 private:
  CLI::App* m_attach;
  CLI::App* m_detach;
  CLI::App* m_scan;
  bool m_probe = false;
  int m_scanTimeoutMs = 200;
  std::vector<std::string> m_scanDevices;
  std::string m_tty;
  bool m_watch = false;
  std::vector<std::string> m_watchFolders;
  std::optional<int> m_port;
  int m_timeoutMs = 1000;
  std::string m_detachWhat;
};

}  // namespace krv::krvctl

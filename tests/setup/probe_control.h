// Drives process_probe from a test: the FIFOs it reports through and waits on live in a
// folder of the test's own, and the settings reach it through this process's environment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace krv::test {

class ProbeControl {
 public:
  explicit ProbeControl(const std::filesystem::path& folder);
  ~ProbeControl();
  ProbeControl(const ProbeControl&) = delete;
  ProbeControl& operator=(const ProbeControl&) = delete;

  // Probes started from now on record their arguments; with `hold` they also report their
  // start and stay until Release.
  void Arm(bool hold, int exitCode = 0);
  // Waits (at most a minute, as a guard) until a probe reports that it has started.
  bool WaitStarted();
  // Lets a held probe go on to its exit.
  void Release();
  // The arguments the last probe recorded, empty when none did.
  std::vector<std::string> Arguments() const;
  bool Recorded() const;

 private:
  std::filesystem::path m_record;
  std::filesystem::path m_started;
  std::filesystem::path m_gate;
  int m_startedReader = -1;
};

}  // namespace krv::test

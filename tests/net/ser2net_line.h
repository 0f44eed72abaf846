// A simulated adapter on another machine, as far as a test can tell: krvsim on one end of a
// socat pair and the real ser2net serving the other end over RFC 2217 (or raw) on a free port
// of 127.0.0.1, configured with dist/ser2net/krv.yaml (its tty and ports replaced). Everything
// it starts it stops.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/socat_pair.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback.h"

namespace krv::test {

class Ser2netLine {
 public:
  // krvsim with `simArguments` (--tty is added), ser2net with a telnet(rfc2217) accepter, or a
  // raw one with `raw`.
  explicit Ser2netLine(std::vector<std::string> simArguments, bool raw = false);
  ~Ser2netLine();
  Ser2netLine(const Ser2netLine&) = delete;
  Ser2netLine& operator=(const Ser2netLine&) = delete;

  // Serving, and ser2net takes connections.
  bool ok() const { return m_listening; }
  std::string why() const;
  // rfc2217://127.0.0.1:PORT (tcp:// for a raw one).
  std::string url() const;
  int port() const { return m_port; }
  // Ends ser2net at once (SIGKILL): its connections close as when its machine goes away.
  void KillServer();

 private:
  bool StartServer(bool raw);

  SocatPair m_pair;
  std::unique_ptr<Child> m_sim;
  std::unique_ptr<Child> m_server;
  std::filesystem::path m_folder;
  int m_port = 0;
  bool m_raw = false;
  bool m_listening = false;
};

}  // namespace krv::test

/*
 * Builds a chain of processes: a socat pair, the simulator on its first end and ser2net on its
 * second, listening on a free loopback port. The constructor returns at the first step that fails,
 * which leaves m_listening false for ok() to report. The simulator must have printed its ready
 * text before a server is started.
 */
#include "tests/net/ser2net_line.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace krv::test {
namespace {

// dist/ser2net/krv.yaml with the first connection's tty and both ports replaced; raw: its
// accepters without telnet(rfc2217).
std::string ExampleConfig(const std::string& tty, int port, int secondPort, bool raw) {
  std::ifstream in(KRV_SER2NET_EXAMPLE);
  std::stringstream text;
  text << in.rdbuf();
  std::string config = text.str();
  auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = config.find(from);
    if (at != std::string::npos) config.replace(at, from.size(), to);
    return at != std::string::npos;
  };
  // If one of the three texts is missing from the example, the result is an empty configuration
  // rather than a half-replaced one.
  const bool found =
      replace("127.0.0.1,7000", "127.0.0.1," + std::to_string(port)) &&
      replace("127.0.0.1,7001", "127.0.0.1," + std::to_string(secondPort)) &&
      replace("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_KRV00001-if00-port0", tty);
  if (raw) {
    // Ends because the replacement no longer contains the text searched for.
    while (replace("telnet(rfc2217),tcp", "tcp")) {
    }
  }
  return found ? config : "";
}

}  // namespace

Ser2netLine::Ser2netLine(std::vector<std::string> simArguments, bool raw) : m_raw(raw) {
  if (!m_pair.ok()) return;
  simArguments.insert(simArguments.begin(), {KRVSIM_PATH, "--tty", m_pair.first()});
  m_sim = std::make_unique<Child>(simArguments);
  if (!m_sim->WaitForOutput("unregistered")) return;
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char folder[] = "/tmp/krv-ser2net-XXXXXX";
  if (!mkdtemp(folder)) return;
  m_folder = folder;
  // Another program may take the free port between the look and ser2net's bind: try again.
  for (int attempt = 0; attempt < 3 && !m_listening; ++attempt) m_listening = StartServer(raw);
}

bool Ser2netLine::StartServer(bool raw) {
  m_port = FreePort();
  const std::filesystem::path config = m_folder / "krv.yaml";
  // The configuration has two listening addresses, which cannot share one port.
  int second = FreePort();
  while (second == m_port) second = FreePort();
  std::ofstream(config) << ExampleConfig(m_pair.second(), m_port, second, raw);
  m_server = std::make_unique<Child>(
      std::vector<std::string>{"/usr/sbin/ser2net", "-d", "-u", "-c", config.string()});
  if (Accepts(m_port, 10000)) return true;
  m_server.reset();
  return false;
}

Ser2netLine::~Ser2netLine() {
  m_server.reset();
  m_sim.reset();
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
}

std::string Ser2netLine::why() const {
  return m_pair.log() + (m_sim ? m_sim->err() : "") +
         (m_server ? m_server->out() + m_server->err() : "ser2net did not listen");
}

std::string Ser2netLine::url() const {
  return std::string(m_raw ? "tcp" : "rfc2217") + "://127.0.0.1:" + std::to_string(m_port);
}

// Wait returns once the process is gone. The Child object stays, so why() can still show its
// output.
void Ser2netLine::KillServer() {
  if (!m_server) return;
  m_server->Signal(SIGKILL);
  m_server->Wait();
}

}  // namespace krv::test

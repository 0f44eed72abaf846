#include "tests/sim/socat_pair.h"

#include <sstream>

namespace krv::test {

SocatPair::SocatPair() {
  m_socat = std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
  // socat names both ends ("N PTY is /dev/pts/3") before it starts moving data.
  if (!m_socat->WaitForError("starting data transfer loop")) return;
  std::istringstream lines(m_socat->err());
  for (std::string line; std::getline(lines, line);) {
    auto at = line.find("PTY is ");
    if (at == std::string::npos) continue;
    (m_first.empty() ? m_first : m_second) = line.substr(at + 7);
  }
}

}  // namespace krv::test

// A pseudo-terminal pair for tests of the real tty transport: the program opens the slave
// through KRV_ROOT/dev/<name>, the test plays the adapter on the master and reads back the
// line settings the program applied (the master sees the slave's termios). Everything here
// runs in real time; waits are bounded and end as soon as the bytes are there.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace krv::test {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return m_master; }
  const std::string& slave_path() const { return m_slavePath; }
  // Makes KRV_ROOT/dev/<name> (e.g. "COM7:") a link to the slave.
  void LinkAs(const std::string& name) const;
  // The slave's line settings, read from the master side.
  termios Settings() const;
  // Writes `bytes` to the master, all of them.
  void Send(std::string_view bytes) const;
  // Waits (at most `timeoutMs`) until `count` bytes wait in the slave's input queue: the
  // kernel hands bytes across a pair asynchronously, which a short read time-out can outrun
  // on a loaded machine.
  void WaitUntilQueued(std::size_t count, int timeoutMs = 2000) const;
  // Up to `count` bytes the program wrote, waiting at most `timeoutMs` for them.
  std::string Receive(std::size_t count, int timeoutMs = 2000) const;
  // The adapter goes away: the master closes, and the program's end of the line hangs up.
  void HangUp();

 private:
  int m_master = -1;
  // Held open so the pair lives on between the program's opens and the master never sees
  // a hang-up.
  int m_slave = -1;
  std::string m_slavePath;
};

}  // namespace krv::test

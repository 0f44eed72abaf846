// Serves a simulated adapter on a pseudo-terminal, in real time: what the program writes to
// the slave reaches the engine, and the answers are written to the master as their bytes
// come due (paced or not, as the simulator's wire says). The server keeps a slave descriptor
// of its own open, so the program may close and reopen the line without the pair hanging up.
// A hang-up fault closes the pair, once the program has read what reached the line before,
// and opens a fresh one (the adapter replugged).
//
// It can also serve on a tty that exists (one end of a socat pair, or a serial port wired to
// another machine): the program is then at the far end, its line settings are not to be seen,
// and the adapter hears the line as this end is set (115200 8N1, as the adapter's own). A
// hang-up there resets the adapter but cannot replug the line.
//
// Time is the monotonic clock to the microsecond, so answers leave as their bytes come due.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/error_or.h"
#include "platform/core/serial_device.h"
#include "sim/simulator.h"

namespace krv::sim {

class PtyServer {
 public:
  using Log = std::function<void(const std::string&)>;

  static ErrorOr<std::unique_ptr<PtyServer>> Open();
  // Serves on the tty at `path` instead of a pseudo-terminal of its own.
  static ErrorOr<std::unique_ptr<PtyServer>> OpenTty(const std::string& path);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  const std::string& slavePath() const { return m_slavePath; }
  // The line as the program set it on the slave.
  LineSettings Line() const;

  // Serves until Stop(). `replugged` hears the new slave after a hang-up; `log` (may be
  // empty) hears line changes and ignored noise. An error if the pseudo-terminal failed.
  ErrorOr<void> Serve(Simulator& sim, const std::function<void(const std::string&)>& replugged,
                      const Log& log);
  // Safe from a signal handler and from another thread.
  void Stop();

 private:
  PtyServer() = default;
  ErrorOr<void> OpenPair();
  ErrorOr<void> OpenExisting(const std::string& path);
  // Sets `fd` to the adapter's own line until the program sets it: raw, 115200 8N1. On failure
  // it closes what is open, and the error says `getFailed` or `setFailed` and why.
  ErrorOr<void> SetAdapterLine(int fd, const std::string& getFailed, const std::string& setFailed);
  // Closes what is open; an error saying `what` failed and why (errno).
  Error CloseFailing(const std::string& what);
  // The line settings of `fd`.
  static LineSettings LineOf(int fd);
  void ClosePair();
  void DrainToProgram();

  int m_master = -1;  // the end the server reads and writes (the tty itself when it serves one)
  int m_slave = -1;   // -1 when it serves an existing tty
  bool m_existingTty = false;
  int m_wake[2] = {-1, -1};
  std::string m_slavePath;
  LineSettings m_openedLine;  // the line as the pair was opened, before the program set it
};

// "115200 8N1 rtscts" for a log.
std::string DescribeLine(const LineSettings& line);

}  // namespace krv::sim

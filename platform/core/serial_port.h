// A port behind a handle: what every kind of port shares (access, time-outs, the rules of a
// timed transfer), over a few primitives each transport provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/serial.h"
#include "platform/core/serial_device.h"

namespace krv {

// Readable while the transfers are aborted (krv::AbortTransfers): a transport that waits in
// poll waits on it too. -1 when it could not be made.
int TransferAbortDescriptor();

class SerialPort : public KernelObject {
 public:
  explicit SerialPort(DWORD access) : m_access(access) {}

  // The DCB of the line as it is now.
  virtual bool GetState(DCB& dcb) = 0;
  // Applies `dcb`, already checked by CheckedLineSettings.
  virtual bool SetState(const DCB& dcb, const LineSettings& line) = 0;
  virtual bool GetStatus(DWORD& errors, COMSTAT& status) = 0;
  // SETRTS, CLRRTS, SETDTR or CLRDTR.
  virtual bool SetModemLine(DWORD function) = 0;

  const COMMTIMEOUTS& timeouts() const { return m_timeouts; }
  void set_timeouts(const COMMTIMEOUTS& timeouts) { m_timeouts = timeouts; }
  bool CanRead() const { return (m_access & GENERIC_READ) != 0; }
  bool CanWrite() const { return (m_access & GENERIC_WRITE) != 0; }

  // Transfers bound by the port's time-outs (serial.h); false, with the last error set, only
  // when the line failed, hung up or the transfers were aborted. `done` counts the bytes moved
  // either way.
  bool Read(std::span<std::uint8_t> out, DWORD& done);
  bool Write(std::span<const std::uint8_t> in, DWORD& done);

 protected:
  enum class Wait {
    kAgain,   // something may have changed, or the deadline passed: look again
    kNever,   // nothing will change without a deadline to wait for
    kFailed,  // the line failed (last error set)
  };

  // The clock the port's time-outs run on.
  virtual Clock& TransferClock() = 0;
  // Move what can move without waiting; false when the line failed (last error set).
  virtual bool ReadNow(std::span<std::uint8_t> out, std::size_t& moved) = 0;
  virtual bool WriteNow(std::span<const std::uint8_t> in, std::size_t& moved) = 0;
  // Block until bytes may be there (may be taken), or until `deadline` (nullopt: none), or a
  // signal came (which may have aborted the transfers).
  virtual Wait WaitReadable(std::optional<Millis> deadline) = 0;
  virtual Wait WaitWritable(std::optional<Millis> deadline) = 0;
  // Wait until what was written has left the line or `deadline`; bytes still waiting then
  // are dropped, as a write that timed out never sends them, and their count returned.
  virtual std::size_t DrainOutput(std::optional<Millis> /*deadline*/) { return 0; }

 private:
  DWORD m_access;
  COMMTIMEOUTS m_timeouts{};
};

}  // namespace krv

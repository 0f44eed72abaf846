// An in-process serial device that plays a script, for tests of everything that talks to the
// adapter. It expects exact requests and answers each one (at once, in chunks with gaps in
// time, or not at all), can send unasked bytes, refuse or shorten writes and hold CTS, and
// records every byte written and every change of the modem lines, with its time on the
// current clock (run it on a virtual clock: the waits then take no real time).
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/serial_device.h"

namespace krv::test {

// "44 42 31 0D": bytes as upper-case hex pairs, for readable failure messages.
std::string Hex(std::string_view bytes);

class ScriptedDevice final : public SerialDevice {
 public:
  struct Chunk {
    Millis delay;  // after the previous chunk; the first after the request (or the call)
    std::string bytes;
  };
  struct LineChange {
    Millis at;
    bool raised;
  };

  // The next request the program must write. Until an answer is given the device stays
  // silent when the request arrives.
  ScriptedDevice& Expect(std::string request);
  // What the device sends once the last expected request has arrived.
  ScriptedDevice& Answer(std::string bytes);
  ScriptedDevice& AnswerInChunks(std::vector<Chunk> chunks);
  // Bytes sent unasked, starting `delay` ms from now.
  void Send(std::string bytes, Millis delay = 0);
  void SendInChunks(std::vector<Chunk> chunks);

  // Writes take at most `bytes` more bytes in all, then nothing (0 refuses every write);
  // nullopt takes everything again.
  void TakeAtMost(std::optional<std::size_t> bytes);
  // CTS is dropped until the clock reaches `until` (nullopt: until ReleaseCts). While it is
  // down and the program asked for CTS flow control, writes take nothing.
  void HoldCts(std::optional<Millis> until = std::nullopt);
  void ReleaseCts();

  // Every byte the program wrote, in order.
  std::string written() const;
  void clear_written();
  // Writes that did not fit the script and requests still expected, as readable lines.
  std::vector<std::string> Problems() const;
  std::vector<LineChange> rts() const;
  std::vector<LineChange> dtr() const;
  // The line as the program last configured it, if it did.
  std::optional<LineSettings> settings() const;
  int closes() const;

  std::size_t Read(std::span<std::uint8_t> out) override;
  std::size_t Write(std::span<const std::uint8_t> in) override;
  std::optional<Millis> NextArrival() const override;
  std::optional<Millis> NextWritable() const override;
  std::size_t Available() const override;
  void Configure(const LineSettings& settings) override;
  void SetRts(bool raised) override;
  void SetDtr(bool raised) override;
  ModemLines Lines() const override;
  void Closed() override;

 private:
  struct Step {
    std::string request;
    std::vector<Chunk> answer;
  };
  struct Arrival {
    Millis at;
    std::string bytes;
  };

  void ScheduleLocked(const std::vector<Chunk>& chunks);
  void MatchLocked();
  bool CtsDownLocked() const;

  mutable std::mutex m_mutex;
  std::deque<Step> m_script;
  std::deque<Arrival> m_arrivals;  // in order of time
  std::string m_pending;           // written bytes not yet matched to a request
  std::string m_written;
  std::vector<std::string> m_problems;
  std::optional<std::size_t> m_budget;
  bool m_ctsHeld = false;
  std::optional<Millis> m_ctsHeldUntil;
  std::vector<LineChange> m_rts;
  std::vector<LineChange> m_dtr;
  std::optional<LineSettings> m_settings;
  int m_closes = 0;
};

}  // namespace krv::test

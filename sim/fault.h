// Misbehaviour on demand: what a flaky adapter or a bad cable does to the answers. A fault is
// written KIND[:TARGET][,KEY=VALUE...], e.g. "short:QU", "silent:RM1", "chunks:BB0,gap=1500".
// TARGET names a command ("QU", "TS3"; "TS" covers TS0..TS9) or "notice" for a run's notices;
// without one the fault strikes every answer it applies to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/clock.h"
#include "platform/core/error_or.h"
#include "sim/engine.h"

namespace krv::sim {

struct Fault {
  enum class Kind {
    kSilent,    // no answer
    kStatus,    // a nonzero status instead of the answer
    kShort,     // only the first `keep` bytes (default: half)
    kChunks,    // the answer in pieces of `size` bytes, `gap` ms apart
    kNotice,    // an unexpected notice `code` right after the answer
    kTruncate,  // a block of only `samples` samples, its length field saying so
    kHangup,    // the line closes after the answer (untargeted: after a run's first notice)
  };

  Kind kind = Kind::kSilent;
  std::string target;
  int times = -1;  // how often it strikes; -1 = every time
  std::array<std::uint8_t, 2> code = {0x00, 0x01};
  std::optional<std::size_t> keep;
  std::optional<std::size_t> size;
  Millis gap = 500;
  std::optional<int> samples;

  // Parses the text; the error says what is wrong with it.
  static ErrorOr<Fault> Parse(std::string_view text);
  // Whether the fault applies to `output` (its count not considered).
  bool Matches(const Output& output) const;
};

// The grammar and every fault, for --help.
const std::string& FaultSyntax();

}  // namespace krv::sim

/*
 * Turns the text of a fault into a Fault, tells whether a fault strikes a given output, and writes
 * the help for the grammar. One table of kinds serves both the parser and the help, so a kind's
 * spelling and description stay together. Parsing settles the kind and target first and then
 * applies the keys from left to right, because which keys are accepted depends on the kind.
 * Matching only reads the fault; counting its strikes is left to the caller.
 */
#include "sim/fault.h"

#include <algorithm>
#include <cctype>

#include "platform/core/numbers.h"

namespace krv::sim {
namespace {

// Every fault as it is written and as --help explains it.
struct KindEntry {
  Fault::Kind kind;
  std::string_view name;
  std::string_view usage;  // the name with the keys it takes
  std::string_view help;   // what it does; lines after the first are indented to match
};
constexpr KindEntry kKinds[] = {
    {Fault::Kind::kSilent, "silent", "silent", "no answer at all"},
    {Fault::Kind::kStatus, "status", "status[,code=HHHH]",
     "a nonzero status (default 0001) instead of the answer"},
    {Fault::Kind::kShort, "short", "short[,keep=N]", "only the first N bytes (default half)"},
    {Fault::Kind::kChunks, "chunks", "chunks[,size=N,gap=MS]",
     "pieces of N bytes (default half), MS apart (default 500)"},
    {Fault::Kind::kNotice, "notice", "notice[,code=HHHH]",
     "an unexpected notice (default 0202) after the answer"},
    {Fault::Kind::kTruncate, "truncate", "truncate[,samples=N]",
     "a block of N samples (default half), length field to match"},
    {Fault::Kind::kHangup, "hangup", "hangup",
     "the line closes after the answer (untargeted: after the\n"
     "first notice of a run); the adapter is then replugged"},
};

bool IsBlock(std::string_view name) { return name == "BB0" || name == "BB1"; }

// Applies one KEY=VALUE to a fault whose kind is already set. It may change f before it finds an
// error, as with code=0000 for a status, so a failed fault must be thrown away.
ErrorOr<void> ApplyKey(Fault& f, std::string_view arg) {
  std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos)
    return Error("expected KEY=VALUE, got '" + std::string(arg) + "'");
  std::string_view key = arg.substr(0, eq);
  std::string_view text = arg.substr(eq + 1);
  using Kind = Fault::Kind;
  if (key == "code" && (f.kind == Kind::kStatus || f.kind == Kind::kNotice)) {
    auto value = text.size() == 4 ? ParseNumber<long long>(text, 16) : std::nullopt;
    if (!value) return Error("code takes four hex digits, e.g. 0001");
    // The high byte goes first: code=0203 becomes {0x02, 0x03}.
    f.code = {static_cast<std::uint8_t>(*value >> 8), static_cast<std::uint8_t>(*value & 0xFF)};
    if (f.kind == Kind::kStatus && *value == 0)
      return Error("a status fault needs a nonzero code");
    return {};
  }
  // The other keys take decimal numbers, read before the key is looked at, so an unknown key with
  // a bad number is reported as a bad number.
  auto value = ParseNumber<long long>(text);
  if (!value || *value < 0) return Error("bad number in '" + std::string(arg) + "'");
  if (key == "times" && *value > 0) {
    // Capped so that the cast to int cannot overflow; times=0 falls through to the last branch and
    // is refused.
    f.times = static_cast<int>(std::min<long long>(*value, 1'000'000'000));
  } else if (key == "keep" && f.kind == Kind::kShort) {
    // Zero is allowed here, unlike for size, where pieces of no bytes would never use up the
    // answer.
    f.keep = static_cast<std::size_t>(*value);
  } else if (key == "size" && f.kind == Kind::kChunks && *value > 0) {
    f.size = static_cast<std::size_t>(*value);
  } else if (key == "gap" && f.kind == Kind::kChunks && *value <= 3'600'000) {
    f.gap = *value;
  } else if (key == "samples" && f.kind == Kind::kTruncate && *value <= kMaxSamples) {
    f.samples = static_cast<int>(*value);
  } else {
    return Error("'" + std::string(arg) + "' does not apply to this fault");
  }
  return {};
}

}  // namespace

ErrorOr<Fault> Fault::Parse(std::string_view text) {
  // "chunks:BB0,gap=1500" splits into head "chunks:BB0", rest "gap=1500" and kind "chunks".
  // Without a comma or colon, find gives npos and substr takes the whole text.
  std::string_view head = text.substr(0, text.find(','));
  std::string_view rest = head.size() < text.size() ? text.substr(head.size() + 1) : "";
  std::string_view kind = head.substr(0, head.find(':'));
  Fault f;
  bool known = false;
  for (const KindEntry& entry : kKinds) {
    if (entry.name == kind) {
      f.kind = entry.kind;
      known = true;
    }
  }
  if (!known) {
    return Error("unknown fault '" + std::string(kind) + "'");
  }
  if (kind.size() < head.size()) {
    for (char c : head.substr(kind.size() + 1)) {
      // Outputs carry upper-case command names, so "short:qu" must become QU to match; the notice
      // target is put back into lower case below for the same reason.
      f.target += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (f.target.empty()) {
      return Error("nothing after ':'");
    }
    if (f.target == "NOTICE") f.target = "notice";
  }
  // Must come before the keys are applied, or it would overwrite a code the user gave.
  if (f.kind == Kind::kNotice) f.code = {0x02, 0x02};
  if (f.kind == Kind::kTruncate && !f.target.empty() && f.target != "BB" && !IsBlock(f.target)) {
    return Error("truncate applies to the blocks BB0 and BB1 only");
  }
  if (f.kind == Kind::kNotice && f.target == "notice") {
    return Error("a notice fault follows a command's answer, not a notice");
  }
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    TRY(ApplyKey(f, rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
  }
  return f;
}

bool Fault::Matches(const Output& output) const {
  bool named;
  if (target.empty()) {
    named = true;
  } else if (target == "notice") {
    named = output.IsNotice();
  } else {
    const std::string& name = output.name;
    // One trailing digit may be left off the target: TS matches TS3, but R matches neither RM1
    // (two characters longer) nor RS (S is no digit).
    named = !output.IsNotice() &&
            (name == target || (name.size() == target.size() + 1 && name.starts_with(target) &&
                                std::isdigit(static_cast<unsigned char>(name.back()))));
  }
  if (!named) return false;
  switch (kind) {
    case Kind::kNotice:
      // An empty answer counts too, so notice:RS strikes although RS sends nothing back.
      return !output.IsNotice();
    case Kind::kTruncate:
      return IsBlock(output.name);
    case Kind::kHangup:
      return !target.empty() || output.IsNotice();
    case Kind::kStatus:
      return !output.IsNotice() && !output.answer.empty();
    case Kind::kSilent:
    case Kind::kShort:
    case Kind::kChunks:
      // Notices are not excluded here, so an untargeted silent, short or chunks fault strikes them
      // as well as answers.
      return !output.answer.empty();
  }
  return false;
}

const std::string& FaultSyntax() {
  static const std::string text = [] {
    constexpr std::size_t kHelpColumn = 27;
    std::string t =
        "FAULT is KIND[:TARGET][,KEY=VALUE...]; TARGET is a command (QU, RM1, TS3; TS\n"
        "covers TS0..TS9) or 'notice' for a run's notices; without one every answer is hit.\n";
    for (const KindEntry& entry : kKinds) {
      std::string line = "  " + std::string(entry.usage);
      // Pads the usage to the help column but would also cut a longer one. The longest, for
      // chunks, takes 24 characters with its indent, so 27 leaves three spaces; a longer usage
      // needs a larger column.
      line.resize(kHelpColumn, ' ');
      for (char c : entry.help) {
        line += c;
        if (c == '\n') line.append(kHelpColumn, ' ');
      }
      t += line + "\n";
    }
    return t + "Every fault takes times=N: strike N times, then behave.\n"
               "Examples: short:QU  silent:RM1  chunks:BB0,gap=1500  hangup";
  }();
  return text;
}

}  // namespace krv::sim

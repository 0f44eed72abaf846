/*
 * Turns signal text into a Signal, a Signal back into text, and a Signal at a given time into
 * volts and converter codes. Parse picks the shape from kShapes and passes the comma-separated
 * arguments one by one to ApplyArgument; Describe walks the same table the other way. Evaluate
 * keeps no state but the caller's Rng, so random results depend on the order of calls. Its volts
 * are unclipped; AdCode and PortCode do the clipping.
 */
#include "sim/signal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "platform/core/numbers.h"

namespace krv::sim {

std::uint64_t Rng::Next() {
  // SplitMix64.
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double Rng::Symmetric() {
  // The top 53 bits fit a double exactly, and 9007199254740992 is 2^53, so the product lies in [0,
  // 2) and the result runs from -1 to just below 1.
  return static_cast<double>(Next() >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

Signal Signal::Constant(double volts) {
  Signal s;
  s.shape = Shape::kConstant;
  s.offset = volts;
  return s;
}

Signal Signal::Sine(double freq, double amp, double offset) {
  Signal s;
  s.shape = Shape::kSine;
  s.freq = freq;
  s.amp = amp;
  s.offset = offset;
  return s;
}

Signal Signal::Dac(int channel) {
  Signal s;
  // Any channel but 0 selects the second output.
  s.shape = channel == 0 ? Shape::kDac0 : Shape::kDac1;
  return s;
}

namespace {

struct ShapeName {
  Signal::Shape shape;
  std::string_view name;
};
// Parse and Describe both search this table, so a new shape needs a row here to be readable and to
// be named.
constexpr ShapeName kShapes[] = {
    {Signal::Shape::kSine, "sine"},         {Signal::Shape::kSquare, "square"},
    {Signal::Shape::kTriangle, "triangle"}, {Signal::Shape::kNoise, "noise"},
    {Signal::Shape::kConstant, "const"},    {Signal::Shape::kDac0, "dac0"},
    {Signal::Shape::kDac1, "dac1"},
};

bool IsWaveform(Signal::Shape shape) {
  return shape == Signal::Shape::kSine || shape == Signal::Shape::kSquare ||
         shape == Signal::Shape::kTriangle;
}

// Applies one "key=value" (or, for a constant, a bare level) to `s`.
ErrorOr<void> ApplyArgument(Signal& s, std::string_view arg, bool first) {
  std::size_t eq = arg.find('=');
  if (eq == std::string_view::npos) {
    // A bare number is taken only as the first argument of a constant: "const:1.5,noise=0.1"
    // passes, "const:noise=0.1,1.5" does not.
    if (first && s.shape == Signal::Shape::kConstant) {
      if (auto v = ParseNumber<double>(arg)) {
        s.offset = *v;
        return {};
      }
      return Error("bad level '" + std::string(arg) + "'");
    }
    return Error("expected key=value, got '" + std::string(arg) + "'");
  }
  std::string_view key = arg.substr(0, eq);
  auto value = ParseNumber<double>(arg.substr(eq + 1));
  if (!value) return Error("bad number in '" + std::string(arg) + "'");
  bool waveform = IsWaveform(s.shape);
  // Noise applies to every shape. The other keys are tied to shapes, and a mismatch such as
  // "sine:duty=0.3" falls through to the last error.
  if (key == "noise") {
    if (*value < 0) return Error("noise must not be negative");
    s.noise = *value;
  } else if (key == "offset" && s.shape != Signal::Shape::kDac0 &&
             s.shape != Signal::Shape::kDac1) {
    s.offset = *value;
  } else if (key == "amp" && (waveform || s.shape == Signal::Shape::kNoise)) {
    s.amp = *value;
  } else if (key == "freq" && waveform) {
    if (*value <= 0) return Error("freq must be above 0");
    s.freq = *value;
  } else if (key == "phase" && waveform) {
    s.phase = *value;
  } else if (key == "duty" && s.shape == Signal::Shape::kSquare) {
    if (*value < 0 || *value > 1) return Error("duty must lie in 0..1");
    s.duty = *value;
  } else {
    return Error("'" + std::string(key) + "' does not apply here");
  }
  return {};
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

ErrorOr<Signal> Signal::Parse(std::string_view text) {
  // Without a colon find gives npos and substr takes the whole text, so "sine" is a name with no
  // arguments.
  std::string_view name = text.substr(0, text.find(':'));
  std::string_view rest =
      name.size() < text.size() ? text.substr(name.size() + 1) : std::string_view();
  Signal s;
  bool known = false;
  for (const ShapeName& entry : kShapes) {
    if (entry.name == name) {
      s.shape = entry.shape;
      known = true;
    }
  }
  if (!known) {
    return Error("unknown signal '" + std::string(name) + "'");
  }
  // Set before the arguments are read, so an explicit amp still wins over this smaller default.
  if (s.shape == Shape::kNoise) s.amp = 0.1;
  // "sine" and "sine:" both leave rest empty; only the length of the name tells them apart.
  if (name.size() < text.size() && rest.empty()) {
    return Error("nothing after ':'");
  }
  bool first = true;
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view arg = rest.substr(0, comma);
    TRY(ApplyArgument(s, arg, first));
    first = false;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Checked here because an empty rest ends the loop, and "sine:freq=50," would otherwise pass.
    if (comma != std::string_view::npos && rest.empty()) {
      return Error("trailing ','");
    }
  }
  return s;
}

std::string Signal::Describe() const {
  std::string text;
  for (const ShapeName& entry : kShapes) {
    if (entry.shape == shape) text = entry.name;
  }
  std::string args;
  auto add = [&args](std::string_view key, double value) {
    args += args.empty() ? "" : ",";
    args += std::string(key) + "=" + Number(value);
  };
  if (IsWaveform(shape)) {
    add("freq", freq);
    add("amp", amp);
    add("offset", offset);
    // Left out at 0, which is the default Parse starts from; noise is treated the same way below.
    if (phase != 0) add("phase", phase);
    if (shape == Shape::kSquare) add("duty", duty);
  } else if (shape == Shape::kNoise) {
    add("amp", amp);
    add("offset", offset);
  } else if (shape == Shape::kConstant) {
    // The bare level must come first, since ApplyArgument refuses it later in the list.
    args = Number(offset);
  }
  if (noise != 0) add("noise", noise);
  // The colon goes in only with arguments, because Parse refuses a name with nothing after it.
  return args.empty() ? text : text + ":" + args;
}

std::string_view SignalSyntax() {
  return "SIGNAL is one of\n"
         "  sine:KEYS      square:KEYS      triangle:KEYS\n"
         "      KEYS: freq=HZ, amp=V (half the swing), offset=V (centre), phase=DEG,\n"
         "            duty=0..1 (square only), noise=V\n"
         "  noise:amp=V,offset=V     uniform noise around offset\n"
         "  const:V[,noise=V]        a fixed level\n"
         "  dac0 | dac1[:noise=V]    the adapter's D/A output wired back\n"
         "Keys may be left out; the converter clips to 0..2.45 V.\n"
         "Examples: sine:freq=50,amp=1.0,offset=1.2   const:1.5   dac0";
}

double DacVolts(std::uint16_t code) { return code * (kDacFullScale / kDacMaxCode); }

double Evaluate(const Signal& s, double seconds, const std::array<std::uint16_t, 2>& dac,
                Rng& rng) {
  double cycle = seconds * s.freq + s.phase / 360.0;
  // floor, unlike truncation, also folds negative cycles upward: phase -90 at time 0 gives -0.25
  // and so 0.75.
  double fraction = cycle - std::floor(cycle);
  double v = s.offset;
  switch (s.shape) {
    case Signal::Shape::kSine:
      v = s.offset + s.amp * std::sin(2.0 * std::numbers::pi * fraction);
      break;
    case Signal::Shape::kSquare:
      // With duty 0 the level is never high. Offset 1.2 and amp 1 swing between 2.2 and 0.2 V.
      v = fraction < s.duty ? s.offset + s.amp : s.offset - s.amp;
      break;
    case Signal::Shape::kTriangle:
      // Starts at the bottom: fractions 0, 0.25, 0.5 and 0.75 give factors -1, 0, 1 and 0.
      v = s.offset + s.amp * (fraction < 0.5 ? 4.0 * fraction - 1.0 : 3.0 - 4.0 * fraction);
      break;
    case Signal::Shape::kNoise:
      v = s.offset + s.amp * rng.Symmetric();
      break;
    case Signal::Shape::kConstant:
      break;
    case Signal::Shape::kDac0:
      v = DacVolts(dac[0]);
      break;
    case Signal::Shape::kDac1:
      v = DacVolts(dac[1]);
      break;
  }
  // Draws from rng only when needed, so a signal without noise does not shift the random sequence
  // other signals get.
  if (s.noise != 0) v += s.noise * rng.Symmetric();
  return v;
}

std::uint16_t AdCode(double volts) {
  double code = std::round(volts / kAdFullScale * 65535.0);
  // Clamped before the cast, as converting an out-of-range double to an integer is undefined.
  // 1.225 V gives 32767.5, rounded to 32768.
  return static_cast<std::uint16_t>(std::clamp(code, 0.0, 65535.0));
}

std::uint16_t PortCode(double volts) {
  double code = std::round(volts / kDacFullScale * 1023.0);
  // Half scale, 1.215 V, gives 511.5 and rounds to 512.
  return static_cast<std::uint16_t>(std::clamp(code, 0.0, 1023.0));
}

}  // namespace krv::sim

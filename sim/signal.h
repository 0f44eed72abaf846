// What an analogue input of the adapter sees: a waveform, a constant, or one of the adapter's
// own D/A outputs wired back. Written as text such as "sine:freq=50,amp=1.0,offset=1.2",
// "const:1.5" or "dac0" (SignalSyntax() gives the full grammar for --help).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/error_or.h"

namespace krv::sim {

// A small deterministic generator, so a seeded simulator repeats its noise exactly.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next();
  // Uniform in [-1, 1].
  double Symmetric();

 private:
  std::uint64_t m_state;
};

struct Signal {
  enum class Shape { kSine, kSquare, kTriangle, kNoise, kConstant, kDac0, kDac1 };

  Shape shape = Shape::kConstant;
  double freq = 50.0;     // Hz
  double amp = 1.0;       // V, half the peak-to-peak swing
  double offset = 1.225;  // V, the centre (the level of a constant)
  double phase = 0.0;     // degrees
  double duty = 0.5;      // square only: the high part of a period
  double noise = 0.0;     // V, uniform noise added on top

  static Signal Constant(double volts);
  static Signal Sine(double freq, double amp, double offset);
  static Signal Dac(int channel);

  // Parses the text; the error says what is wrong with it.
  static ErrorOr<Signal> Parse(std::string_view text);
  // The text that parses back to this signal.
  std::string Describe() const;
};

// The grammar of the text, for --help.
std::string_view SignalSyntax();

// The D/A converter: code 0..4095 spans 0..2.43 V.
inline constexpr double kDacFullScale = 2.43;
inline constexpr int kDacMaxCode = 4095;
double DacVolts(std::uint16_t code);

// Volts at time `seconds`, before the converter clips them; `dac` holds the D/A codes.
double Evaluate(const Signal& signal, double seconds, const std::array<std::uint16_t, 2>& dac,
                Rng& rng);

// The A/D converter: 0..2.45 V gives code 0..65535, clipped at both ends.
inline constexpr double kAdFullScale = 2.45;
std::uint16_t AdCode(double volts);
// Port A's 10-bit converter: 0..2.43 V gives 0..1023.
std::uint16_t PortCode(double volts);

}  // namespace krv::sim

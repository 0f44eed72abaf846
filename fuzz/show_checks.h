// What krvctl show holds true of whatever a capture reader accepted or refused: a refusal says
// why, an accepted capture has between 1 and kMaxSamples finite samples and draws, and no text
// of the file reaches the terminal with a control character in it.
#pragma once

#include <cmath>
#include <string>

#include "platform/core/error_or.h"
#include "tools/capture/read_limits.h"
#include "tools/capture/record.h"
#include "tools/capture/text_plot.h"
#include "tools/krvctl/terminal_text.h"

namespace krv::fuzz {

inline void CheckPrintable(const std::string& text) {
  for (char c : krvctl::TerminalText(text)) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) __builtin_trap();
  }
}

inline void CheckRefusal(const Error& error) {
  if (error.message().empty()) __builtin_trap();
  CheckPrintable(error.message());
}

inline void CheckShown(const capture::Record& record, double periodSeconds) {
  if (record.volts.empty() || record.volts.size() > capture::kMaxSamples) __builtin_trap();
  for (double v : record.volts) {
    if (!std::isfinite(v)) __builtin_trap();
  }
  for (const auto& field : capture::HeaderFields(record)) CheckPrintable(field.second);
  if (capture::TextPlot(record.volts, periodSeconds).empty()) __builtin_trap();
}

}  // namespace krv::fuzz

// Captures through libsigrok, the field's library: its output formats that carry analog
// samples (srzip, the session file PulseView and sigrok-cli open; wav; analog); session_file.h
// reads the session files back. The capture goes in as it would come from a sigrok driver: a
// user device with one analog channel ("CH0" or "CH1"), the sample rate as metadata, the
// samples as analog packets in volts.
//
// libsigrok's sample rate is a whole number of hertz, so the rate written is 1 / period
// rounded to the nearest hertz (980392 Hz for 1.02 us, 2 Hz for 510 ms); each of the nine
// periods of a unit gives a different rate, so a reader can find the period again. A .sr file
// also carries krvctl's own header (model, input, trigger, start, ...) in an entry
// "krvctl-header" beside libsigrok's, which libsigrok and PulseView pass over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/error_or.h"
#include "platform/core/whole_file.h"
#include "tools/capture/record.h"

namespace krv::capture {

struct OutputFormat {
  std::string id;  // "srzip"
  std::string description;
  std::vector<std::string> extensions;  // without the dot: "sr"
  bool streams = true;  // writes its bytes in order, so a device or FIFO can take them
};

// The installed libsigrok's formats that carry analog samples, in its order (found by
// writing a capture through each, since libsigrok tells no module's data kinds), but its csv,
// whose place krvctl's own takes.
std::vector<OutputFormat> OutputFormats();
// The format whose extensions hold the file's ("capture.wav" gives "wav"); empty when none.
std::string FormatForFile(const std::filesystem::path& file);

// A .wav holds volts / kWavVoltsAtOne, so the converter's 0 to 2.45 V lie inside [-1, 1]
// (at 0 to 0.98) and no player clips them; its LIST/INFO comment says so.
inline constexpr double kWavVoltsAtOne = 2.5;

// Writes the record in `format` (a libsigrok output module's id) into `file`, opened with
// the format's `streams`, without committing it.
ErrorOr<void> WriteSigrok(const Record& record, WholeFile& file, const std::string& format);
// Writes the record in `format` (a libsigrok output module's id) whole or not at all (see
// platform/core/whole_file.h); an error says why it was not written.
ErrorOr<void> WriteSigrok(const Record& record, const std::filesystem::path& file,
                          const std::string& format);

// The versions of the libsigrok and libzip this runs on, for --version.
std::string LibsigrokVersion();
std::string LibzipVersion();

}  // namespace krv::capture

// What the capture readers accept at most. The largest block the adapter captures is 16,384
// samples; a file of other sigrok sources may hold more, so the readers take 64 times that
// (1,048,576 samples, 8 MiB as doubles) and refuse anything larger before reading its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/error_or.h"

namespace krv::capture {

inline constexpr std::size_t kMaxSamples = std::size_t{1} << 20;
// A session file of kMaxSamples single-precision samples stored uncompressed is 4 MiB and a
// little; twice that leaves room for a logic channel beside them.
inline constexpr std::uint64_t kMaxSessionFileBytes = std::uint64_t{8} << 20;
// A CSV row krvctl writes is about 32 bytes ("1048575,1069.546500000,2.450000").
inline constexpr std::uint64_t kMaxCsvFileBytes = std::uint64_t{64} << 20;
inline constexpr std::size_t kMaxLineBytes = 4096;
// Every sample is finite; a capture of the adapter also lies in the converter's 0 to 2.45 V,
// others within a megavolt either way. The reason on failure, naming the first bad sample.
ErrorOr<void> CheckSamples(std::span<const double> volts, bool converterRange);

}  // namespace krv::capture

// Session files (.sr, libsigrok's srzip) read back: the samples of the file's one analog
// channel, with krvctl's own header where the file has one. The archive is read with libzip
// and its metadata with glib's key-file parser; libsigrok's session loader is not used, since
// it believes the metadata (it makes 2^31 channels when told so and cannot be stopped), loads
// entries of any size and passes over a bad CRC. Here every size is checked before anything is
// read: the metadata's one analog channel, its entries' sizes against each other, against
// krvctl-header's count and against kMaxSamples; the entries are read in pieces, each to its
// declared end and its CRC.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/error_or.h"
#include "tools/capture/record.h"

namespace krv::capture {

struct SessionCapture {
  // The samples; with krvctl-header, everything else too.
  Record record;
  bool krvctlHeader = false;
  std::string channel;             // the analog channel's name in the file: "CH0", "A1"
  std::uint64_t samplerateHz = 0;  // the file's rate, whole hertz
};

// An archive's bytes; the reason on failure.
ErrorOr<SessionCapture> ReadSession(std::string_view archive);

}  // namespace krv::capture

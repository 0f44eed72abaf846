// The capture formats written with libsigrok, libzip and cairo: png and svg (the plots), then
// libsigrok's formats that carry analog samples in its order, the session file (srzip) with its
// reader. krvctl reaches them through krvctl-formats.so (file_formats.h); the Python module,
// which has no program file of its own to find the module from, links them directly.
#pragma once

#include <vector>

#include "tools/capture/formats.h"

namespace krv::capture {

std::vector<CaptureFormat> LibraryFormats();

}  // namespace krv::capture

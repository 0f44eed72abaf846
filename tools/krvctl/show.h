// krvctl show FILE: a capture looked at without the adapter: its header, then a terminal plot.
// It reads the .csv files krvctl writes and any .sr with one analog channel: krvctl's own with
// their header, others (one that sigrok-cli or PulseView saved again) with the time base of
// their samplerate, and says which it used. Only regular files are read, within the limits of
// read_limits.h, and nothing from the file reaches the terminal unescaped.
#pragma once

#include <string>

#include "tools/krvctl/session.h"

namespace krv::krvctl {

int Show(Session& s, const std::string& file);

}  // namespace krv::krvctl

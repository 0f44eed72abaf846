// krvctl show FILE: a capture that krvctl wrote (.csv with its header, or .sr), looked at
// without the adapter: its header, then a terminal plot.
#pragma once

#include <string>

#include "tools/krvctl/session.h"

namespace krv::krvctl {

int Show(Session& s, const std::string& file);

}  // namespace krv::krvctl

// krvctl da CHANNEL VOLTS: a D/A output set as the D/A page sets it.
#pragma once

#include "client/settings.h"

namespace krv::krvctl {

// The D/A page's conversion: trunc(volts x 0.4115226337448559 x 4095.0).
using client::DaCode;

}  // namespace krv::krvctl

// The two displays the runtime can show its screen on: none (headless: tests, screenshots,
// machines without a display) and an SDL2 window.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/runtime.h"

namespace krv {

// No window: presents nothing, waits on a condition variable that wake() signals.
std::unique_ptr<ui::Display> MakeHeadlessDisplay();

// A window showing the screen scaled by `scale` (1 to 8), the mouse as the stylus, keys as
// keys. Frames are presented at most once per refresh of the display it opens on and without
// waiting for the refresh; the screen saver stays off while it is open. Null, with `error`
// set, when SDL cannot open a window.
std::unique_ptr<ui::Display> MakeSdlDisplay(int scale, const std::string& title,
                                            std::string& error);

}  // namespace krv

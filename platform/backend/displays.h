// The displays the runtime can show its screen on: none (headless: tests, screenshots, machines
// without a display), an SDL2 window, and browsers, beside either of them.
#pragma once

#include <memory>
#include <string>

#include "platform/core/error_or.h"
#include "platform/ui/runtime.h"

namespace krv {

class WebServer;

// No window: presents nothing, waits on a condition variable that wake() signals.
std::unique_ptr<ui::Display> MakeHeadlessDisplay();

// A window showing the screen scaled by `scale` (1 to 8), the mouse as the stylus, keys as
// keys. Frames are presented at most once per refresh of the display it opens on and without
// waiting for the refresh; the screen saver stays off while it is open. An error when SDL
// cannot open a window.
ErrorOr<std::unique_ptr<ui::Display>> MakeSdlDisplay(int scale, const std::string& title);

// Hands every frame `display` shows to `server` too, which sends it to the browsers watching;
// their taps and keys reach the runtime's input queue, as the window's do.
void MirrorOnWeb(ui::Display& display, std::shared_ptr<WebServer> server);

}  // namespace krv

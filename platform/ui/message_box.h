// Message boxes as modal windows: a title strip with the caption, an icon for the MB_ICON flag,
// the text broken into lines that fit, and one button per answer ("OK"; "OK" and "キャンセル";
// "はい" and "いいえ"). The caption also shows in the navigation bar, whose "ok" gives the
// first answer.
#pragma once

#include <string>
#include <vector>

#include "platform/core/msgbox.h"

namespace krv::ui {

// Shows `request` as a modal box and returns the button that answered it. With `answerAtOnce`
// (headless runs) the box answers itself with its first button once it is on the screen with
// everything under it painted; whatever was posted before it is still handled inside its
// loop, as with a person.
int RunMessageBoxWindow(const MessageBoxRequest& request, bool answerAtOnce);

// The lines `text` is broken into to fit `width` pixels in the default font: at line breaks,
// and otherwise after the last space that fits or, for text without spaces, after the last
// character that fits.
std::vector<std::wstring> WrapText(const std::wstring& text, int width);

}  // namespace krv::ui

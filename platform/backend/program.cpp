#include "platform/backend/program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/backend/displays.h"
#include "platform/core/clock.h"
#include "platform/core/msgbox.h"
#include "platform/core/text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/image.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace krv {
namespace {

bool ParseInt(const std::string& text, int& out) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  out = static_cast<int>(value);
  return true;
}

bool ParseSeconds(const std::string& text, double& out) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0) return false;
  out = value;
  return true;
}

void PrintMessageBox(const MessageBoxRequest& request) {
  std::fprintf(stderr, "message box: %s\n", ToUtf8(request.text).c_str());
  std::fflush(stderr);
}

}  // namespace

ParsedCommandLine ParseProgramOptions(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  ProgramOptions& o = parsed.options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string name = argument;
    std::optional<std::string> value;
    if (std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    auto takeValue = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    if (name == "--headless" && !value) {
      o.headless = true;
    } else if (name == "--screenshot") {
      std::optional<std::string> file = takeValue();
      if (!file || file->empty()) {
        parsed.error = "--screenshot needs a file name";
        return parsed;
      }
      o.screenshot = *file;
    } else if (name == "--exit-after") {
      std::optional<std::string> text = takeValue();
      double seconds = 0;
      if (!text || !ParseSeconds(*text, seconds)) {
        parsed.error = "--exit-after needs a number of seconds, not '" + text.value_or("") + "'";
        return parsed;
      }
      o.exitAfterSeconds = seconds;
    } else if (name == "--scale") {
      std::optional<std::string> text = takeValue();
      if (!text || !ParseInt(*text, o.scale) || o.scale < 1 || o.scale > 8) {
        parsed.error = "--scale needs a whole number from 1 to 8, not '" + text.value_or("") + "'";
        return parsed;
      }
    } else if (name == "--bpp") {
      std::optional<std::string> text = takeValue();
      if (!text || !ParseInt(*text, o.bitsPerPixel) ||
          (o.bitsPerPixel != 8 && o.bitsPerPixel != 24)) {
        parsed.error = "--bpp takes 8 or 24, not '" + text.value_or("") + "'";
        return parsed;
      }
    } else {
      parsed.programArguments.push_back(argument);
    }
  }
  return parsed;
}

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    bool quote = argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
    if (!quote) {
      line += argument;
      continue;
    }
    line += '"';
    for (char c : argument) {
      if (c == '"') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

int RunProgram(int argc, char** argv, WinMainFunction winMain) {
  std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  ParsedCommandLine parsed = ParseProgramOptions(arguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), parsed.error.c_str());
    return 2;
  }
  const ProgramOptions& o = parsed.options;
  SetDisplayBitsPerPixel(o.bitsPerPixel);
  if (std::string fonts = CheckFonts(); !fonts.empty()) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), fonts.c_str());
    return 1;
  }

  bool headless = o.headless || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
  std::unique_ptr<ui::Display> display;
  if (!headless) {
    std::string error;
    display = MakeSdlDisplay(o.scale, name, error);
    if (!display) {
      std::fprintf(stderr, "%s: cannot open a window (%s); running headless\n", name.c_str(),
                   error.c_str());
      headless = true;
    }
  }
  if (!display) display = MakeHeadlessDisplay();
  ui::AttachDisplay(display.get());
  SetMessageBoxPresenter([headless](const MessageBoxRequest& request) {
    if (headless) PrintMessageBox(request);
    return ui::RunMessageBoxWindow(request, headless);
  });
  ui::StartShell();
  if (o.exitAfterSeconds) {
    auto ms = static_cast<Millis>(std::llround(*o.exitAfterSeconds * 1000.0));
    ui::SetQuitDeadline(CurrentClock().Now() + ms);
  }

  std::string commandLine = JoinCommandLine(parsed.programArguments);
  int exitCode = winMain(ui::ProgramInstance(), nullptr, commandLine.data(), SW_SHOW);
  if (!ui::FinalScreenCaptured()) ui::CaptureFinalScreen();

  if (o.screenshot) {
    if (std::string error = WritePng(ui::FinalScreen(), *o.screenshot); !error.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
      if (exitCode == 0) exitCode = 1;
    }
  }
  SetMessageBoxPresenter({});
  ui::ResetRuntime();
  ui::AttachDisplay(nullptr);
  return exitCode;
}

}  // namespace krv

#include "platform/backend/program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/backend/displays.h"
#include "platform/backend/web_server.h"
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

// "[ADDR:]PORT", where ADDR may be a bracketed IPv6 address.
std::optional<WebListen> ParseWebListen(const std::string& text) {
  WebListen listen;
  std::string port = text;
  if (std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    listen.address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (listen.address.size() >= 2 && listen.address.front() == '[' &&
        listen.address.back() == ']') {
      listen.address = listen.address.substr(1, listen.address.size() - 2);
    }
    if (listen.address.empty()) return std::nullopt;
  }
  int number = 0;
  if (!ParseInt(port, number) || number < 0 || number > 65535) return std::nullopt;
  listen.port = static_cast<std::uint16_t>(number);
  return listen;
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
    } else if (name == "--web") {
      std::optional<std::string> text = takeValue();
      o.web = text ? ParseWebListen(*text) : std::nullopt;
      if (!o.web) {
        parsed.error = "--web needs [ADDRESS:]PORT, not '" + text.value_or("") + "'";
        return parsed;
      }
    } else if (name == "--web-token") {
      std::optional<std::string> text = takeValue();
      std::string bad = text ? CheckWebToken(*text) : "it needs a value";
      if (!bad.empty()) {
        parsed.error = "--web-token: " + bad;
        return parsed;
      }
      o.webToken = *text;
    } else if (name == "--window" && !value) {
      o.window = true;
    } else {
      parsed.programArguments.push_back(argument);
    }
  }
  if (!o.webToken.empty() && !o.web) parsed.error = "--web-token needs --web";
  if (o.window && !o.web) parsed.error = "--window needs --web";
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

  bool headless = o.headless || (o.web && !o.window) ||
                  (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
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
  std::shared_ptr<WebServer> web;
  if (o.web) {
    std::string error;
    web = WebServer::Start({.address = o.web->address,
                            .port = o.web->port,
                            .token = o.webToken,
                            .frameIntervalMs = display->frameIntervalMs},
                           error);
    if (!web) {
      std::fprintf(stderr, "%s: cannot serve the screen: %s\n", name.c_str(), error.c_str());
      return 1;
    }
    MirrorOnWeb(*display, web);
    std::printf("%s: the screen is served at %s\n", name.c_str(), web->Url().c_str());
    std::fflush(stdout);
  }
  // Someone in a browser answers the boxes as they would in the window.
  const bool answerBoxes = headless && !web;
  ui::AttachDisplay(display.get());
  SetMessageBoxPresenter([answerBoxes](const MessageBoxRequest& request) {
    if (answerBoxes) PrintMessageBox(request);
    return ui::RunMessageBoxWindow(request, answerBoxes);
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
  // The browsers keep the last picture, as a closing window would show it.
  if (web) web->Submit(ui::FinalScreen());
  SetMessageBoxPresenter({});
  ui::ResetRuntime();
  ui::AttachDisplay(nullptr);
  return exitCode;
}

}  // namespace krv

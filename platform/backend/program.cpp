/*
 * Turns a Unix command line into a WinMain call with a display around it. RunProgram splits the
 * arguments with ParseProgramOptions, which fills ProgramOptions from the kRuntimeOptions table
 * and leaves unknown arguments for the program. It then picks a window or the headless display,
 * optionally mirrors it to browsers, installs the message box presenter and the signal handling,
 * and passes the joined leftovers to WinMain. After WinMain returns, the final screen feeds both
 * the screenshot and the browsers. Errors before that point return a status without running the
 * program.
 */
#include "platform/backend/program.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "krv/version.h"
#include "platform/backend/displays.h"
#include "platform/backend/end_on_signal.h"
#include "platform/backend/web_server.h"
#include "platform/core/clock.h"
#include "platform/core/msgbox.h"
#include "platform/core/text.h"
#include "platform/core/numbers.h"
#include "platform/gfx/font.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/image.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"

namespace krv {
namespace {

// "[ADDR:]PORT", where ADDR may be a bracketed IPv6 address.
std::optional<WebListen> ParseWebListen(const std::string& text) {
  // Splits at the last colon, so "[::1]:8080" gives address "::1" and port 8080. A bare "8080"
  // leaves the address at WebListen's default, while ":8080" and "[]:8080" are refused for their
  // empty address.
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
  // Parsed as an int and range-checked before the cast, so 65536 is refused instead of wrapping to
  // port 0.
  std::optional<int> number = ParseNumber<int>(port);
  if (!number || *number < 0 || *number > 65535) return std::nullopt;
  listen.port = static_cast<std::uint16_t>(*number);
  return listen;
}

void PrintMessageBox(const MessageBoxRequest& request) {
  std::fprintf(stderr, "message box: %s\n", ToUtf8(request.text).c_str());
  std::fflush(stderr);
}

// One row per option of the runtime, in the order --help lists them. `apply` stores the value,
// or says what is wrong with it; a flag has no `valueName`.
struct RuntimeOption {
  std::string_view name;
  std::string_view valueName;
  std::string_view help;
  // A plain function pointer: the table's lambdas must stay without captures and reach their state
  // through `options`.
  ErrorOr<void> (*apply)(ProgramOptions& options, const std::string& value);
};

// Parsing and help both read this table, so a new row is enough to make an option accepted and
// listed.
const RuntimeOption kRuntimeOptions[] = {
    {"--headless", "", "no window; message boxes are printed on stderr and answered",
     [](ProgramOptions& o, const std::string&) -> ErrorOr<void> {
       o.headless = true;
       return {};
     }},
    {"--screenshot", "FILE", "write the screen as PNG when the program ends",
     [](ProgramOptions& o, const std::string& file) -> ErrorOr<void> {
       // A missing value arrives here as an empty string, so this covers "--screenshot" as the
       // last argument as well as "--screenshot=".
       if (file.empty()) return Error("--screenshot needs a file name");
       o.screenshot = file;
       return {};
     }},
    {"--exit-after", "SECONDS", "post the quit message after that long",
     [](ProgramOptions& o, const std::string& text) -> ErrorOr<void> {
       std::optional<double> seconds = ParseNumber<double>(text);
       if (!seconds || *seconds < 0)
         return Error("--exit-after needs a number of seconds, not '" + text + "'");
       o.exitAfterSeconds = *seconds;
       return {};
     }},
    {"--scale", "N", "window scale, 1 to 8 (default 2)",
     [](ProgramOptions& o, const std::string& text) -> ErrorOr<void> {
       std::optional<int> scale = ParseNumber<int>(text);
       if (!scale || *scale < 1 || *scale > 8)
         return Error("--scale needs a whole number from 1 to 8, not '" + text + "'");
       o.scale = *scale;
       return {};
     }},
    {"--bpp", "BITS", "8: the drawing layer's 8-bit mode (24, the default: 24-bit colour)",
     [](ProgramOptions& o, const std::string& text) -> ErrorOr<void> {
       std::optional<int> bits = ParseNumber<int>(text);
       if (!bits || (*bits != 8 && *bits != 24))
         return Error("--bpp takes 8 or 24, not '" + text + "'");
       o.bitsPerPixel = *bits;
       return {};
     }},
    {"--web", "[ADDR:]PORT",
     "serve the screen to browsers (no window; ADDR 127.0.0.1 unless given, PORT 0: any)",
     [](ProgramOptions& o, const std::string& text) -> ErrorOr<void> {
       o.web = ParseWebListen(text);
       if (!o.web) return Error("--web needs [ADDRESS:]PORT, not '" + text + "'");
       return {};
     }},
    {"--web-token", "TOKEN", "the token browsers must give (default: a new random one)",
     [](ProgramOptions& o, const std::string& text) -> ErrorOr<void> {
       if (auto good = CheckWebToken(text); !good) {
         return Error("--web-token: " + good.error().message());
       }
       o.webToken = text;
       return {};
     }},
    {"--web-origin", "ORIGIN",
     "with --web: also let in pages from ORIGIN (https://HOST[:PORT] of a reverse proxy)",
     [](ProgramOptions& o, const std::string& text) -> ErrorOr<void> {
       if (auto good = CheckWebOrigin(text); !good) {
         return Error("--web-origin: " + good.error().message());
       }
       o.webOrigin = text;
       return {};
     }},
    {"--window", "", "with --web: the window too, mirrored in the browsers",
     [](ProgramOptions& o, const std::string&) -> ErrorOr<void> {
       o.window = true;
       return {};
     }},
    {"--help", "", "print this help and exit",
     [](ProgramOptions& o, const std::string&) -> ErrorOr<void> {
       o.help = true;
       return {};
     }},
    {"--version", "", "print the version and exit",
     [](ProgramOptions& o, const std::string&) -> ErrorOr<void> {
       o.version = true;
       return {};
     }},
};

}  // namespace

// Accepts "--scale=3" and "--scale 3" alike. A repeated option is applied again in order, so for
// options that store a value the later one replaces the earlier.
ErrorOr<ParsedCommandLine> ParseProgramOptions(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string name = argument;
    std::optional<std::string> value;
    if (std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    const RuntimeOption* option = nullptr;
    for (const RuntimeOption& row : kRuntimeOptions) {
      if (row.name == name) option = &row;
    }
    if (!option) {
      // The whole argument is kept, not the split name: an unknown "--foo=1" reaches the program
      // as it was typed.
      parsed.programArguments.push_back(argument);
      continue;
    }
    // Tests whether a value was given, not whether it has text, so "--headless=" is refused too.
    if (option->valueName.empty() && value) return Error(name + " takes no value");
    // The next argument is taken whatever it looks like: "--screenshot --headless" names a file
    // "--headless" and does not switch the window off.
    if (!option->valueName.empty() && !value && i + 1 < arguments.size()) value = arguments[++i];
    TRY(option->apply(parsed.options, value.value_or("")));
  }
  // These dependencies are checked after the loop, so "--window --web 8080" works as well as the
  // reverse order.
  if (parsed.options.window && !parsed.options.web) return Error("--window needs --web");
  if (!parsed.options.webToken.empty() && !parsed.options.web) {
    return Error("--web-token needs --web");
  }
  if (!parsed.options.webOrigin.empty() && !parsed.options.web) {
    return Error("--web-origin needs --web");
  }
  return parsed;
}

std::string ProgramUsage(const ProgramDescription& program) {
  return std::string("Usage: ") + program.name + " [OPTION]..." +
         (program.takesArguments ? " [ARGUMENT]..." : "") + "\n";
}

std::string ProgramHelp(const ProgramDescription& program) {
  // Each option's text starts in column 24 and is wrapped at word ends within 79 columns.
  constexpr std::size_t kTextColumn = 24;
  constexpr std::size_t kWidth = 79;
  std::string help = ProgramUsage(program) + program.summary + "\n\nOptions:\n";
  for (const RuntimeOption& row : kRuntimeOptions) {
    std::string line = "  " + std::string(row.name);
    if (!row.valueName.empty()) line += " " + std::string(row.valueName);
    // At least two blanks follow the name. "  --exit-after SECONDS" is 22 characters long, so its
    // text starts exactly at 24; a longer heading would push its own text further right.
    line.resize(std::max(line.size() + 2, kTextColumn), ' ');
    // Index in `line` where the current output line begins. `line` collects all wrapped lines of
    // one option, so a width is its size less this index.
    std::size_t lineStart = 0;
    std::string_view text = row.help;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = std::min(text.find(' ', at), text.size());
      std::string_view word = text.substr(at, end - at);
      // The second condition lets a word wider than the remaining space stand on a fresh line;
      // without it, such a word would first produce a line of nothing but indentation.
      if (line.size() - lineStart + word.size() > kWidth && line.size() - lineStart > kTextColumn) {
        line.pop_back();  // the blank before the word
        line += "\n" + std::string(kTextColumn, ' ');
        lineStart = line.size() - kTextColumn;
      }
      line += std::string(word) + " ";
      at = end + 1;
    }
    line.pop_back();
    help += line + "\n";
  }
  if (program.details && *program.details) help += std::string("\n") + program.details + "\n";
  return help;
}

// Builds the single string WinMain expects. Arguments that are empty or hold a blank, tab or quote
// are wrapped in quotes, with inner quotes escaped: the two arguments a b and c become "a b" c. An
// empty argument becomes "", so it is not lost.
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

int RunProgram(int argc, char** argv, WinMainFunction winMain,
               const ProgramDescription& program) {
  // The name the program was run under prefixes its messages and titles its window; usage and
  // version text take the fixed program.name instead.
  std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "program";
  // The min keeps the range valid when argc is 0 and there is no program name to skip.
  std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
  ErrorOr<ParsedCommandLine> parsed = ParseProgramOptions(arguments);
  if (parsed && !program.takesArguments && !parsed->programArguments.empty()) {
    const std::string& first = parsed->programArguments.front();
    // `first` refers into the value being replaced; this is sound because the message is fully
    // built before the assignment destroys it.
    parsed = Error((first.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                   first + "'");
  }
  if (!parsed) {
    std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more information.\n", name.c_str(),
                 parsed.error().message().c_str(), ProgramUsage(program).c_str(), program.name);
    return program.badCommandLineStatus;
  }
  const ProgramOptions& o = parsed->options;
  // Answered before fonts or a display are touched, so help and version work on a machine without
  // either. A command line with an error has already been refused above, even if it contains
  // --help.
  if (o.help) {
    std::fputs(ProgramHelp(program).c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", VersionLine(program.name).c_str());
    return 0;
  }
  SetDisplayBitsPerPixel(o.bitsPerPixel);
  if (ErrorOr<void> fonts = CheckFonts(); !fonts) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), fonts.error().message().c_str());
    return 1;
  }

  const bool noDisplay = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
  // --web alone means no window; --window brings it back. The absence of a display is added
  // further down, after programs that insist on an explicit request have had the chance to stop.
  bool headless = o.headless || (o.web && !o.window);
  const char* withoutWindow = "run it with --headless, or with --web PORT to use it in a browser";
  if (!headless && noDisplay && program.headlessOnlyWhenAsked) {
    std::fprintf(stderr,
                 "%s: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set); %s\n",
                 name.c_str(), withoutWindow);
    return 1;
  }
  headless = headless || noDisplay;
  std::unique_ptr<ui::Display> display;
  if (!headless) {
    if (auto window = MakeSdlDisplay(o.scale, name)) {
      display = window.ReleaseValue();
    } else if (program.headlessOnlyWhenAsked) {
      std::fprintf(stderr, "%s: cannot open a window (%s); %s\n", name.c_str(),
                   window.error().message().c_str(), withoutWindow);
      return 1;
    } else {
      std::fprintf(stderr, "%s: cannot open a window (%s); running headless\n", name.c_str(),
                   window.error().message().c_str());
      // Not just a note: answerBoxes below depends on it, so that boxes are answered when nobody
      // can see them.
      headless = true;
    }
  }
  if (!display) display = MakeHeadlessDisplay();
  std::shared_ptr<WebServer> web;
  if (o.web) {
    // Started after the display is settled, because it takes over that display's frame interval.
    auto started = WebServer::Start({.address = o.web->address,
                                     .port = o.web->port,
                                     .token = o.webToken,
                                     .frameIntervalMs = display->frameIntervalMs,
                                     .origin = o.webOrigin});
    if (!started) {
      std::fprintf(stderr, "%s: cannot serve the screen: %s\n", name.c_str(),
                   started.error().message().c_str());
      return 1;
    }
    web = started.ReleaseValue();
    MirrorOnWeb(*display, web);
    std::printf("%s: the screen is served at %s\n", name.c_str(), web->Url().c_str());
    // Flushed because stdout may be a pipe, where the address would otherwise sit in the buffer
    // while the program runs.
    std::fflush(stdout);
  }
  // Someone in a browser answers the boxes as they would in the window.
  const bool answerBoxes = headless && !web;
  // Works on a raw pointer: `display` is declared earlier so that it outlives this object.
  ui::ScopedUi ui(display.get());
  SetMessageBoxPresenter([answerBoxes](const MessageBoxRequest& request) {
    if (answerBoxes) PrintMessageBox(request);
    return ui::RunMessageBoxWindow(request, answerBoxes);
  });
  ui::StartShell();
  if (o.exitAfterSeconds) {
    // Rounded to whole milliseconds, so 2.5 becomes 2500. The time counts from here, before
    // WinMain starts.
    auto ms = static_cast<Millis>(std::llround(*o.exitAfterSeconds * 1000.0));
    ui::SetQuitDeadline(CurrentClock().Now() + ms);
  }

  std::string commandLine = JoinCommandLine(parsed->programArguments);
  // Declared after `ui`, so it is destroyed first and the previous signal handlers are back before
  // the runtime is torn down.
  EndOnSignal endOnSignal;
  int exitCode = winMain(ui::ProgramInstance(), nullptr, commandLine.data(), SW_SHOW);
  // A final screen captured during the run is kept; capturing again here would replace it with
  // whatever is shown after WinMain returned.
  if (!ui::FinalScreenCaptured()) ui::CaptureFinalScreen();

  if (o.screenshot) {
    if (ErrorOr<void> written = WritePng(ui::FinalScreen(), *o.screenshot); !written) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), written.error().message().c_str());
      // A failed screenshot turns success into 1 but does not hide a failure code of the program's
      // own.
      if (exitCode == 0) exitCode = 1;
    }
  }
  // The browsers keep the last picture, as a closing window would show it.
  if (web) web->Submit(ui::FinalScreen());
  // The presenter calls into the runtime, which ends when `ui` goes out of scope, so it is removed
  // first.
  SetMessageBoxPresenter({});
  return exitCode;
}

}  // namespace krv

// The entry point every program shares: the runtime's options, headless runs, screenshots.
#include "platform/backend/program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/gfx/image.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"
#include "tests/ui/virtual_display.h"

namespace {

// One command line and the exact error message it must give; an empty message would stand for
// success.
struct OptionsCase {
  std::vector<std::string> arguments;
  std::vector<std::string> programArguments;
  std::string error;
};

// Values come both ways here, as the next argument ("--scale" "3") and after an equals sign
// ("--exit-after=2.5"). The unknown options "-x" and "--other" and the plain "file" must come back
// in their original order, while "a.png", "3" and "8" must not, because the options before them
// use them up.
TEST(ProgramOptionsTest, TheRuntimesOptionsAreTakenAndTheRestPassedOn) {
  krv::ErrorOr<krv::ParsedCommandLine> parsed =
      krv::ParseProgramOptions({"-x", "--headless", "--screenshot", "a.png", "--exit-after=2.5",
                                "file", "--scale", "3", "--bpp", "8", "--other"});
  // ErrorMessageOf gives an empty string on success. This has to be an ASSERT, since the lines
  // below reach into the parsed value, which exists only then.
  ASSERT_EQ(krv::ErrorMessageOf(parsed), "");
  EXPECT_TRUE(parsed->options.headless);
  EXPECT_EQ(parsed->options.screenshot, std::filesystem::path("a.png"));
  EXPECT_EQ(parsed->options.exitAfterSeconds, 2.5);
  EXPECT_EQ(parsed->options.scale, 3);
  EXPECT_EQ(parsed->options.bitsPerPixel, 8);
  EXPECT_EQ(parsed->programArguments, (std::vector<std::string>{"-x", "file", "--other"}));
}

// The messages are compared whole, so rewording one in the parser means changing it here too. The
// "-1" case also shows that the argument after "--exit-after" is taken as its value even when it
// starts with a dash.
TEST(ProgramOptionsTest, BadValuesAreOneClearError) {
  const OptionsCase cases[] = {
      {{"--scale", "0"}, {}, "--scale needs a whole number from 1 to 8, not '0'"},
      {{"--scale=x"}, {}, "--scale needs a whole number from 1 to 8, not 'x'"},
      // Beyond an int: once taken as 2, its low bits.
      {{"--scale", "4294967298"},
       {},
       "--scale needs a whole number from 1 to 8, not '4294967298'"},
      {{"--bpp", "16"}, {}, "--bpp takes 8 or 24, not '16'"},
      {{"--exit-after", "-1"}, {}, "--exit-after needs a number of seconds, not '-1'"},
      {{"--screenshot"}, {}, "--screenshot needs a file name"},
      {{"--headless=1"}, {}, "--headless takes no value"},
  };
  for (const OptionsCase& c : cases) {
    EXPECT_EQ(krv::ErrorMessageOf(krv::ParseProgramOptions(c.arguments)), c.error)
        << c.arguments[0];
  }
}

TEST(ProgramOptionsTest, WebTakesAnAddressAndAPort) {
  struct WebCase {
    std::string value;
    std::string address;
    std::uint16_t port;
  };
  const WebCase cases[] = {
      {"8080", "127.0.0.1", 8080},   {"0", "127.0.0.1", 0},
      {"0.0.0.0:80", "0.0.0.0", 80}, {"localhost:65535", "localhost", 65535},
      {"[::1]:9000", "::1", 9000},
  };
  for (const WebCase& c : cases) {
    krv::ErrorOr<krv::ParsedCommandLine> parsed =
        krv::ParseProgramOptions({"--web", c.value, "--window"});
    ASSERT_EQ(krv::ErrorMessageOf(parsed), "") << c.value;
    ASSERT_TRUE(parsed->options.web) << c.value;
    EXPECT_EQ(parsed->options.web->address, c.address) << c.value;
    EXPECT_EQ(parsed->options.web->port, c.port) << c.value;
    EXPECT_TRUE(parsed->options.window);
    EXPECT_TRUE(parsed->programArguments.empty());
  }
  // The token and the origin are given together with "--web", because either one alone is an
  // error, as the next test shows. This token has 19 characters, within the 16 to 128 allowed.
  krv::ErrorOr<krv::ParsedCommandLine> token =
      krv::ParseProgramOptions({"--web=1234", "--web-token", "a-token-of-16-chars"});
  ASSERT_EQ(krv::ErrorMessageOf(token), "");
  EXPECT_EQ(token->options.webToken, "a-token-of-16-chars");
  krv::ErrorOr<krv::ParsedCommandLine> origin =
      krv::ParseProgramOptions({"--web=1234", "--web-origin", "https://krv.example.org"});
  ASSERT_EQ(krv::ErrorMessageOf(origin), "");
  EXPECT_EQ(origin->options.webOrigin, "https://krv.example.org");
}

// 65536 is one past the largest port, and 4294967297 is 2^32 + 1, which would pass as port 1 if it
// were cut to its low bits. A missing value is reported like an empty one, hence the "not ''" in
// the first case.
TEST(ProgramOptionsTest, BadWebValuesAreOneClearError) {
  const OptionsCase cases[] = {
      {{"--web"}, {}, "--web needs [ADDRESS:]PORT, not ''"},
      {{"--web", "65536"}, {}, "--web needs [ADDRESS:]PORT, not '65536'"},
      {{"--web", "4294967297"}, {}, "--web needs [ADDRESS:]PORT, not '4294967297'"},
      {{"--web", "host:"}, {}, "--web needs [ADDRESS:]PORT, not 'host:'"},
      {{"--web", ":80"}, {}, "--web needs [ADDRESS:]PORT, not ':80'"},
      {{"--web", "80", "--web-token", "short"},
       {},
       "--web-token: a token has 16 to 128 characters"},
      {{"--web-token", "a-token-of-16-chars"}, {}, "--web-token needs --web"},
      {{"--window"}, {}, "--window needs --web"},
      {{"--web-origin", "https://krv.example.org"}, {}, "--web-origin needs --web"},
      {{"--web", "80", "--web-origin", "krv.example.org"},
       {},
       "--web-origin: an origin starts with http:// or https://, not 'krv.example.org'"},
      {{"--web", "80", "--web-origin", "https://krv.example.org/app"},
       {},
       "--web-origin: an origin is a scheme, a host and a port and nothing else, not "
       "'https://krv.example.org/app'"},
      {{"--web", "80", "--web-origin", "https://"},
       {},
       "--web-origin: an origin names a host: 'https://'"},
  };
  for (const OptionsCase& c : cases) {
    EXPECT_EQ(krv::ErrorMessageOf(krv::ParseProgramOptions(c.arguments)), c.error)
        << c.arguments[0];
  }
}

TEST(ProgramOptionsTest, TheHelpListsEveryOptionWithinTheTerminalsWidth) {
  const krv::ProgramDescription program = {.name = "demo", .summary = "S.", .details = "D."};
  std::string help = krv::ProgramHelp(program);
  EXPECT_TRUE(help.starts_with("Usage: demo [OPTION]...\nS.\n\nOptions:\n")) << help;
  EXPECT_TRUE(help.ends_with("\nD.\n")) << help;
  for (const char* option : {"--headless", "--screenshot FILE", "--exit-after SECONDS",
                             "--scale N", "--bpp BITS", "--web-origin ORIGIN", "--help",
                             "--version"}) {
    // The line break and two blanks before the name tie the match to the start of an entry, so a
    // mention of the option inside another description does not count. The blank after it makes
    // sure the name and its value end there.
    EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // The length is in bytes, without the line break that getline removes. At most 79 leaves the
    // last column of an 80-column terminal free.
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_FALSE(line.ends_with(" ")) << line;
  }
}

// An empty argument has to become a pair of quotes, or it would vanish from the joined line.
// Quotes inside an argument get a backslash, so the four arguments give: a "b c" "" "say \"hi\"".
TEST(ProgramOptionsTest, ArgumentsWithBlanksOrQuotesAreQuotedOnTheCommandLine) {
  EXPECT_EQ(krv::JoinCommandLine({"a", "b c", "", "say \"hi\""}),
            "a \"b c\" \"\" \"say \\\"hi\\\"\"");
}

// What one finished run left behind: its exit code, or -1 when the status is not that of a normal
// exit, and the full text of both output streams.
struct DemoRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the demo program with `arguments` and the environment given by `environment`.
DemoRun RunDemo(const std::filesystem::path& dir, const std::string& environment,
                const std::string& arguments) {
  // The file names are fixed, so two runs in the same folder would overwrite each other's output.
  // The tests here pass a fresh TempRoot for each run.
  std::string out = (dir / "out.txt").string();
  std::string err = (dir / "err.txt").string();
  // Quoted: the build tree may lie in a folder with a blank in its name.
  std::string command = environment + " '" + KRV_UI_DEMO + "' " + arguments + " >'" + out +
                        "' 2>'" + err + "'";
  // The shell splits the line, so `arguments` may hold several words and its own quotes.
  // `environment` goes in front of the program and can be a command such as "env -u DISPLAY", or
  // empty to inherit this process's variables.
  int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// The shell removes the quotes around "two three" and the runtime puts them back when it joins the
// arguments, without its own "--screenshot" and file name. The demo quits only after MessageBox
// returns, so a normal end also shows that a headless box is answered by itself, with its text
// going to standard error.
TEST(ProgramTest, WithoutADisplayAProgramRunsHeadlessAndLeavesAScreenshot) {
  krv::test::TempRoot root;
  std::filesystem::path png = root.path() / "screen.png";
  DemoRun run = RunDemo(root.path(), "env -u DISPLAY -u WAYLAND_DISPLAY",
                        "--screenshot " + png.string() + " quit \"two three\"");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "command line: [quit \"two three\"]\n");
  EXPECT_NE(run.err.find("message box: デモ\n"), std::string::npos) << run.err;
  krv::ErrorOr<krv::Surface> image = krv::ReadPng(png);
  ASSERT_FALSE(image.IsError()) << krv::ErrorMessageOf(image);
  EXPECT_EQ(image->width(), 240);
  EXPECT_EQ(image->height(), 320);
  // The demo answers WM_CTLCOLORSTATIC with a brush of this green, so the pixel shows that the
  // dialog was still on the screen when the picture was taken.
  EXPECT_EQ(image->at(120, 100), krv::MakePixel(0, 200, 0)) << "the dialog's static";
}

// Without "quit" the demo's message loop has no end of its own, so the exit must come from the
// option. The empty brackets show that the option was not handed on to the program.
TEST(ProgramTest, ExitAfterEndsAProgramThatWouldRunOn) {
  krv::test::TempRoot root;
  DemoRun run = RunDemo(root.path(), "env -u DISPLAY", "--exit-after 0");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "command line: []\n");
}

// Port 0 lets the system pick a free one, so the port is unknown and the expected text stops at
// the colon before it.
TEST(ProgramTest, WebServesWithoutAWindowAndPrintsTheAddressToOpen) {
  krv::test::TempRoot root;
  DemoRun run = RunDemo(root.path(), "", "--web 127.0.0.1:0 --exit-after 0");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("ui_demo: the screen is served at http://127.0.0.1:"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("/?token="), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("cannot open a window"), std::string::npos) << "no window was tried";
}

TEST(ProgramTest, BadOptionsEndTheProgramBeforeItStarts) {
  krv::test::TempRoot root;
  DemoRun run = RunDemo(root.path(), "env -u DISPLAY", "--bpp 4");
  EXPECT_EQ(run.exitCode, 2);
  // The demo prints its command line as the first thing in WinMain, so empty output proves that
  // WinMain was never entered.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("--bpp takes 8 or 24, not '4'"), std::string::npos) << run.err;
}

// The display is created before the run because the demo inherits DISPLAY from this process.
// Unlike in a headless run, the message box stays open, so "--exit-after 0" has to end the
// program.
TEST(ProgramTest, WithADisplayTheProgramRunsInAWindow) {
  krv::test::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << display.why();
  krv::test::TempRoot root;
  std::filesystem::path png = root.path() / "screen.png";
  DemoRun run =
      RunDemo(root.path(), "", "--scale 1 --screenshot " + png.string() + " --exit-after 0");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("message box:"), std::string::npos) << "boxes wait for a person";
  EXPECT_TRUE(std::filesystem::exists(png));
}

// The window path as a person uses it: a click in the SDL window, made by xdotool on the X
// display, becomes a tap that presses the program's button.
TEST(ProgramTest, AClickInTheWindowPressesTheProgramsButton) {
  ASSERT_FALSE(std::string_view(KRV_XDOTOOL).empty()) << "xdotool (scripts/install-deps.sh)";
  krv::test::VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << display.why();
  krv::test::TempRoot root;
  // At scale 1 a pixel of the program's screen is one pixel of the window, so the position the
  // demo prints can be used for the click unchanged. With "button" the demo shows no message box
  // that could get in the way.
  krv::test::Child demo({KRV_UI_DEMO, "--scale", "1", "button"});
  std::optional<std::string> at = demo.WaitForOutput("button at ");
  ASSERT_TRUE(at) << demo.err();
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(at->c_str(), "button at %d,%d", &x, &y), 2) << *at;
  // The demo may print its position before its window is up, so "--sync" makes xdotool wait until
  // a visible window of that process exists.
  krv::test::Child window({KRV_XDOTOOL, "search", "--sync", "--onlyvisible", "--pid",
                           std::to_string(demo.pid())});
  ASSERT_EQ(window.Wait(), 0) << window.err();
  // xdotool prints one window id per line; the first is used.
  const std::string id = window.out().substr(0, window.out().find('\n'));
  // With "--window" the coordinates count from the window's corner, so it does not matter where
  // the window lies on the display.
  krv::test::Child click({KRV_XDOTOOL, "mousemove", "--sync", "--window", id, std::to_string(x),
                          std::to_string(y), "click", "1"});
  EXPECT_EQ(click.Wait(), 0) << click.err();
  // The demo prints "clicked" on BN_CLICKED and then posts quit code 0, which WinMain returns as
  // the exit code checked next.
  EXPECT_TRUE(demo.WaitForOutput("clicked")) << demo.err();
  EXPECT_EQ(demo.Wait(), 0) << demo.err();
}

}  // namespace

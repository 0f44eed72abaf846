// The entry point every program shares: the runtime's options, headless runs, screenshots.
#include "platform/backend/program.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gfx/image.h"
#include "tests/support/temp_root.h"

namespace {

struct OptionsCase {
  std::vector<std::string> arguments;
  std::vector<std::string> programArguments;
  std::string error;
};

TEST(ProgramOptionsTest, TheRuntimesOptionsAreTakenAndTheRestPassedOn) {
  krv::ParsedCommandLine parsed =
      krv::ParseProgramOptions({"-x", "--headless", "--screenshot", "a.png", "--exit-after=2.5",
                                "file", "--scale", "3", "--bpp", "8", "--other"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_TRUE(parsed.options.headless);
  EXPECT_EQ(parsed.options.screenshot, std::filesystem::path("a.png"));
  EXPECT_EQ(parsed.options.exitAfterSeconds, 2.5);
  EXPECT_EQ(parsed.options.scale, 3);
  EXPECT_EQ(parsed.options.bitsPerPixel, 8);
  EXPECT_EQ(parsed.programArguments, (std::vector<std::string>{"-x", "file", "--other"}));
}

TEST(ProgramOptionsTest, BadValuesAreOneClearError) {
  const OptionsCase cases[] = {
      {{"--scale", "0"}, {}, "--scale needs a whole number from 1 to 8, not '0'"},
      {{"--scale=x"}, {}, "--scale needs a whole number from 1 to 8, not 'x'"},
      {{"--bpp", "16"}, {}, "--bpp takes 8 or 24, not '16'"},
      {{"--exit-after", "-1"}, {}, "--exit-after needs a number of seconds, not '-1'"},
      {{"--screenshot"}, {}, "--screenshot needs a file name"},
      {{"--headless=1"}, {}, "--headless takes no value"},
  };
  for (const OptionsCase& c : cases) {
    EXPECT_EQ(krv::ParseProgramOptions(c.arguments).error, c.error) << c.arguments[0];
  }
}

TEST(ProgramOptionsTest, ArgumentsWithBlanksOrQuotesAreQuotedOnTheCommandLine) {
  EXPECT_EQ(krv::JoinCommandLine({"a", "b c", "", "say \"hi\""}),
            "a \"b c\" \"\" \"say \\\"hi\\\"\"");
}

struct DemoRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the demo program with `arguments` and the environment given by `environment`.
DemoRun RunDemo(const std::filesystem::path& dir, const std::string& environment,
                const std::string& arguments) {
  std::string out = (dir / "out.txt").string();
  std::string err = (dir / "err.txt").string();
  std::string command =
      environment + " " + KRV_UI_DEMO + " " + arguments + " >" + out + " 2>" + err;
  int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

TEST(ProgramTest, WithoutADisplayAProgramRunsHeadlessAndLeavesAScreenshot) {
  krv::test::TempRoot root;
  std::filesystem::path png = root.path() / "screen.png";
  DemoRun run = RunDemo(root.path(), "env -u DISPLAY -u WAYLAND_DISPLAY",
                        "--screenshot " + png.string() + " quit \"two three\"");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "command line: [quit \"two three\"]\n");
  EXPECT_NE(run.err.find("message box: デモ\n"), std::string::npos) << run.err;
  krv::ImageResult image = krv::ReadPng(png);
  ASSERT_TRUE(image.image.has_value()) << image.error;
  EXPECT_EQ(image.image->width(), 240);
  EXPECT_EQ(image.image->height(), 320);
  EXPECT_EQ(image.image->at(120, 100), krv::MakePixel(0, 200, 0)) << "the dialog's static";
}

TEST(ProgramTest, ExitAfterEndsAProgramThatWouldRunOn) {
  krv::test::TempRoot root;
  DemoRun run = RunDemo(root.path(), "env -u DISPLAY", "--exit-after 0");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "command line: []\n");
}

TEST(ProgramTest, BadOptionsEndTheProgramBeforeItStarts) {
  krv::test::TempRoot root;
  DemoRun run = RunDemo(root.path(), "env -u DISPLAY", "--bpp 4");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("--bpp takes 8 or 24, not '4'"), std::string::npos) << run.err;
}

TEST(ProgramTest, WithADisplayTheProgramRunsInAWindow) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run the suite under xvfb-run)";
  krv::test::TempRoot root;
  std::filesystem::path png = root.path() / "screen.png";
  DemoRun run =
      RunDemo(root.path(), "", "--scale 1 --screenshot " + png.string() + " --exit-after 0");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err.find("message box:"), std::string::npos) << "boxes wait for a person";
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace

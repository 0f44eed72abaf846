// The screenshot key in the SDL window: KRVMX10 on a virtual X server of the test's own, with
// krvsim serving its adapter, its keys pressed with xdotool. What the key saves must equal the
// headless screenshot of the same state, the main form.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/gfx/image.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_root.h"
#include "tests/ui/virtual_display.h"

namespace krv::test {
namespace {

Surface Scaled(const Surface& screen, int scale) {
  Surface big(screen.width() * scale, screen.height() * scale);
  for (int y = 0; y < big.height(); ++y) {
    for (int x = 0; x < big.width(); ++x) big.set(x, y, screen.at(x / scale, y / scale));
  }
  return big;
}

class ScreenshotKey : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(pictures);
    ASSERT_TRUE(sim.WaitForOutput("serving COM5:")) << sim.err();
    // The reference: the main form as the headless runtime leaves it.
    Child headless(
        {KRVMX10_PATH, "--headless", "--exit-after", "0", "--screenshot", reference.string()});
    ASSERT_EQ(headless.Wait(20000), 0) << headless.err();
    ErrorOr<Surface> read = ReadPng(reference);
    ASSERT_FALSE(read.IsError()) << ErrorMessageOf(read);
    mainForm = *read;
  }

  // Presses `keys` in the window and returns the picture the program says it saved.
  std::optional<Surface> Press(Child& app, const std::string& keys) {
    Child press({KRV_XDOTOOL, "search", "--sync", "--name", "^KRVMX10$", "windowfocus",
                 "--sync", "key", keys});
    EXPECT_EQ(press.Wait(20000), 0) << press.err();
    // "screen saved as FILE (WxH)", or "cannot save the screen: ..." when the key came before
    // the window's first frame.
    std::optional<std::string> line = app.WaitForError("screen", 10000);
    if (!line) return std::nullopt;
    if (line->find("screen saved as ") == std::string::npos) return Surface();
    std::string path = line->substr(line->find(" as ") + 4);
    path = path.substr(0, path.rfind(" ("));
    EXPECT_EQ(std::filesystem::path(path).parent_path(), pictures) << *line;
    ErrorOr<Surface> read = ReadPng(path);
    EXPECT_FALSE(read.IsError()) << ErrorMessageOf(read);
    if (read.IsError()) return std::nullopt;
    return read.ReleaseValue();
  }

  TempRoot root;
  std::filesystem::path pictures = root.path() / "Pictures";
  std::filesystem::path reference = root.path() / "headless.png";
  Child sim{{KRVSIM_PATH, "--wire", "fast", "--model", "KRV-MX10", "--port", "5"}};
  Surface mainForm;
};

TEST_F(ScreenshotKey, SavesTheScreenAtItsOwnSizeAndWithShiftAtTheWindowsScale) {
  ASSERT_FALSE(std::string_view(KRV_XDOTOOL).empty()) << "xdotool (scripts/install-deps.sh)";
  VirtualDisplay display("1024x1024x24");  // room for the window at scale 3
  ASSERT_FALSE(display.name().empty()) << display.why();
  std::optional<Child> app;
  {
    ScopedEnvironment into("XDG_PICTURES_DIR", pictures.string());
    app.emplace(std::vector<std::string>{KRVMX10_PATH, "--scale", "3"});
  }
  // The first presses may come before the first frame or while the start-up box still shows;
  // the main form stays.
  std::optional<Surface> native;
  for (int attempt = 0; attempt < 20 && !(native && *native == mainForm); ++attempt) {
    native = Press(*app, "F12");
    ASSERT_TRUE(native) << app->err();
  }
  EXPECT_EQ(native->width(), 240);
  EXPECT_EQ(native->height(), 320);
  EXPECT_TRUE(*native == mainForm) << "F12 saves the screen as the headless runtime shows it";

  std::optional<Surface> big = Press(*app, "shift+F12");
  ASSERT_TRUE(big) << app->err();
  EXPECT_EQ(big->width(), 720);
  EXPECT_TRUE(*big == Scaled(mainForm, 3)) << "Shift saves it at the window's scale";

  std::optional<Surface> print = Press(*app, "Print");
  ASSERT_TRUE(print) << app->err();
  EXPECT_TRUE(*print == mainForm) << "Print Screen where the server passes it";

  std::istringstream lines(app->err());
  for (std::string line; std::getline(lines, line);) {
    if (line.find("cannot save") != std::string::npos) {
      EXPECT_EQ(line, "KRVMX10: cannot save the screen: nothing is shown yet");
    }
  }
  app->Signal(SIGTERM);
  EXPECT_EQ(app->Wait(20000), 0) << app->err();
}

}  // namespace
}  // namespace krv::test

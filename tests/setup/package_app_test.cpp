// The application as the package installs it: from its install folder in the handheld it
// loads the port finder that came with it, finds the simulated adapter and connects, headless.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using krv::test::RunChild;

TEST(Package, TheInstalledApplicationStartsAgainstTheSimulator) {
  krv::test::TempRoot root;
  fs::path ini = fs::path(KRV_PACKAGE_DIR) / "SetupMX.ini";
  krv::test::ChildResult installed = RunChild({KRV_APPMGR_PATH, ini.string()}, root.path());
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  std::string program = (root.path() / "handheld/Program Files/KRVMX10/KRVMX10").string();
  krv::test::ChildOptions headless;
  headless.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
  const std::vector<std::string> run = {program, "--headless", "--exit-after", "0"};

  // Without an adapter it says so; that is what a failed start looks like here.
  krv::test::ChildResult alone = RunChild(run, root.path(), headless);
  EXPECT_NE(alone.output.find("message box: "), std::string::npos) << alone.output;

  krv::test::Child simulator({KRV_KRVSIM_PATH, "--model", "KRV-MX10", "--port", "5", "--wire",
                              "fast", "--verbose"});
  ASSERT_TRUE(simulator.WaitForOutput("serving COM5:")) << simulator.err();
  krv::test::ChildResult connected = RunChild(run, root.path(), headless);
  EXPECT_EQ(connected.exitCode, 0);
  EXPECT_EQ(connected.output.find("message box: "), std::string::npos) << connected.output;
  EXPECT_TRUE(simulator.WaitForError("<- QU\\r")) << simulator.err();
  EXPECT_TRUE(simulator.WaitForError("<- RM1\\r")) << simulator.err();

  // The port finder it used is the one installed beside it.
  fs::remove(root.path() / "handheld/Program Files/KRVMX10/libKrvmx10.so");
  krv::test::ChildResult withoutFinder = RunChild(run, root.path(), headless);
  EXPECT_NE(withoutFinder.output.find("message box: "), std::string::npos) << withoutFinder.output;
  simulator.Signal(SIGTERM);
  EXPECT_EQ(simulator.Wait(), 0);
}

}  // namespace

// What every program of the system does with --version, --help and an option it does not know,
// run as a user runs it: the version line, a help that lists the options, and a refusal with
// the usage on stderr and exit status 2 that starts nothing (0 for the installer, which ends
// with 0 in every case).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "krv/version.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

struct Program {
  const char* path;
  const char* name;
  std::vector<std::string> options;  // what --help must list
  std::vector<std::string> refused;  // a command line with an unknown option
  int refusedStatus = 2;
};

// The runtime's options, which the application and the installer both take.
const std::vector<std::string> kRuntimeOptions = {
    "--headless", "--screenshot FILE", "--exit-after SECONDS", "--scale N", "--bpp BITS",
    "--help",     "--version"};

const Program kPrograms[] = {
    {KRVMX10_PATH, "KRVMX10", kRuntimeOptions, {"--bogus"}},
    {SETUP_PATH, "setup", kRuntimeOptions, {"--bogus"}, 0},
    {APPMGR_PATH, "CEAppMgr.exe", {"--help", "--version", "INI-FILE"}, {"--bogus", "a.ini"}},
    {KRVSIM_PATH,
     "krvsim",
     {"--model", "--port", "--wire", "--signal0", "--signal1", "--porta", "--fault", "--pin",
      "--loop", "--trigger-after", "--seed", "--verbose", "--help", "--version"},
     {"--bogus"}},
    {KRVCTL_PATH,
     "krvctl",
     {"--help", "--version", "info", "read", "capture", "da", "gpio"},
     {"--bogus", "info"}},
    {KRVREG_PATH,
     "krvreg",
     {"--help", "--version", "add", "query", "list", "delete"},
     {"--bogus", "list", "HKLM"}},
};

Finished RunProgram(const char* path, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), path);
  return RunToEnd(arguments);
}

TEST(Conventions, VersionIsTheOneSystemVersion) {
  TempRoot root;
  for (const Program& p : kPrograms) {
    Finished run = RunProgram(p.path, {"--version"});
    EXPECT_EQ(run.status, 0) << p.name << "\n" << run.err;
    std::string firstLine = run.out.substr(0, run.out.find('\n'));
    EXPECT_EQ(firstLine, std::string(p.name) + " (KRV adapter system) " + std::string(kVersion));
    EXPECT_EQ(run.err, "") << p.name;
  }
}

TEST(Conventions, KrvctlNamesTheLibrariesItRunsOn) {
  TempRoot root;
  Finished run = RunProgram(KRVCTL_PATH, {"--version"});
  EXPECT_NE(run.out.find("\nlibsigrok 0."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nlibzip 1."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\ncairo 1."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nSQLite 3."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nCLI11 "), std::string::npos) << run.out;
}

TEST(Conventions, HelpListsEveryOption) {
  TempRoot root;
  for (const Program& p : kPrograms) {
    Finished run = RunProgram(p.path, {"--help"});
    EXPECT_EQ(run.status, 0) << p.name << "\n" << run.err;
    EXPECT_NE(run.out.find(std::string("Usage: ") + p.name), std::string::npos)
        << p.name << "\n" << run.out;
    for (const std::string& option : p.options) {
      EXPECT_NE(run.out.find(option), std::string::npos) << p.name << " --help lacks " << option;
    }
    EXPECT_EQ(run.err, "") << p.name;
  }
}

TEST(Conventions, AnUnknownOptionIsRefusedWithTheUsageOnStderr) {
  TempRoot root;
  for (const Program& p : kPrograms) {
    Finished run = RunProgram(p.path, p.refused);
    EXPECT_EQ(run.status, p.refusedStatus) << p.name << "\n" << run.err;
    EXPECT_EQ(run.out, "") << p.name << ": nothing may start";
    EXPECT_NE(run.err.find("--bogus"), std::string::npos) << p.name << "\n" << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << p.name << "\n" << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(root.path() / "handheld")) << "CEAppMgr.exe installed";
}

// Started over ssh or in a console, the application does not run on unseen: it says why and
// how to run without a display, and ends at once with 1. Asked for, the headless run is quiet.
TEST(Conventions, TheApplicationWithoutADisplaySaysHowToRunWithoutOne) {
  TempRoot root;
  const std::vector<std::string> noDisplay = {"/usr/bin/env", "-u", "DISPLAY", "-u",
                                              "WAYLAND_DISPLAY", KRVMX10_PATH};
  Finished run = RunToEnd(noDisplay);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "KRVMX10: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set); run it "
            "with --headless, or with --web PORT to use it in a browser\n");

  std::vector<std::string> asked = noDisplay;
  asked.insert(asked.end(), {"--headless", "--exit-after", "0"});
  Finished headless = RunToEnd(asked);
  EXPECT_EQ(headless.err.find("no display"), std::string::npos) << headless.err;
}

}  // namespace
}  // namespace krv::test

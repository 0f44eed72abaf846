// The package the build makes: a cabinet the standard gcab tool reads, and an ini file on
// which the application manager installs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using krv::test::ReadFile;
using krv::test::RunChild;

// The build passes the list as one string with '|' between the paths, so a path may contain
// blanks. "a/x|b/y" gives two files.
std::vector<fs::path> PackedFiles() {
  std::vector<fs::path> files;
  std::istringstream list(KRV_PACKAGE_FILES);
  for (std::string file; std::getline(list, file, '|');) files.emplace_back(file);
  return files;
}

// Folders are dropped because the cabinet holds its files by bare name. Sorting makes the
// comparison independent of packing order, while a name occurring twice still counts twice.
std::vector<std::string> SortedNames(const std::vector<fs::path>& files) {
  std::vector<std::string> names;
  for (const fs::path& file : files) names.push_back(file.filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const fs::path kPackage = KRV_PACKAGE_DIR;

TEST(Package, TheGcabToolListsAndExtractsTheCabinet) {
  krv::test::TempRoot root;
  krv::test::ChildResult listed =
      RunChild({KRV_GCAB_TOOL, "-t", (kPackage / "KRVMX10.CAB").string()}, root.path());
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  std::vector<std::string> names;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  std::sort(names.begin(), names.end());
  // Comparing the whole lists catches a file too many as well as one missing.
  EXPECT_EQ(names, SortedNames(PackedFiles()));

  fs::path out = root.path() / "extracted";
  // The tool is told to extract into this folder, so it is made first.
  fs::create_directory(out);
  krv::test::ChildResult extracted = RunChild(
      {KRV_GCAB_TOOL, "-x", "-C", out.string(), (kPackage / "KRVMX10.CAB").string()}, root.path());
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
  for (const fs::path& file : PackedFiles()) {
    // Compares inside EXPECT_TRUE so that a failure prints the file's path and not the bytes of
    // two binaries.
    EXPECT_TRUE(ReadFile(out / file.filename()) == ReadFile(file)) << file;
  }
}

TEST(Package, TheManagerInstallsItIntoTheHandheld) {
  krv::test::TempRoot root;
  krv::test::ChildResult run =
      RunChild({KRV_APPMGR_PATH, (kPackage / "SetupMX.ini").string()}, root.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  fs::path installed = root.path() / "handheld" / "Program Files" / "KRVMX10";
  for (const fs::path& file : PackedFiles()) {
    fs::path copy = installed / file.filename();
    // The newline belongs to the search: without it, "KRVMX10" would also be found in the line of
    // a longer name that begins the same way.
    EXPECT_NE(run.output.find("installed Program Files/KRVMX10/" + file.filename().string() + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(ReadFile(copy) == ReadFile(file)) << copy;
    struct stat info {};
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u) << copy << " is a program or library";
  }
}

// The whole way: a synchronisation software set up by the script, setup started beside the
// package, and the manager it starts installing the application into the handheld.
TEST(Package, SetupInstallsItThroughTheSynchronisationSoftware) {
  krv::test::TempRoot root;
  fs::path sync = root.path() / "Sync Software";
  krv::test::ChildResult made =
      RunChild({"/bin/sh", KRV_SYNC_SCRIPT, KRV_BIN_DIR, sync.string()}, root.path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  krv::test::ChildOptions options;
  // Setup is given no arguments; its working directory is what places it beside the package.
  options.workingDirectory = kPackage;
  // Keeps the run independent of any desktop session the tests are started from.
  options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
  krv::test::ChildResult run = RunChild({KRV_SETUP_PATH}, root.path(), options);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // Checks the halfway stage, the cabinet copied in among the synchronisation software's files. If
  // this holds and the loop below fails, the fault lies in the manager's step and not in setup's
  // copying.
  EXPECT_EQ(ReadFile(sync / "Velmor" / "KRVMX10.CAB"), ReadFile(kPackage / "KRVMX10.CAB"));
  for (const fs::path& file : PackedFiles()) {
    fs::path copy = root.path() / "handheld" / "Program Files" / "KRVMX10" / file.filename();
    EXPECT_TRUE(ReadFile(copy) == ReadFile(file)) << copy << "\n" << run.output;
  }
}

}  // namespace

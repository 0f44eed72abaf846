// The installer run as its users run it: a separate process, started in the folder that holds
// SetupMX.ini and KRVMX10.CAB, headless, with a fake application manager that records how it
// was started and can be held running.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/registry.h"
#include "tests/setup/probe_control.h"
#include "tests/setup/sync_software.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using krv::test::ReadFile;
using krv::test::WriteFile;
using Arguments = std::vector<std::string>;

// Runs the real setup program in a child process and judges it by what it leaves behind: exit
// code, text output, copied files, and the command line that the fake manager recorded. The
// fixture lays out a media folder and a software folder under one temporary root. A test then sets
// the registry value, starts setup and checks the result. The value has to be in place before
// setup starts, and a test that runs setup again has to clear earlier traces wherever they could
// satisfy its checks.
const std::string kIni = "[CEAppManager]\r\nVersion = 1.0\r\nComponent = KRVMX10\r\n";
// The explicit length keeps the embedded zero bytes: 4 letters, 4 zeros, 13 characters of text and
// one 0xFF make 22. Without it the string would end at the first zero, and a copy cut short there
// would go unnoticed.
const std::string kCab = std::string("MSCF\0\0\0\0cabinet bytes\xff", 22);
// The tests compare the whole output with these texts, so a second message box or a stray
// diagnostic line fails them too.
const std::string kIniFailed = "message box: インストールに失敗しました。（iniファイル）\n";
const std::string kCabFailed = "message box: インストールに失敗しました。（CABファイル）\n";
const std::string kCannotCreate = "message box: Can not create folder.\n";
const std::string kTooLong = "message box: Path is too long.\n";

// Looks at the owner's write bit instead of trying to write, since a privileged user could write
// to a read-only file as well. A path that cannot be examined counts as not writable.
bool Writable(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
}

// A folder below `base` whose path is exactly `length` characters long.
fs::path FolderOfLength(const fs::path& base, std::size_t length) {
  // Works in bytes and needs a base at least three shorter than the wanted length. No component
  // exceeds 100 characters, so only the whole path is long, never a single name.
  std::string path = base.string();
  EXPECT_LT(path.size() + 2, length);
  while (path.size() < length) {
    // With 102 left, a part of 100 would use 101 and leave one over. Taking 50 uses 51 and leaves
    // 51, which the next round fills exactly with a separator and 50 characters.
    std::size_t left = length - path.size();
    // Never leave a single character over, which a separator alone would take.
    std::size_t part = left <= 101 ? left - 1 : left == 102 ? 50 : 100;
    path += '/' + std::string(part, 'd');
  }
  fs::create_directories(path);
  return path;
}

class SetupProgram : public ::testing::Test {
 protected:
  // Leaves the registry value unset, because each test chooses its own. The probe is armed without
  // holding, so the manager ends at once and setup can be run to its end.
  void SetUp() override {
    fs::create_directories(m_media);
    WriteFile(m_media / "SetupMX.ini", kIni);
    WriteFile(m_media / "KRVMX10.CAB", kCab);
    krv::test::InstallManager(m_sync, KRV_PROCESS_PROBE);
    m_probe.Arm(false);
  }

  // Puts the program's path in front as argv[0]. The working directory is taken from m_media at
  // the time of the call, so a test can move setup elsewhere by assigning that field first.
  krv::test::ChildResult RunSetup(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), KRV_SETUP_PATH);
    return krv::test::RunChild(arguments, m_root.path(), Options());
  }
  krv::test::ChildOptions Options() const {
    krv::test::ChildOptions options;
    options.workingDirectory = m_media;
    // Without these variables setup finds no desktop even on a developer's machine, and its
    // message boxes arrive as text in the output.
    options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY"};
    return options;
  }
  // Checks the bytes of both copies and the exact command line: the manager from m_sync with one
  // argument, the copied ini. Being handed the ini on the media would fail.
  void ExpectInstalledInto(const fs::path& target) {
    EXPECT_EQ(ReadFile(target / "SetupMX.ini"), kIni);
    EXPECT_EQ(ReadFile(target / "KRVMX10.CAB"), kCab);
    EXPECT_EQ(m_probe.Arguments(),
              (Arguments{(m_sync / "CEAppMgr.exe").string(), (target / "SetupMX.ini").string()}));
  }

  // Has to stay the first member, since the ones below are initialised from its path in order of
  // declaration.
  krv::test::TempRoot m_root;
  fs::path m_media = m_root.path() / "media";
  // The blank in the name is deliberate: it puts a blank into the manager's command line in every
  // test that installs here.
  fs::path m_sync = m_root.path() / "Sync Software";
  fs::path m_velmor = m_sync / "Velmor";
  krv::test::ProbeControl m_probe{m_root.path()};
};

TEST_F(SetupProgram, CopiesBothFilesAndStartsTheManagerOnTheCopy) {
  // With or without a trailing separator the folder must lead to the same paths, with no doubled
  // slash in the recorded arguments.
  for (const std::string& installedDir : {m_sync.string(), m_sync.string() + "/"}) {
    SCOPED_TRACE(installedDir);
    // Clears the first round's copies and recording, which would otherwise satisfy the second
    // round's checks even if setup did nothing.
    fs::remove_all(m_velmor);
    fs::remove(m_root.path() / "probe-arguments");
    krv::test::SetInstalledDir(installedDir);
    krv::test::ChildResult run = RunSetup();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    ExpectInstalledInto(m_velmor);
  }
}

TEST_F(SetupProgram, BlanksInTheFolderStillStartTheRightManager) {
  // What a split at the blank would start instead.
  fs::path decoy = m_root.path() / "Sync";
  // The shell expands $0 to the script's own path, so running the decoy creates "Sync.ran" beside
  // it, and the last check looks for that file.
  WriteFile(decoy, "#!/bin/sh\ntouch \"$0.ran\"\n");
  chmod(decoy.c_str(), 0755);
  krv::test::SetInstalledDir(m_sync.string());
  EXPECT_EQ(RunSetup().exitCode, 0);
  ExpectInstalledInto(m_velmor);
  EXPECT_FALSE(fs::exists(m_root.path() / "Sync.ran"));
}

TEST_F(SetupProgram, AReadOnlyTargetIsReplacedAndNoCopyStaysReadOnly) {
  fs::create_directories(m_velmor);
  WriteFile(m_velmor / "other.txt", "kept");
  WriteFile(m_velmor / "SetupMX.ini", "an older ini");
  WriteFile(m_velmor / "KRVMX10.CAB", "an older cabinet");
  for (const fs::path& file : {m_velmor / "SetupMX.ini", m_velmor / "KRVMX10.CAB",
                               m_media / "SetupMX.ini", m_media / "KRVMX10.CAB"}) {
    chmod(file.c_str(), 0444);  // as on a CD
  }
  krv::test::SetInstalledDir(m_sync.string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  ExpectInstalledInto(m_velmor);
  // The sources are read-only here, so a copy that took over their mode would fail this and block
  // the next installation.
  EXPECT_TRUE(Writable(m_velmor / "SetupMX.ini"));
  EXPECT_TRUE(Writable(m_velmor / "KRVMX10.CAB"));
  // Setup replaces its own two files only; the folder is not emptied first.
  EXPECT_EQ(ReadFile(m_velmor / "other.txt"), "kept");
}

TEST_F(SetupProgram, MissingSourcesShowMessage115AndStartNothing) {
  fs::remove(m_media / "SetupMX.ini");
  fs::remove(m_media / "KRVMX10.CAB");
  krv::test::SetInstalledDir(m_sync.string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  // Both files are missing, yet only the ini message appears: the ini is copied first, and its
  // failure ends the run before the cabinet is tried.
  EXPECT_EQ(run.output, kIniFailed);
  EXPECT_TRUE(fs::is_directory(m_velmor));
  EXPECT_FALSE(fs::exists(m_velmor / "SetupMX.ini"));
  EXPECT_FALSE(fs::exists(m_velmor / "KRVMX10.CAB"));
  EXPECT_FALSE(m_probe.Recorded());
}

TEST_F(SetupProgram, AMissingCabinetShowsMessage116AndKeepsTheIniCopy) {
  fs::remove(m_media / "KRVMX10.CAB");
  krv::test::SetInstalledDir(m_sync.string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kCabFailed);
  // The ini was copied before the cabinet failed, and that copy is not rolled back.
  EXPECT_EQ(ReadFile(m_velmor / "SetupMX.ini"), kIni);
  EXPECT_FALSE(m_probe.Recorded());
}

TEST_F(SetupProgram, WithoutTheSoftwareItEndsQuietly) {
  const struct {
    const char* situation;
    void (*prepare)(const std::string& folder);
  } cases[] = {
      {"no key", [](const std::string&) {}},
      {"key without the value", [](const std::string&) { krv::test::CreateServicesKeyOnly(); }},
      {"a number",
       [](const std::string&) { krv::test::SetInstalledDirRaw(REG_DWORD, std::string(4, '\1')); }},
      {"an empty string", [](const std::string&) { krv::test::SetInstalledDir(""); }},
  };
  // The cases share one registry with no reset between them, so "no key" has to come first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    c.prepare(m_sync.string());
    krv::test::ChildResult run = RunSetup();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(fs::exists(m_velmor));
    // An empty folder name with "/Velmor" appended would point to the root of the file system.
    EXPECT_FALSE(fs::exists("/Velmor"));
    EXPECT_FALSE(m_probe.Recorded());
  }
}

TEST_F(SetupProgram, AFolderThatCannotBeMadeIsReported) {
  // The parent folder is missing as well. Setup makes only the Velmor level, so this fails instead
  // of building a whole tree for software that is not there.
  krv::test::SetInstalledDir((m_root.path() / "not installed").string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kCannotCreate);
  EXPECT_FALSE(fs::exists(m_root.path() / "not installed"));
  EXPECT_FALSE(m_probe.Recorded());
}

// The longest target file path, folder/Velmor/SetupMX.ini, has 259 characters at most.
TEST_F(SetupProgram, PathsThatWouldNotFitTheirBuffersAreRefused) {
  // 259 less the 19 characters of the suffix gives 240. The cabinet's name is as long as the
  // ini's, so the same limit holds for both files.
  const std::size_t longest = 259 - std::string("/Velmor/SetupMX.ini").size();
  fs::path fits = FolderOfLength(m_root.path() / "fits", longest);
  krv::test::InstallManager(fits, KRV_PROCESS_PROBE);
  krv::test::SetInstalledDir(fits.string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(m_probe.Arguments(),
            (Arguments{(fits / "CEAppMgr.exe").string(), (fits / "Velmor/SetupMX.ini").string()}));

  fs::path over = FolderOfLength(m_root.path() / "over", longest + 1);
  // The manager is present here too, so the refusal can only come from the length: 241 + 19 = 260.
  krv::test::InstallManager(over, KRV_PROCESS_PROBE);
  std::string overlong(300, 'x');
  for (const std::string& installedDir : {over.string(), "/" + overlong}) {
    // Removes the recording of the successful run above, which would otherwise look like a start
    // in this round.
    fs::remove(m_root.path() / "probe-arguments");
    krv::test::SetInstalledDir(installedDir);
    run = RunSetup();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kTooLong) << installedDir.size();
    EXPECT_FALSE(m_probe.Recorded());
    EXPECT_FALSE(fs::exists(over / "Velmor/SetupMX.ini"));
  }

  // A target folder that would overflow once it gets its trailing separator is never made.
  fs::path unmade = FolderOfLength(m_root.path() / "unmade", 259 - std::string("/Velmor").size());
  // The folder has 252 characters: 259 with "/Velmor", which still fits, but 260 with the
  // separator after it.
  krv::test::SetInstalledDir(unmade.string());
  run = RunSetup();
  EXPECT_EQ(run.output, kTooLong);
  EXPECT_FALSE(fs::exists(unmade / "Velmor"));

  // A current directory too long for its buffer.
  krv::test::SetInstalledDir(m_sync.string());
  // This folder holds no installer files, so the length message in place of the ini one shows that
  // the check comes before the copying.
  m_media = FolderOfLength(m_root.path() / "media", 259);
  run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kTooLong);
  EXPECT_FALSE(m_probe.Recorded());
}

TEST_F(SetupProgram, StaysUntilTheManagerHasExited) {
  // Orphans come to this process, so a manager that outlived setup would show up here.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // Arms the probe again, this time to hold the manager until Release.
  m_probe.Arm(true);
  krv::test::SetInstalledDir(m_sync.string());
  krv::test::ChildOptions options = Options();
  options.output = m_root.path() / "setup-output.txt";
  pid_t setup = krv::test::StartChild({KRV_SETUP_PATH}, options);
  ASSERT_GT(setup, 0);
  // Has to precede the check below: before the manager runs, setup would still be alive for other
  // reasons and the check would prove nothing.
  ASSERT_TRUE(m_probe.WaitStarted());
  int status = 0;
  // With WNOHANG, 0 means that the child exists and has not ended; its process id would mean that
  // it has.
  EXPECT_EQ(waitpid(setup, &status, WNOHANG), 0) << "setup ended while the manager runs";
  m_probe.Release();
  EXPECT_EQ(krv::test::WaitChild(setup), 0);
  // setup reaped the manager itself, so it waited for the exit; nothing is left to reap here.
  EXPECT_EQ(waitpid(-1, &status, 0), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(SetupProgram, AManagerThatCannotBeStartedEndsQuietly) {
  fs::remove(m_sync / "CEAppMgr.exe");
  krv::test::SetInstalledDir(m_sync.string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  // The copying comes before the start, so both files are in place although nothing could be
  // launched.
  EXPECT_EQ(ReadFile(m_velmor / "SetupMX.ini"), kIni);
  EXPECT_EQ(ReadFile(m_velmor / "KRVMX10.CAB"), kCab);
}

TEST_F(SetupProgram, AQuoteInTheFolderNeverReachesTheCommandLine) {
  // Quoted naively, this folder would make "<root>/Sync" the program.
  fs::path decoy = m_root.path() / "Sync";
  WriteFile(decoy, "#!/bin/sh\ntouch \"$0.ran\"\n");
  chmod(decoy.c_str(), 0755);
  // Put between quotes, the manager's path would read "<root>/Sync" "x/CEAppMgr.exe", which is a
  // program and an argument.
  fs::path quoted = m_root.path() / "Sync\" \"x";
  krv::test::InstallManager(quoted, KRV_PROCESS_PROBE);
  krv::test::SetInstalledDir(quoted.string());
  krv::test::ChildResult run = RunSetup();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  // The quote rules out only the start; the files are still copied into the folder.
  EXPECT_EQ(ReadFile(quoted / "Velmor/SetupMX.ini"), kIni);
  EXPECT_FALSE(fs::exists(m_root.path() / "Sync.ran"));
  EXPECT_FALSE(m_probe.Recorded());
}

// Installed, setup lies in lib/krv/ with its two files (KRV_SETUP_FILES_FROM_OWN_DIR):
// started anywhere else it installs those; in a folder with the files, the folder's.
TEST_F(SetupProgram, AnInstalledSetupFindsTheFilesInstalledWithIt) {
  krv::test::SetInstalledDir(m_sync.string());
  const fs::path bin = m_root.path() / "prefix/bin";
  const fs::path files = bin / KRV_SETUP_FILES_FROM_OWN_DIR;
  fs::create_directories(files);
  // Setup looks beside its own executable, so the test needs a copy of the program inside the
  // temporary tree.
  fs::copy_file(KRV_SETUP_PATH, bin / "setup");
  // The added text tells these files from the ones on the media, so the copies show which source
  // was used.
  WriteFile(files / "SetupMX.ini", kIni + "; installed\n");
  WriteFile(files / "KRVMX10.CAB", kCab + "installed");
  const fs::path elsewhere = m_root.path() / "elsewhere";
  fs::create_directories(elsewhere);
  krv::test::ChildOptions options = Options();

  options.workingDirectory = elsewhere;
  krv::test::ChildResult run = krv::test::RunChild({(bin / "setup").string()}, m_root.path(), options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(m_velmor / "SetupMX.ini"), kIni + "; installed\n");
  EXPECT_EQ(ReadFile(m_velmor / "KRVMX10.CAB"), kCab + "installed");
  EXPECT_TRUE(m_probe.Recorded());

  options.workingDirectory = m_media;
  run = krv::test::RunChild({(bin / "setup").string()}, m_root.path(), options);
  EXPECT_EQ(run.exitCode, 0);
  // The working directory now holds both files and wins over the installed ones; the plain
  // contents also show that the first run's copies were replaced.
  ExpectInstalledInto(m_velmor);
}

// The installation reads no command line: what the runtime does not know is refused before
// anything is copied, as a mistyped command line, and the program still ends with 0.
TEST_F(SetupProgram, ArgumentsAreNotItsConcern) {
  krv::test::SetInstalledDir(m_sync.string());
  // The first line puts a known option before the unknown one, so accepting the one must not let
  // the other through.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--headless", "--no-such-option"}, {"/x"}}) {
    krv::test::ChildResult run = RunSetup(arguments);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Usage: setup [OPTION]...\n"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(m_velmor));
    EXPECT_FALSE(m_probe.Recorded());
  }
  // The same option alone is accepted, which shows that the refusals above were not caused by it.
  EXPECT_EQ(RunSetup({"--headless"}).exitCode, 0);
  ExpectInstalledInto(m_velmor);
}

}  // namespace

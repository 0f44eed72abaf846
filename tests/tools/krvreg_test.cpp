// krvreg as scripts use it: the built program run with a private KRV_ROOT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/power.h"
#include "platform/core/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace {

using krv::test::Child;
using krv::test::ChildOptions;
using krv::test::ReadFile;

// What one run of krvreg left behind. `status` stays -1 if the program did not end in time, which
// no step expects; an end by a signal becomes 128 plus its number, as a shell reports it.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The user krvreg runs as when it must not be root, whom file permissions do not bind.
constexpr uid_t kNobody = 65534;

// A copy of krvreg that any user can run: the build tree may lie below a home only its owner
// can enter.
class ReachableKrvreg {
 public:
  // mkdtemp replaces the X's in place, hence the writable buffer, and makes a folder only its
  // owner may enter. If it fails, both members stay empty.
  ReachableKrvreg() {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "krvreg-XXXXXX").string();
    if (!mkdtemp(folder.data())) return;
    m_folder = folder;
    fs::copy_file(KRV_KRVREG, m_folder / "krvreg");
    // Adding all bits and then taking write from group and others leaves 0755: another user can
    // enter the folder and run the copy, but not replace it.
    fs::permissions(m_folder, fs::perms::all, fs::perm_options::add);
    fs::permissions(m_folder, fs::perms::others_write | fs::perms::group_write,
                    fs::perm_options::remove);
    m_program = (m_folder / "krvreg").string();
  }
  ~ReachableKrvreg() {
    // The overload with an error code reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // A copy would delete the same folder a second time, and the first deletion would leave the
  // other object without its program.
  ReachableKrvreg(const ReachableKrvreg&) = delete;
  ReachableKrvreg& operator=(const ReachableKrvreg&) = delete;
  const char* program() const { return m_program.c_str(); }

 private:
  std::filesystem::path m_folder;
  std::string m_program;
};

// Runs krvreg to its end and gathers what it printed. `asAnotherUser` matters only when the tests
// run as root; any other user is bound by file permissions already, so the built program is run
// directly.
Outcome Krvreg(const std::vector<std::string>& args, bool asAnotherUser = false) {
  const char* program = KRV_KRVREG;
  if (asAnotherUser && geteuid() == 0) {
    // Made at the first call that needs it, shared by the later ones and removed when the test
    // program exits.
    static const ReachableKrvreg reachable;
    program = reachable.program();
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  if (asAnotherUser && geteuid() == 0) options.user = kNobody;
  Child child(argv, options);
  Outcome run;
  const std::optional<int> status = child.Wait(60000);
  EXPECT_TRUE(status.has_value()) << "krvreg did not end";
  run.out = child.out();
  run.err = child.err();
  // Only read if the child ended. A run killed by signal 11, for example, gives 139 and cannot
  // pass for one of krvreg's own statuses.
  if (status) run.status = child.termSignal() ? 128 + child.termSignal() : *status;
  return run;
}

// One krvreg command and what it must give. `out` is compared whole, `err` only in part.
struct Step {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;  // a part of the message; empty: no message at all
};

// Runs the steps in order, each as a process of its own, so what a step finds was stored by an
// earlier one. The checks do not stop the list: after one failure, later steps that build on it
// may fail too.
void RunSteps(const std::vector<Step>& steps, bool asAnotherUser = false) {
  for (const Step& step : steps) {
    std::string command;
    for (const std::string& arg : step.args) command += arg + " ";
    Outcome run = Krvreg(step.args, asAnotherUser);
    EXPECT_EQ(run.status, step.status) << command << run.err;
    EXPECT_EQ(run.out, step.out) << command;
    if (step.err.empty()) {
      EXPECT_EQ(run.err, "") << command;
    } else {
      EXPECT_NE(run.err.find(step.err), std::string::npos) << command << run.err;
      // Searching backwards from position 0 can match only at the very start, so this tests that
      // the message begins with the program's name.
      EXPECT_EQ(run.err.rfind("krvreg: ", 0), 0u) << command << run.err;
    }
  }
}

const std::string kKey = "HKLM\\Drivers\\Active\\14";

// googletest builds a new fixture for each test, so each one starts with an empty root and no test
// sees another's keys.
class KrvregTool : public ::testing::Test {
 protected:
  krv::test::TempRoot m_root;
};

// The order of the steps matters, as each builds on the keys before it. `add` creates the missing
// levels of a key, names match in either case, and `query` lists the values sorted by name, the
// unnamed one first as "=default". A DWORD is printed in decimal, so 0xFFFFFFFF comes back as
// 4294967295. A key with subkeys cannot be deleted, but one that holds only values can.
TEST_F(KrvregTool, RoundTrips) {
  RunSteps({
      {{"add", kKey}, 0, "", ""},
      {{"list", "HKLM\\Drivers\\Active"}, 0, "14\n", ""},
      {{"query", kKey}, 0, "", ""},
      {{"add", kKey, "PnpId", "VELMOR_DEVICES-KRV-AI10"}, 0, "", ""},
      {{"add", "hklm\\DRIVERS\\active\\14", "Name", "COM5:"}, 0, "", ""},
      {{"add", kKey, "--dword", "Index", "14"}, 0, "", ""},
      {{"add", kKey, "--dword", "Mask", "0xFFFFFFFF"}, 0, "", ""},
      {{"add", kKey, "", "default"}, 0, "", ""},
      {{"query", kKey, "name"}, 0, "COM5:\n", ""},
      {{"query", kKey, "Mask"}, 0, "4294967295\n", ""},
      {{"query", kKey}, 0, "=default\nIndex=14\nMask=4294967295\nName=COM5:\nPnpId=VELMOR_DEVICES-KRV-AI10\n", ""},
      {{"add", kKey, "Name", "COM7:"}, 0, "", ""},
      {{"query", kKey, "Name"}, 0, "COM7:\n", ""},
      {{"add", "HKEY_LOCAL_MACHINE\\Drivers\\Builtin"}, 0, "", ""},
      {{"list", "HKLM\\Drivers"}, 0, "Active\nBuiltin\n", ""},
      {{"list", "HKLM"}, 0, "Drivers\n", ""},
      {{"list", "HKCU"}, 0, "", ""},
      {{"add", "HKCU\\Software\\Fonts", "Face", "ＭＳ　ゴシック"}, 0, "", ""},
      {{"query", "HKCU\\Software\\Fonts", "Face"}, 0, "ＭＳ　ゴシック\n", ""},
      {{"query", "HKLM\\Software"}, 1, "", "no such key: HKLM\\Software"},
      {{"delete", kKey, "Name"}, 0, "", ""},
      {{"query", kKey, "Name"}, 1, "", "has no value 'Name'"},
      {{"delete", kKey, "Name"}, 1, "", "has no value 'Name'"},
      {{"delete", "HKLM\\Drivers"}, 1, "", "still has subkeys"},
      {{"delete", kKey}, 0, "", ""},
      {{"list", "HKLM\\Drivers\\Active"}, 0, "", ""},
      {{"delete", kKey}, 1, "", "no such key"},
      {{"delete", "HKLM"}, 2, "", "root key"},
  });
}

// A malformed command line ends with 2; a key path that the registry refuses or does not hold ends
// with 1. The limits are tried one step beyond: 4294967296 no longer fits in 32 bits, and 256
// characters exceed the 255 of a level. The closing `list` would show "A" if the path with the
// empty level had been created halfway.
TEST_F(KrvregTool, RefusesWhatMakesNoSense) {
  RunSteps({
      {{"add", kKey, "Name"}, 2, "", "DATA is missing"},
      {{"add", kKey, "--dword", "N", "abc"}, 2, "", "--dword needs a number"},
      {{"add", kKey, "--dword", "N", "4294967296"}, 2, "", "--dword needs a number"},
      {{"add", kKey, "--dword", "N", "0x"}, 2, "", "--dword needs a number"},
      {{"add", kKey, "--dword"}, 2, "", "--dword needs NAME"},
      {{"add", "HKXX\\Drivers"}, 2, "", "must start with HKLM or HKCU"},
      {{"add", "HKLM\\A\\\\B"}, 1, "", "a level is empty"},
      {{"add", "HKLM\\" + std::string(256, 'k')}, 1, "", "longer than 255"},
      {{"list", "HKLM\\Missing"}, 1, "", "no such key"},
  });
  // Nothing of the refused commands was written.
  RunSteps({{{"list", "HKLM"}, 0, "", ""}});
  // The first element spells out its type so that the braced lists after it convert to it. Only
  // the status and the presence of some message are checked here.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"bogus"}, {"add"}, {"query", kKey, "a", "b"}}) {
    Outcome run = Krvreg(args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_NE(run.err, "") << args.size();
  }
}

// Values pass in both directions between this process, through the registry calls, and krvreg as a
// separate process. `key` stays open while krvreg writes, and the query through it below must see
// the new value.
TEST_F(KrvregTool, SharesTheDatabaseWithThePlatform) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\3", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr),
            ERROR_SUCCESS);
  const wchar_t name[] = L"COM9:";
  // The size is in bytes and includes the terminating null, which krvreg must not print.
  ASSERT_EQ(RegSetValueEx(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name), ERROR_SUCCESS);
  const BYTE blob[] = {0x00, 0x7f, 0xff};
  ASSERT_EQ(RegSetValueEx(key, L"Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // SPIF_UPDATEINIFILE stores the setting, so krvreg finds it in the registry as "BattPowerOff".
  ASSERT_TRUE(SystemParametersInfo(SPI_SETBATTERYIDLETIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE));
  RunSteps({
      {{"query", "HKLM\\Drivers\\Active\\3"}, 0, "Blob=00 7f ff\nName=COM9:\n", ""},
      {{"query", "HKCU\\ControlPanel\\Power", "BattPowerOff"}, 0, "0\n", ""},
      {{"add", "HKLM\\Drivers\\Active\\3", "PnpId", "VELMOR_DEVICES-KRV-MX10"}, 0, "", ""},
      {{"add", "HKCU\\ControlPanel\\Power", "--dword", "ExtPowerOff", "120"}, 0, "", ""},
  });
  wchar_t pnpId[64] = {};
  // In bytes, not characters: the room in the buffer going in, the size of the stored value coming
  // out.
  DWORD size = sizeof pnpId;
  DWORD type = REG_NONE;
  ASSERT_EQ(RegQueryValueEx(key, L"PnpId", nullptr, &type, reinterpret_cast<BYTE*>(pnpId), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The text has 23 characters; the 24th is the terminating null, which krvreg has to store as
  // well.
  EXPECT_EQ(size, 24 * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(pnpId), L"VELMOR_DEVICES-KRV-MX10");
  RegCloseKey(key);
  DWORD timeout = 0;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETEXTERNALIDLETIMEOUT, 0, &timeout, 0));
  // The same path the other way: the platform's idle time-out is the "ExtPowerOff" that krvreg
  // wrote.
  EXPECT_EQ(timeout, 120u);
}

TEST_F(KrvregTool, FollowsKrvRoot) {
  RunSteps({{{"add", "HKLM\\Here", "Where", "first"}, 0, "", ""}});
  {
    // While `other` lives, krvreg works in its root and finds it empty. The end of the block
    // brings the first root back, where the same value must still read "first".
    krv::test::TempRoot other;
    RunSteps({{{"list", "HKLM"}, 0, "", ""}, {{"add", "HKLM\\Here", "Where", "second"}, 0, "", ""}});
  }
  RunSteps({{{"query", "HKLM\\Here", "Where"}, 0, "first\n", ""}});
}

TEST_F(KrvregTool, NamesTheDamagedDatabase) {
  // Overwrites the database with filler before any krvreg runs. Reading, adding and listing must
  // all fail and name the file; `add` must not start a new database in its place.
  std::ofstream(krv::RegistryDatabasePath(), std::ios::binary) << std::string(3000, '#');
  std::string file = krv::RegistryDatabasePath().string();
  RunSteps({
      {{"query", kKey}, 1, "", file},
      {{"add", kKey, "Name", "COM5:"}, 1, "", file},
      {{"list", "HKLM"}, 1, "", "damaged or unreadable registry database"},
  });
}

TEST_F(KrvregTool, TextThatIsNotUtf8IsRefusedNotReplaced) {
  // Four ways to be invalid: a byte that UTF-8 does not use, a sequence cut short, an overlong
  // form and an encoded surrogate. Each is tried as key, name and data, and the message has to
  // name the argument at fault.
  for (const std::string bad : {"a\xFF", "\xE3\x80", "\xC0\xAF", "\xED\xA0\x80"}) {
    RunSteps({
        {{"add", "HKLM\\Bad" + bad}, 2, "", "KEY 'HKLM\\Bad"},
        {{"add", kKey, "Name" + bad, "COM5:"}, 2, "", "is not valid UTF-8"},
        {{"add", kKey, "Name", "COM5:" + bad}, 2, "", "DATA 'COM5:"},
        {{"query", "HKLM", bad}, 2, "", "NAME '"},
        {{"delete", "HKLM\\" + bad}, 2, "", "is not valid UTF-8"},
        {{"list", bad}, 2, "", "is not valid UTF-8"},
    });
  }
  RunSteps({{{"list", "HKLM"}, 0, "", ""}});
}

// A root this user cannot write. Root is not bound by file permissions, so there (as in CI)
// krvreg runs as nobody for these steps.
TEST_F(KrvregTool, AReadOnlyRootIsReadAndAWriteThereSaysItCannotWrite) {
  namespace fs = std::filesystem;
  RunSteps({{{"add", kKey, "Name", "COM5:"}, 0, "", ""}, {{"add", kKey, "--dword", "Index", "14"}, 0, "", ""}});
  fs::path root = m_root.path();
  fs::path file = krv::RegistryDatabasePath();
  // `before` holds the database file alone. Changes still waiting in a write-ahead log would be
  // missing from it, and the comparison after each case would prove less.
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));
  std::string before = ReadFile(file);
  // The user krvreg will run as in the steps below, so that ownership can be given to or kept from
  // exactly that user.
  uid_t user = geteuid() == 0 ? kNobody : geteuid();
  struct Case {
    const char* what;
    mode_t folder;
    bool userOwnsFolder;
    mode_t file;
    bool userOwnsFile;
  };
  // In each case something needed for writing is missing. The second shows that a writable file is
  // not enough in a read-only folder, the third that krvreg must not get round a read-only file by
  // replacing it.
  const Case cases[] = {
      {"folder and file read-only", 0555, false, 0444, false},
      {"folder read-only, file writable", 0555, true, 0644, true},
      {"folder writable, file read-only", 0755, true, 0444, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root may give files away, so a failed chown is accepted from any other user; the mode
    // bits set below then bind that user as the owner. A group of -1 leaves the group as it is.
    ASSERT_EQ(chown(root.c_str(), c.userOwnsFolder ? user : 0, static_cast<gid_t>(-1)) == 0 || geteuid() != 0, true);
    ASSERT_EQ(chown(file.c_str(), c.userOwnsFile ? user : 0, static_cast<gid_t>(-1)) == 0 || geteuid() != 0, true);
    ASSERT_EQ(chmod(root.c_str(), c.folder), 0);
    ASSERT_EQ(chmod(file.c_str(), c.file), 0);
    RunSteps(
        {
            {{"query", kKey}, 0, "Index=14\nName=COM5:\n", ""},
            {{"query", kKey, "Name"}, 0, "COM5:\n", ""},
            {{"list", "HKLM\\Drivers\\Active"}, 0, "14\n", ""},
            {{"query", "HKLM\\Missing"}, 1, "", "no such key"},
            {{"add", kKey, "Name", "COM6:"}, 1, "", "cannot write the registry database " + file.string()},
            {{"delete", kKey, "Name"}, 1, "", "cannot write the registry database"},
            {{"add", "HKLM\\New"}, 1, "", "cannot write the registry database"},
        },
        true);
    EXPECT_TRUE(ReadFile(file) == before);  // not EXPECT_EQ: a failure would print every byte
  }
  // Gives the folder its write permission back, without which a user other than root could not
  // delete what is in it.
  ASSERT_EQ(chmod(root.c_str(), 0700), 0);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);

  // A root that holds no database yet and cannot get one.
  krv::test::TempRoot empty;
  // Even a query needs a database to open, so in an empty root that cannot be written it fails
  // with 1 instead of reporting a missing key.
  ASSERT_EQ(chmod(empty.path().c_str(), 0555), 0);
  RunSteps({{{"query", kKey}, 1, "", "does not exist and cannot be created"}}, true);
  ASSERT_EQ(chmod(empty.path().c_str(), 0700), 0);
}

}  // namespace

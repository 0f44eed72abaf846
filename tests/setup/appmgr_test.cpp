/*
 * Checks how the application manager reads its ini file and unpacks cabinets into a handheld's
 * folder. Most tests call ParseManifest, LoadManifest, SafeEntryPath or InstallCabinet directly;
 * one starts the manager as a process. The install tests build a cabinet below their own temporary
 * root, install it, and compare both the InstallResult and the tree on disk, because a refusal
 * must report an error and also leave no installed file. WriteCabinet makes the input and Tree
 * lists what is left afterwards.
 */
#include <gtest/gtest.h>
#include <libgcab.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "setup/appmgr/install.h"
#include "setup/appmgr/manifest.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace krv::appmgr {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;
using namespace std::string_literals;

// A real shell script, so that an installed copy can be started and its output compared with
// "started".
const std::string kProgram = "#!/bin/sh\necho started\n";
// The s suffix keeps all 15 bytes; as a plain C string the text would end at the NUL after
// "binary". The 0xff byte and the CR LF would show up any treatment of the data as text.
const std::string kData = "binary\0\xff\r\n data"s;

// Keeps the permission bits only, so a file of mode 0100644 gives 0644. If stat fails the test is
// marked failed, but it runs on with the zeroed mode.
mode_t Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// A cabinet written by libgcab itself, so entry names can be anything a hostile file holds.
void WriteCabinet(const fs::path& cabinet,
                  const std::vector<std::pair<std::string, std::string>>& entries) {
  // The ASSERT macros below return without a value, so this helper has to be void. A failure there
  // ends the helper and marks the test failed, while the calling test runs on.
  GCabCabinet* cab = gcab_cabinet_new();
  GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
  for (const auto& [name, content] : entries) {
    // The size is passed explicitly, so content with NULs goes in whole and an empty string makes
    // an entry of no bytes.
    GBytes* bytes = g_bytes_new(content.data(), content.size());
    GCabFile* entry = gcab_file_new_with_bytes(name.c_str(), bytes);
    ASSERT_TRUE(gcab_folder_add_file(folder, entry, FALSE, nullptr, nullptr));
    // The folder keeps its own reference to the entry, so this one can be dropped before the
    // cabinet is written.
    g_object_unref(entry);
    g_bytes_unref(bytes);
  }
  ASSERT_TRUE(gcab_cabinet_add_folder(cab, folder, nullptr));
  GFile* file = g_file_new_for_path(cabinet.c_str());
  GFileOutputStream* out =
      g_file_replace(file, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(
      gcab_cabinet_write_simple(cab, G_OUTPUT_STREAM(out), nullptr, nullptr, nullptr, nullptr));
  g_object_unref(out);
  g_object_unref(file);
  g_object_unref(folder);
  g_object_unref(cab);
}

// The text mixes what the parser must put up with: a byte order mark, a comment, blank lines,
// blanks around values and names in any case. "component=KRVMX10" has to find the section
// [KrvMx10], and the result keeps the spelling of the value, not of the heading.
TEST(Manifest, ReadsTheManagerFormatWithoutRegardToCase) {
  ErrorOr<Manifest> result = ParseManifest(
      "\xEF\xBB\xBF; written by the build\r\n"
      "[ceappmanager]\r\n"
      "VERSION = 1.0\r\n"
      "component=KRVMX10\r\n"
      "\r\n"
      "[KrvMx10]\r\n"
      "Description =  KRV-MX10 application  \r\n"
      "CabFiles = KRVMX10.CAB , Extra\\MORE.CAB\r\n");
  ASSERT_TRUE(result) << ErrorMessageOf(result);
  EXPECT_EQ(result->component, "KRVMX10");
  EXPECT_EQ(result->description, "KRV-MX10 application");
  EXPECT_EQ(result->cabFiles, (std::vector<std::string>{"KRVMX10.CAB", "Extra\\MORE.CAB"}));
  // A cabinet's name is taken from the folder of the ini file, and its backslash becomes a path
  // separator.
  EXPECT_EQ(CabinetPath("/sync/Velmor/SetupMX.ini", "Extra\\MORE.CAB"),
            fs::path("/sync/Velmor/Extra/MORE.CAB"));
}

TEST(Manifest, RefusesWhatItCannotInstall) {
  const std::string tail = "[App]\nCabFiles = A.CAB\n";
  const char* broken[] = {
      "[App]\nCabFiles = A.CAB\n",                         // no manager section
      "[CEAppManager]\nVersion = 2.0\nComponent = App\n",  // unknown format
      "[CEAppManager]\nVersion = 1.0\nComponent = ..\n",   // leaves Program Files
      "[CEAppManager]\nVersion = 1.0\nComponent = a/b\n",
      "[CEAppManager]\nVersion = 1.0\nComponent = Other\n",  // no such section
      "[CEAppManager]\nVersion = 1.0\nComponent = App\n[App]\nCabFiles = ,\n",
      "Version = 1.0\n",  // outside any section
      "[CEAppManager\n",
  };
  for (const char* text : broken) {
    std::string full = text;
    // Adds a sound [App] section where the text has none, so that its absence is not the reason
    // for the refusal: the text with version 2.0 is then complete but for its version. The text
    // naming "Other" is left alone because the missing section is its point.
    if (full.find("[App]") == std::string::npos && full.find("Other") == std::string::npos)
      full += tail;
    ErrorOr<Manifest> result = ParseManifest(full);
    EXPECT_FALSE(result) << full;
    EXPECT_FALSE(ErrorMessageOf(result).empty()) << full;
  }
}

// Slash and backslash both separate, so "res\strings.txt" becomes "res/strings.txt". Bad names are
// refused, not repaired: a ".." is not resolved, and a doubled or trailing separator is not
// collapsed.
TEST(Install, EntryNamesThatWouldLeaveTheFolderAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"KRVMX10", "KRVMX10"},
      {"res\\strings.txt", "res/strings.txt"},
      {"a/b", "a/b"},
      {"..\\evil", ""},
      {"res\\..\\..\\evil", ""},
      {"\\Windows\\evil", ""},
      {"/etc/evil", ""},
      {"C:\\evil", ""},
      {"res\\\\x", ""},
      {".", ""},
      {"", ""},
      {"res\\", ""},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(SafeEntryPath(name), path) << name;
}

class Installing : public ::testing::Test {
 protected:
  test::TempRoot m_root;
  // Initialised from m_root, so it must stay declared after it. The folder is only named here;
  // tests that need something in it beforehand create that themselves.
  fs::path m_handheld = m_root.path() / "handheld";
};

TEST_F(Installing, UnpacksEveryEntryAndKeepsProgramsExecutable) {
  fs::path cabinet = m_root.path() / "APP.CAB";
  WriteCabinet(cabinet, {{"KRVMX10", kProgram}, {"res\\data.bin", kData}});
  fs::create_directories(m_handheld / "Program Files/App");
  WriteFile(m_handheld / "Program Files/App/KRVMX10", "an older version");
  // The old copy is read-only and has no execute bit. An ordinary user could not open it for
  // writing, so the install has to put a new file in its place, and the execute bit checked below
  // cannot be left over from the old one.
  chmod((m_handheld / "Program Files/App/KRVMX10").c_str(), 0444);

  InstallResult result = InstallCabinet(cabinet, m_handheld, "Program Files/App");
  ASSERT_TRUE(result.ok) << result.error;
  // Installed names are relative to the handheld's root, use slashes and follow the order of the
  // cabinet.
  EXPECT_EQ(result.installed, (std::vector<std::string>{"Program Files/App/KRVMX10",
                                                        "Program Files/App/res/data.bin"}));
  fs::path folder = m_handheld / "Program Files/App";
  EXPECT_EQ(ReadFile(folder / "KRVMX10"), kProgram);
  EXPECT_EQ(ReadFile(folder / "res/data.bin"), kData);
  EXPECT_NE(Mode(folder / "KRVMX10") & S_IXUSR, 0u);
  EXPECT_EQ(Mode(folder / "res/data.bin") & 0111, 0u);
  // Two items, KRVMX10 and res: a temporary file left beside them would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

TEST_F(Installing, AHostileEntryInstallsNothing) {
  fs::path cabinet = m_root.path() / "BAD.CAB";
  // The good entry comes first, so an installer that wrote each entry as it met it would already
  // have left KRVMX10 behind. Two steps up from Program Files/App is the handheld's root, which is
  // where "escaped" would land.
  WriteCabinet(cabinet, {{"KRVMX10", kProgram}, {"..\\..\\escaped", "x"}});
  InstallResult result = InstallCabinet(cabinet, m_handheld, "Program Files/App");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("..\\..\\escaped"), std::string::npos) << result.error;
  EXPECT_TRUE(result.installed.empty());
  EXPECT_FALSE(fs::exists(m_handheld / "Program Files/App/KRVMX10"));
  EXPECT_FALSE(fs::exists(m_handheld / "escaped"));
  EXPECT_FALSE(fs::exists(m_root.path() / "escaped"));
}

TEST_F(Installing, ANonCabinetIsAnError) {
  // Starts with the four signature bytes of a cabinet, so a look at the signature alone would
  // accept it.
  WriteFile(m_root.path() / "NOT.CAB", "MSCF but not really");
  EXPECT_FALSE(InstallCabinet(m_root.path() / "NOT.CAB", m_handheld, "Program Files/App").ok);
  EXPECT_FALSE(InstallCabinet(m_root.path() / "MISSING.CAB", m_handheld, "Program Files/App").ok);
}

TEST_F(Installing, ALargeEntryIsWrittenWholeAndAnEmptyOneExists) {
  // 3 MiB is 96 of the 32768-byte blocks a cabinet's data is cut into. The pattern repeats every
  // 251 bytes, which does not divide the block size, so a block lost, repeated or out of place
  // changes the content.
  std::string large(3 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  fs::path cabinet = m_root.path() / "BIG.CAB";
  WriteCabinet(cabinet, {{"big.bin", large}, {"res\\empty", ""}});
  InstallResult result = InstallCabinet(cabinet, m_handheld, "Program Files/App");
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(ReadFile(m_handheld / "Program Files/App/big.bin"), large);
  // No data ever arrives for this entry, so the file must be created even when there is nothing to
  // write.
  EXPECT_TRUE(fs::is_regular_file(m_handheld / "Program Files/App/res/empty"));
  EXPECT_EQ(fs::file_size(m_handheld / "Program Files/App/res/empty"), 0u);
}

// Every file below `folder`, relative to it, links and folders included.
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  // symlink_status looks at the name itself and not at a link's target. A folder that does not
  // exist gives an empty list instead of an exception.
  if (!fs::exists(fs::symlink_status(folder))) return names;
  // By default the iterator lists a link to a folder but does not enter it, so nothing outside the
  // tree is counted.
  for (const auto& item : fs::recursive_directory_iterator(folder))
    names.push_back(item.path().lexically_relative(folder).string());
  // Directory order is unspecified; sorting lets callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Installing, ACabinetWhoseDataBreaksOffLeavesNothingBehind) {
  std::string large(1 << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * i % 253);
  fs::path cabinet = m_root.path() / "CUT.CAB";
  WriteCabinet(cabinet, {{"first", kData}, {"res\\second", large}});
  // A cabinet lists its entries ahead of their data, so half the file still gives the names but
  // not all the content.
  fs::resize_file(cabinet, fs::file_size(cabinet) / 2);
  fs::create_directories(m_handheld / "Program Files");

  InstallResult result = InstallCabinet(cabinet, m_handheld, "Program Files/App");
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
  EXPECT_TRUE(result.installed.empty());
  // Program Files was there before and must stay; App, needed only for this install, must not be
  // left behind.
  EXPECT_EQ(Tree(m_handheld), (std::vector<std::string>{"Program Files"}));
}

TEST_F(Installing, AnEntryTwiceInstallsNothing) {
  fs::path cabinet = m_root.path() / "TWICE.CAB";
  // libgcab writes names with backslashes only; a hostile file can spell one name two ways.
  WriteCabinet(cabinet, {{"res\\a", "one"}, {"res\\b", "two"}});
  std::string bytes = ReadFile(cabinet);
  std::string::size_type second = bytes.find("res\\b");
  ASSERT_NE(second, std::string::npos);
  // Both spellings are five bytes long, so every offset in the cabinet stays right, and its
  // checksums cover data blocks, not names. The entries "res\a" and "res/a" then lead to the same
  // file.
  bytes.replace(second, 5, "res/a");
  WriteFile(cabinet, bytes);
  InstallResult result = InstallCabinet(cabinet, m_handheld, "Program Files/App");
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("twice"), std::string::npos) << result.error;
  EXPECT_TRUE(Tree(m_handheld / "Program Files").empty());
}

// A link already in the handheld's tree is never followed, wherever it is on an entry's path.
TEST_F(Installing, ASymbolicLinkOnTheWayIsRefusedAndNothingIsWrittenThroughIt) {
  struct Case {
    const char* link;    // below the handheld's root
    const char* target;  // below the outside folder; missing for a dangling link
    bool targetIsFile;
  };
  // The link stands in turn for a folder above the install folder, the install folder, a folder
  // inside it and a file to be written. The "missing" targets matter because a check that follows
  // links would report that nothing is there.
  const Case cases[] = {
      {"Program Files", "folder", false},
      {"Program Files/App", "folder", false},
      {"Program Files/App/res", "folder", false},
      {"Program Files/App/res/data.bin", "file", true},
      {"Program Files/App/KRVMX10", "file", true},
      {"Program Files/App", "missing", false},
      {"Program Files/App/res", "missing", false},
      {"Program Files/App/res/data.bin", "missing", true},
  };
  fs::path cabinet = m_root.path() / "APP.CAB";
  WriteCabinet(cabinet, {{"KRVMX10", kProgram}, {"res\\data.bin", kData}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    fs::path outside = m_root.path() / "outside";
    fs::remove_all(outside);
    // Takes away the last case's link without following it, so each case starts from an empty
    // handheld.
    fs::remove_all(m_handheld);
    fs::create_directories(outside / "folder");
    WriteFile(outside / "file", "kept");
    fs::path link = m_handheld / c.link;
    // Makes real folders down to the link's parent only; the link itself takes the last place in
    // the path.
    fs::create_directories(link.parent_path());
    fs::create_symlink(outside / c.target, link);

    InstallResult result = InstallCabinet(cabinet, m_handheld, "Program Files/App");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "refused: " + link.string() + " is a symbolic link");
    EXPECT_TRUE(result.installed.empty());
    EXPECT_EQ(Tree(outside), (std::vector<std::string>{"file", "folder"}));
    EXPECT_EQ(ReadFile(outside / "file"), "kept");
    std::vector<std::string> left = Tree(m_handheld);
    // Tree lists links too, so a link named KRVMX10 or data.bin counts itself and the expected
    // number is 1; with the link at Program Files/App/res it is 0. A file written, or one left
    // with the ending .installing, would raise the count.
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [](const std::string& name) {
                              return name.ends_with("KRVMX10") || name.ends_with("data.bin") ||
                                     name.ends_with(".installing");
                            }),
              std::string(c.link).ends_with("KRVMX10") || std::string(c.link).ends_with("data.bin"))
        << testing::PrintToString(left);
  }
}

TEST(Manifest, AnIniFileBeyondTheBoundIsRefusedUnread) {
  test::TempRoot root;
  std::string valid = "[CEAppManager]\nVersion = 1.0\nComponent = App\n[App]\nCabFiles = A.CAB\n";
  // The sound text is 68 bytes and ends its last line, so the 65468 semicolons form one comment
  // line and bring the file to exactly 65536 bytes. That is accepted; the newline added below is
  // harmless as ini text, so only the size can cause the refusal.
  std::string full = valid + std::string(kMaxManifestBytes - valid.size(), ';');
  WriteFile(root.path() / "full.ini", full);
  ErrorOr<Manifest> result = LoadManifest(root.path() / "full.ini");
  ASSERT_TRUE(result) << ErrorMessageOf(result);
  EXPECT_EQ(result->component, "App");

  WriteFile(root.path() / "over.ini", full + "\n");
  ErrorOr<Manifest> over = LoadManifest(root.path() / "over.ini");
  EXPECT_FALSE(over);
  EXPECT_EQ(ErrorMessageOf(over), "larger than 65536 bytes: not an application manager ini file");
}

// The program as the installer starts it, on a cabinet made by the standard gcab tool.
TEST_F(Installing, TheManagerInstallsWhatTheIniFileNames) {
  fs::path sync = m_root.path() / "Sync Software" / "Velmor";
  fs::path content = m_root.path() / "content";
  fs::create_directories(sync);
  fs::create_directories(content);
  WriteFile(content / "KRVMX10", kProgram);
  chmod((content / "KRVMX10").c_str(), 0755);
  WriteFile(content / "notes.txt", kData);
  // The -n option leaves the folders out of the entry names, so the files land directly in the
  // component's folder.
  test::ChildResult packed =
      test::RunChild({KRV_GCAB_TOOL, "-c", "-n", (sync / "KRVMX10.CAB").string(),
                      (content / "KRVMX10").string(), (content / "notes.txt").string()},
                     m_root.path());
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  WriteFile(sync / "SetupMX.ini",
            "[CEAppManager]\r\nVersion = 1.0\r\nComponent = KRVMX10\r\n\r\n"
            "[KRVMX10]\r\nDescription = KRV-MX10\r\nCabFiles = KRVMX10.CAB\r\n");

  test::ChildResult run =
      test::RunChild({KRV_APPMGR_PATH, (sync / "SetupMX.ini").string()}, m_root.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("installed Program Files/KRVMX10/KRVMX10\n"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("installed Program Files/KRVMX10/notes.txt\n"), std::string::npos)
      << run.output;
  fs::path installed = m_handheld / "Program Files/KRVMX10";
  EXPECT_EQ(ReadFile(installed / "notes.txt"), kData);
  // Running the installed copy shows that both its content and its execute permission came
  // through.
  test::ChildResult started = test::RunChild({(installed / "KRVMX10").string()}, m_root.path());
  EXPECT_EQ(started.exitCode, 0);
  EXPECT_EQ(started.output, "started\n");

  // Without a Component there is nothing to install, which gives exit code 1; a call without an
  // ini file gives 2.
  WriteFile(sync / "SetupMX.ini", "[CEAppManager]\r\nVersion = 1.0\r\n");
  EXPECT_EQ(
      test::RunChild({KRV_APPMGR_PATH, (sync / "SetupMX.ini").string()}, m_root.path()).exitCode,
      1);
  EXPECT_EQ(test::RunChild({KRV_APPMGR_PATH}, m_root.path()).exitCode, 2);
}

}  // namespace
}  // namespace krv::appmgr

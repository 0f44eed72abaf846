/*
 * Checks the Windows-style file calls against real files, where the read-only attribute is
 * expressed through POSIX permission bits. Tests set up files with Write() in a temporary folder
 * of their own, make the call, and look at the outcome with Read() and Mode(), which go round the
 * calls under test. The Win32 functions report errors through GetLastError(), those with a leading
 * underscore through errno.
 */
#include "platform/core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// The mode is set by chmod after writing, because the umask would take bits away from a mode given
// at creation. A failed ASSERT here leaves only this helper, and the calling test goes on.
void Write(const fs::path& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Reads in binary, so zero bytes and CR LF come back unchanged. A missing file gives an empty
// string, just as an empty file does.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The mask drops the file type that st_mode also holds, so results compare directly with values
// such as 0644.
mode_t Mode(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class Files : public ::testing::Test {
 protected:
  krv::test::TempRoot m_root;
  // Returns a temporary, so At(...).c_str() is good only within the statement that uses it.
  fs::path At(const char* name) const { return m_root.path() / name; }
};

TEST_F(Files, CopyReplacesAWritableTargetAndLeavesTheCopyWritable) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The 19 bytes are 8 of text, CR LF, the zero, 6 letters, 0xFF and the literal's own closing
  // zero.
  std::string content("line one\r\n\0binary\xff", 19);
  Write(At("source"), content, 0444);
  Write(At("target"), "older and longer content");
  ASSERT_TRUE(CopyFile(At("source").c_str(), At("target").c_str(), FALSE));
  EXPECT_EQ(Read(At("target")), content);
  // The source is 0444, so its mode cannot simply be passed on: the copy gains owner write and no
  // execute bit.
  EXPECT_NE(Mode(At("target")) & S_IWUSR, 0u);
  EXPECT_EQ(Mode(At("target")) & 0111, 0u);
  EXPECT_EQ(Read(At("source")), content);
}

TEST_F(Files, CopyOfAProgramStaysExecutable) {
  Write(At("program"), "#!/bin/true\n", 0755);
  ASSERT_TRUE(CopyFile(At("program").c_str(), At("copy").c_str(), TRUE));
  EXPECT_NE(Mode(At("copy")) & S_IXUSR, 0u);
}

// Both the error code and the untouched target matter. "readonly" is tried with failIfExists off,
// so its permissions are the sole ground for refusal.
TEST_F(Files, CopyRefusalsKeepTheTargetAndSayWhy) {
  Write(At("source"), "new");
  Write(At("readonly"), "kept", 0444);
  Write(At("existing"), "kept");
  fs::create_directory(At("folder"));
  struct Case {
    const char* source;
    const char* target;
    BOOL failIfExists;
    DWORD error;
  } cases[] = {
      {"source", "readonly", FALSE, ERROR_ACCESS_DENIED},
      {"source", "existing", TRUE, ERROR_FILE_EXISTS},
      {"source", "folder", FALSE, ERROR_ACCESS_DENIED},
      {"missing", "fresh", FALSE, ERROR_FILE_NOT_FOUND},
      {"folder", "fresh", FALSE, ERROR_ACCESS_DENIED},
      {"source", "no-such-folder/fresh", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Clears the code left by the case before, which could otherwise pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(CopyFile(At(c.source).c_str(), At(c.target).c_str(), c.failIfExists)) << c.target;
    EXPECT_EQ(GetLastError(), c.error) << c.source << " -> " << c.target;
  }
  EXPECT_EQ(Read(At("readonly")), "kept");
  EXPECT_EQ(Read(At("existing")), "kept");
  EXPECT_FALSE(fs::exists(At("fresh")));
  // No half-made copy is left behind in the folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_root.path())) ++entries;
  // The four are source, readonly, existing and folder.
  EXPECT_EQ(entries, 4);
}

// One write bit for anyone is enough to count as writable: 0464 has only the group's and still
// reads as normal, while 0000 reads as read-only.
TEST_F(Files, ReadOnlyAttributeIsTheAbsenceOfEveryWriteBit) {
  struct Case {
    mode_t mode;
    DWORD attributes;
  } cases[] = {{0644, FILE_ATTRIBUTE_NORMAL},
               {0444, FILE_ATTRIBUTE_READONLY},
               {0464, FILE_ATTRIBUTE_NORMAL},
               {0000, FILE_ATTRIBUTE_READONLY}};
  for (const Case& c : cases) {
    // For an ordinary user, writing again to a file left read-only by the previous round has no
    // effect, but the content is not looked at and its owner can still change the mode.
    Write(At("file"), "x", c.mode);
    EXPECT_EQ(GetFileAttributes(At("file").c_str()), c.attributes) << std::oct << c.mode;
  }
  fs::create_directory(At("folder"));
  EXPECT_EQ(GetFileAttributes(At("folder").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  SetLastError(0);
  EXPECT_EQ(GetFileAttributes(At("missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Setting takes away all the write bits, 0664 to 0444. Clearing gives back only the owner's, 0644,
// so the group's former bit is not restored.
TEST_F(Files, SettingAndClearingReadOnly) {
  Write(At("file"), "x", 0664);
  ASSERT_TRUE(SetFileAttributes(At("file").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Mode(At("file")), 0444u);
  EXPECT_EQ(_access(At("file").c_str(), 2), -1);
  ASSERT_TRUE(SetFileAttributes(At("file").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Mode(At("file")), 0644u);
  EXPECT_EQ(_access(At("file").c_str(), 2), 0);
  // A file that is writable already keeps its permissions.
  Write(At("shared"), "x", 0666);
  ASSERT_TRUE(SetFileAttributes(At("shared").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Mode(At("shared")), 0666u);
  EXPECT_FALSE(SetFileAttributes(At("missing").c_str(), FILE_ATTRIBUTE_NORMAL));
}

// Access mode 0 asks for existence and 2 for writing; 1 is refused with EINVAL. _mkdir makes one
// level, so a missing parent is an error and is not created.
TEST_F(Files, AccessAndMakeFolderOneLevel) {
  EXPECT_EQ(_access(At("folder").c_str(), 0), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(_mkdir(At("folder").c_str()), 0);
  EXPECT_EQ(_access(At("folder").c_str(), 0), 0);
  EXPECT_EQ(_mkdir(At("folder").c_str()), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(_mkdir(At("absent/child").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fs::exists(At("absent")));
  EXPECT_EQ(_access(At("folder").c_str(), 1), -1);
  EXPECT_EQ(errno, EINVAL);
}

// The return value has two meanings. A buffer too small gives the size needed, with the
// terminator, and stays untouched; success gives the length without it. A folder of 11 characters
// gives 12, then 11. The current directory belongs to the whole process, so it is put back at the
// end.
TEST_F(Files, CurrentDirectoryReportsTheSizeItNeeds) {
  fs::path previous = fs::current_path();
  fs::create_directory(At("here"));
  fs::current_path(At("here"));
  std::string expected = fs::current_path().string();
  DWORD needed = static_cast<DWORD>(expected.size() + 1);

  EXPECT_EQ(GetCurrentDirectory(0, nullptr), needed);
  std::string small(expected.size(), '#');
  EXPECT_EQ(GetCurrentDirectory(needed - 1, small.data()), needed);
  EXPECT_EQ(small, std::string(expected.size(), '#'));
  char buffer[4096];
  EXPECT_EQ(GetCurrentDirectory(needed, buffer), needed - 1);
  EXPECT_EQ(std::string(buffer), expected);
  fs::current_path(previous);
}

}  // namespace

// Files written whole or not at all: what was there survives every failure, devices and FIFOs
// are written directly or refused, symlinks are written through.
#include "platform/core/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <string>

#include "tests/support/files.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_root.h"

namespace krv {
namespace {

namespace fs = std::filesystem;
using test::FolderNames;
using test::ReadFile;
using test::WriteFile;

// Opens, writes and commits in one call, the path most tests here take. TRY returns on the first
// error, so a failed Open or Write never reaches Commit and the local file is destroyed
// uncommitted. The caller gets one message, whichever step failed. `streams` goes to Open and says
// whether the caller can write straight into a target that is no regular file.
ErrorOr<void> WriteWhole(const fs::path& target, const std::string& text, bool streams = true) {
  WholeFile file = TRY(WholeFile::Open(target, streams));
  TRY(file.Write(text));
  return file.Commit();
}

class WholeFileTest : public testing::Test {
 protected:
  test::TempRoot root;
  fs::path folder = root.path() / "files";
  void SetUp() override { fs::create_directory(folder); }
};

TEST_F(WholeFileTest, WhatWasThereStaysUntilTheCommit) {
  const fs::path keep = folder / "keep.csv";
  WriteFile(keep, "the earlier capture\n");
  {
    // The inner block ends the life of an uncommitted file, so the checks after it see what its
    // destructor leaves behind.
    ErrorOr<WholeFile> file = WholeFile::Open(keep, true);
    ASSERT_TRUE(file) << ErrorMessageOf(file);
    ASSERT_EQ(ErrorMessageOf(file->Write("half of a new one")), "");
    EXPECT_EQ(ReadFile(keep), "the earlier capture\n") << "while it is written";
    EXPECT_EQ(FolderNames(folder).size(), 2u) << "the temporary file beside it";
  }
  EXPECT_EQ(ReadFile(keep), "the earlier capture\n") << "no commit: nothing replaced";
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep.csv"}) << "and no temporary left";

  ASSERT_EQ(ErrorMessageOf(WriteWhole(keep, "the new one\n")), "");
  EXPECT_EQ(ReadFile(keep), "the new one\n");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep.csv"});
}

TEST_F(WholeFileTest, ATargetKeepsItsPermissionsAndANewFileGetsTheUmasks) {
  const fs::path old = folder / "old.sr";
  WriteFile(old, "x");
  // Under the common umask 022 a new file would get 0644, so 0640 afterwards shows that the mode
  // came from the file replaced.
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(ErrorMessageOf(WriteWhole(old, "y")), "");
  EXPECT_EQ(fs::status(old).permissions(), fs::perms(0640));

  const mode_t previous = umask(027);
  const fs::path made = folder / "new.sr";
  ErrorOr<void> written = WriteWhole(made, "z");
  // The umask belongs to the whole process. It goes back before the first ASSERT, which would
  // leave the test on failure and let 027 leak into later tests.
  umask(previous);
  ASSERT_EQ(ErrorMessageOf(written), "");
  EXPECT_EQ(fs::status(made).permissions(), fs::perms(0640)) << "0666 less the umask 027";
}

TEST_F(WholeFileTest, ASymlinkIsWrittenThroughToItsTarget) {
  const fs::path target = folder / "target.csv", link = folder / "link.csv";
  WriteFile(target, "old");
  // The link holds a relative name, which counts from the link's own folder and not from the
  // working directory.
  fs::create_symlink("target.csv", link);
  ASSERT_EQ(ErrorMessageOf(WriteWhole(link, "new")), "");
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  EXPECT_EQ(ReadFile(target), "new");

  // A dangling link makes the file it names, as `>` does.
  const fs::path dangling = folder / "dangling.csv";
  fs::create_symlink("made.csv", dangling);
  ASSERT_EQ(ErrorMessageOf(WriteWhole(dangling, "made")), "");
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadFile(folder / "made.csv"), "made");
}

TEST_F(WholeFileTest, ADeviceIsWrittenDirectlyByAStreamAndRefusedByTheOthers) {
  // A character device like /dev/null (1, 3), made here, and one like /dev/full (1, 7).
  const fs::path null = folder / "null", full = folder / "full";
  // Making a device node needs a privilege that ordinary users lack, so the test is skipped there.
  // The || stops at the first failure, which leaves errno as the failing call set it.
  if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  // `error` is only the tail of the message, after "cannot write PATH: ". An empty one means that
  // the write must succeed.
  struct Case {
    fs::path target;
    bool streams;
    std::string error;
  } cases[] = {
      {null, true, ""},
      {null, false, "it is no regular file, and this format cannot stream to one"},
      {full, true, "No space left on device"},
      {full, false, "it is no regular file, and this format cannot stream to one"},
  };
  for (const Case& c : cases) {
    std::string error = ErrorMessageOf(WriteWhole(c.target, "bytes", c.streams));
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.target;
    } else {
      EXPECT_EQ(error, "cannot write " + c.target.string() + ": " + c.error);
    }
    EXPECT_TRUE(fs::is_character_file(c.target)) << c.target << " stays a device";
  }
  // No temporary file may stay beside a device. The comparison minds the order: null was made
  // first, yet full is expected first.
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"full", "null"}));
}

TEST_F(WholeFileTest, AFifoTakesTheBytesOfAStreamAndIsRefusedByTheOthers) {
  const fs::path fifo = folder / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // No reader exists yet, and opening a FIFO to write normally blocks until one does. The refusal
  // therefore has to come without such an open, or the test would hang here.
  EXPECT_EQ(ErrorMessageOf(WriteWhole(fifo, "x", false)),
            "cannot write " + fifo.string() +
                ": it is no regular file, and this format cannot stream to one");
  // Each end of a FIFO waits in open for the other, so the reader needs its own thread. Without
  // launch::async the read could be deferred until get(), which comes after the write and would
  // never be reached.
  std::future<std::string> reader = std::async(std::launch::async, [&] { return ReadFile(fifo); });
  EXPECT_EQ(ErrorMessageOf(WriteWhole(fifo, "through the fifo")), "");
  EXPECT_EQ(reader.get(), "through the fifo");
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(WholeFileTest, AFolderOrAMissingFolderIsRefusedBeforeAnythingIsMade) {
  const struct {
    fs::path target;
    std::string why;
  } cases[] = {
      {folder, "it is a folder"},
      {folder / "missing" / "x.csv", "No such file or directory"},
  };
  for (const auto& c : cases) {
    // Only Open is called, so both errors have to come before any byte is written.
    EXPECT_EQ(ErrorMessageOf(WholeFile::Open(c.target, true)),
              "cannot write " + c.target.string() + ": " + c.why);
  }
  EXPECT_TRUE(FolderNames(folder).empty());
}

TEST_F(WholeFileTest, AFullDiskLeavesTheEarlierFileAndNoHalfOne) {
  test::SmallDisk disk(folder, 16);
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  const fs::path keep = folder / "keep.sr";
  // Written after the small disk is set up, so that the earlier file lies on it too; its 20 bytes
  // fit.
  WriteFile(keep, "the earlier capture\n");
  // 65536 bytes, meant to outgrow the disk.
  const std::string big(64 * 1024, 'x');
  // The disk may turn out to be full in Write or only in Commit; WriteWhole passes on either
  // error, so the test does not depend on which.
  const std::string error = ErrorMessageOf(WriteWhole(keep, big));
  EXPECT_EQ(error, "cannot write " + keep.string() + ": No space left on device");
  EXPECT_EQ(ReadFile(keep), "the earlier capture\n");
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"keep.sr"});
}

}  // namespace
}  // namespace krv

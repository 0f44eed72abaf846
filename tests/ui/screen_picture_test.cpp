// Where the screenshot key puts its pictures, what it names them, and how Shift scales them.
#include "platform/backend/screen_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/gfx/image.h"
#include "tests/support/temp_root.h"

namespace {

// The search for the pictures folder depends on the environment and the working folder, which
// belong to the whole process. Each test therefore starts with the three variables unset and
// inside an empty temporary folder, and TearDown restores both.
class PicturesFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "HOME"}) {
      if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
      unsetenv(name);
    }
    here = std::filesystem::current_path();
    std::filesystem::current_path(root.path());
  }
  void TearDown() override {
    // The working folder is changed back first, because `root` is destroyed after TearDown and the
    // process should not be standing in it then.
    std::filesystem::current_path(here);
    // All three are unset before the saved ones return, so a variable that a test set but that did
    // not exist before is removed again.
    for (const char* name : {"XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "HOME"}) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
  }
  // The file has a comment and another folder's entry before `line`, so the reader must pick out
  // the right entry and not just take the first.
  void UserDirs(const std::filesystem::path& config, const std::string& line) {
    std::filesystem::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                             << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             << line << "\n";
  }

  krv::test::TempRoot root;
  std::filesystem::path here;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(PicturesFolderTest, TheEnvironmentThenUserDirsThenTheWorkingFolder) {
  std::filesystem::path home = root.path() / "home";
  std::filesystem::create_directories(home / "Bilder");
  setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(krv::PicturesFolder(), root.path()) << "nothing set up";

  // The value holds a literal $HOME, which the reader has to replace with the variable's value.
  UserDirs(home / ".config", "XDG_PICTURES_DIR=\"$HOME/Bilder\"");
  EXPECT_EQ(krv::PicturesFolder(), home / "Bilder") << "~/.config/user-dirs.dirs";

  std::filesystem::path config = root.path() / "config";
  std::filesystem::create_directories(root.path() / "shots");
  UserDirs(config, "XDG_PICTURES_DIR=\"" + (root.path() / "shots").string() + "\"");
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(krv::PicturesFolder(), root.path() / "shots") << "$XDG_CONFIG_HOME/user-dirs.dirs";

  setenv("XDG_PICTURES_DIR", (root.path() / "missing").c_str(), 1);
  EXPECT_EQ(krv::PicturesFolder(), root.path() / "shots") << "a folder that is not there";
  setenv("XDG_PICTURES_DIR", home.c_str(), 1);
  EXPECT_EQ(krv::PicturesFolder(), home);
}

TEST(ScreenPictureTest, ScaledCopiesUnderNamesThatNeverOverwrite) {
  krv::test::TempRoot root;
  krv::Surface screen(2, 3, krv::MakePixel(10, 20, 30));
  screen.set(1, 2, krv::MakePixel(255, 0, 0));
  std::vector<std::filesystem::path> paths;
  // The first and third saves use the same scale and may fall within the same second, so the time
  // in the name is not enough to keep them apart.
  for (int scale : {1, 3, 1}) {
    auto saved = krv::SaveScreenPicture(screen, scale, root.path(), "KRVMX10");
    ASSERT_EQ(krv::ErrorMessageOf(saved), "");
    paths.push_back(*saved);
    krv::ErrorOr<krv::Surface> image = krv::ReadPng(*saved);
    ASSERT_FALSE(image.IsError()) << krv::ErrorMessageOf(image);
    EXPECT_EQ(image->width(), 2 * scale);
    EXPECT_EQ(image->height(), 3 * scale);
    // At scale 3 the picture is 6 by 9. Pixel (5, 8) belongs to the red corner, while (2, 8) is
    // the last column of its left neighbour's block and must keep the background colour, so
    // scaling may not blend the edges.
    EXPECT_EQ(image->at(2 * scale - 1, 3 * scale - 1), krv::MakePixel(255, 0, 0));
    EXPECT_EQ(image->at(scale - 1, 3 * scale - 1), krv::MakePixel(10, 20, 30));
  }
  std::string name = paths[0].filename().string();
  EXPECT_TRUE(name.starts_with("KRVMX10-") && name.ends_with(".png")) << name;
  // Only the length is compared, since the digits depend on the current time.
  EXPECT_EQ(name.size(), std::string("KRVMX10-20261218-231501.png").size()) << name;
  EXPECT_NE(paths[0], paths[1]);
  EXPECT_NE(paths[1], paths[2]);
  EXPECT_NE(paths[0], paths[2]);
  // A missing folder gives an error and is not created.
  EXPECT_NE(
      krv::ErrorMessageOf(krv::SaveScreenPicture(screen, 1, root.path() / "missing", "KRVMX10")),
      "");
}

}  // namespace

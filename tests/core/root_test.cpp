/*
 * Checks that RootDirectory takes its path from KRV_ROOT and creates that directory, and otherwise
 * uses krv under XDG_STATE_HOME.
 */
#include "platform/core/root.h"

#include <gtest/gtest.h>

#include "tests/support/temp_root.h"

namespace krv {
namespace {

TEST(RootDirectory, FollowsKrvRootAndCreatesIt) {
  test::TempRoot temp;
  std::filesystem::path wanted = temp.path() / "nested" / "root";
  setenv("KRV_ROOT", wanted.c_str(), 1);
  EXPECT_EQ(RootDirectory(), wanted);
  EXPECT_TRUE(std::filesystem::is_directory(wanted));
}

TEST(RootDirectory, FallsBackToTheStateHome) {
  test::TempRoot temp;
  unsetenv("KRV_ROOT");
  setenv("XDG_STATE_HOME", temp.path().c_str(), 1);
  EXPECT_EQ(RootDirectory(), temp.path() / "krv");
  // The environment belongs to the whole process, so the variable is cleared for tests that run
  // later.
  unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace krv

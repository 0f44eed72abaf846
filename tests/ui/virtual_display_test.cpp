// The private X server's hold on the environment: what it sets, and that it puts back what was
// there, also when the server does not start.
#include "tests/ui/virtual_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/scoped_environment.h"

namespace {

// getenv gives null for a variable that is not set. Returning "(unset)" keeps std::string from
// being built from null and tells an unset variable from an empty one.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "(unset)";
}

TEST(VirtualDisplayTest, WhileItLivesDisplayNamesItAndLeaksAreNotReported) {
  // Known outer values, so the checks after the inner block can name what must come back, whatever
  // environment the test was started in.
  krv::test::ScopedEnvironment asan("ASAN_OPTIONS", "verbosity=0");
  krv::test::ScopedEnvironment display("DISPLAY", ":outer");
  {
    krv::test::VirtualDisplay server;
    ASSERT_FALSE(server.name().empty()) << server.why();
    EXPECT_EQ(Environment("DISPLAY"), server.name());
    // The option is appended after a colon, so what was in ASAN_OPTIONS before stays in it.
    EXPECT_EQ(Environment("ASAN_OPTIONS"), "verbosity=0:detect_leaks=0");
  }
  EXPECT_EQ(Environment("DISPLAY"), ":outer");
  EXPECT_EQ(Environment("ASAN_OPTIONS"), "verbosity=0");
}

TEST(VirtualDisplayTest, AServerThatCannotStartLeavesTheEnvironmentAsItWas) {
  krv::test::ScopedEnvironment asan("ASAN_OPTIONS", "verbosity=0");
  krv::test::ScopedEnvironment display("DISPLAY", ":outer");
  {
    // Not of the form WIDTHxHEIGHTxDEPTH, so no screen can be made from it.
    krv::test::VirtualDisplay server("no-such-screen");
    EXPECT_EQ(server.name(), "");
    EXPECT_NE(server.why(), "");
    EXPECT_EQ(Environment("DISPLAY"), ":outer");
    EXPECT_EQ(Environment("ASAN_OPTIONS"), "verbosity=0");
  }
  EXPECT_EQ(Environment("DISPLAY"), ":outer");
  EXPECT_EQ(Environment("ASAN_OPTIONS"), "verbosity=0");
}

}  // namespace

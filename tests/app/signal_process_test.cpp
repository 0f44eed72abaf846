// KRVMX10 as a process, ended by SIGTERM or SIGINT: it shuts down the normal way, so the idle
// time-outs it switched off come back and it exits 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/app/program_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

// Waits (a few seconds at most) until the idle time-outs read `expected`.
bool IdleTimeoutsBecome(const IdleTimeouts& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadIdleTimeouts() != expected) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(Krvmx10Process, EndsOnSigtermAndSigintThroughItsShutDown) {
  for (int signal : {SIGTERM, SIGINT}) {
    TempRoot root;
    WriteIdleTimeouts(kKnownIdleTimeouts);
    Child sim({KRVSIM_PATH, "--wire", "fast", "--verbose"});
    ASSERT_TRUE(sim.WaitForOutput("serving COM5:")) << sim.err();

    Child program({KRVMX10_PATH, "--headless"});
    ASSERT_TRUE(sim.WaitForError("<- RM1\\r")) << sim.err();
    ASSERT_TRUE(IdleTimeoutsBecome({0, 0, 0})) << "switched off while it runs";
    program.Signal(signal);
    EXPECT_EQ(program.Wait(), 0) << program.err();
    EXPECT_EQ(ReadIdleTimeouts(), kKnownIdleTimeouts) << signal;
  }
}

}  // namespace
}  // namespace krv::test

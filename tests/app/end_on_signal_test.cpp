// SIGTERM and SIGINT end KRVMX10 through its normal shut-down from whatever it is doing: the
// port is closed and the idle time-outs are given back. The program runs in lockstep with the
// test; the signal is real, raised in this process, and reaches the program the way it does
// in the installed one (end_on_signal.h).
#include "platform/backend/end_on_signal.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/ad/ad_resource.h"
#include "app/res/resource.h"
#include "platform/core/msgbox.h"
#include "platform/core/serial.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runtime.h"
#include "tests/app/program_fixture.h"

namespace krv::test {
namespace {

struct SignalCase {
  const char* name;
  int signal;
  // Brings the program into the state the signal finds it in; false when that failed.
  std::function<bool(ProgramDriver&, sim::InProcessAdapter&)> enter;
  bool runStopped;  // a run was on: "HL" went out
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndOnSignals : public ProgramTest, public testing::WithParamInterface<SignalCase> {};

// True once the signal's close request waits as input, within a few seconds.
bool CloseRequested() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ui::InputPending()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_P(EndOnSignals, ThroughTheNormalShutDown) {
  const SignalCase& c = GetParam();
  Plug(sim::Model::kMx10, "silent:CB2");  // a single reading brings up a time-out box
  Launch();
  FinishStartUp();
  // Boxes wait for a person, as in the window.
  SetMessageBoxPresenter(
      [](const MessageBoxRequest& request) { return ui::RunMessageBoxWindow(request, false); });
  ASSERT_TRUE(c.enter(*driver, *adapter));
  ASSERT_FALSE(driver->Finished());
  adapter->ClearReceived();

  EndOnSignal endOnSignal;
  ASSERT_EQ(raise(c.signal), 0);
  ASSERT_TRUE(CloseRequested());
  driver->RunUntilIdle();
  EXPECT_TRUE(driver->Finished());
  EXPECT_EQ(driver->ExitCode(), 0);
  EXPECT_EQ(ReadIdleTimeouts(), kKnownIdleTimeouts);
  HANDLE port =
      CreateFile(L"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(port, INVALID_HANDLE_VALUE) << "the program closed its port";
  CloseHandle(port);
  if (c.runStopped) {
    EXPECT_EQ(adapter->Commands(), std::vector<std::string>{"HL\r"});
  } else {
    EXPECT_EQ(adapter->Commands(), std::vector<std::string>{});
  }
}

bool OnAdPage(ProgramDriver& d) { return d.Tap(IDC_AD) && d.Control(IDC_AD_START_STOP); }

INSTANTIATE_TEST_SUITE_P(
    States, EndOnSignals,
    testing::Values(
        SignalCase{"main_form", SIGTERM,
                   [](ProgramDriver& d, sim::InProcessAdapter&) {
                     return d.Control(IDC_AD) != nullptr;
                   },
                   false},
        SignalCase{"page_modal_loop", SIGINT,
                   [](ProgramDriver& d, sim::InProcessAdapter&) { return OnAdPage(d); }, false},
        SignalCase{"open_list", SIGTERM,
                   [](ProgramDriver& d, sim::InProcessAdapter&) {
                     if (!OnAdPage(d) || !d.Tap(IDC_AD_SETTINGS) || !d.Tap(IDC_ADSET_TRIGGER))
                       return false;
                     return SendMessage(d.Control(IDC_ADSET_TRIGGER), CB_GETDROPPEDSTATE, 0, 0) !=
                            0;
                   },
                   false},
        SignalCase{"message_box", SIGTERM,
                   [](ProgramDriver& d, sim::InProcessAdapter&) {
                     // The single reading times out; its box waits over the page.
                     if (!OnAdPage(d) || !d.Tap(IDC_AD_SINGLE_SAMPLE)) return false;
                     return d.ActiveWindow() && !d.Control(IDC_AD_START_STOP);
                   },
                   false},
        SignalCase{"run_waiting", SIGINT,
                   [](ProgramDriver& d, sim::InProcessAdapter& a) {
                     // No notice ever comes: the run waits, draining the queue each second.
                     if (!OnAdPage(d) || !a.AddFault("silent:notice")) return false;
                     if (!d.Tap(IDC_AD_START_STOP)) return false;
                     const std::vector<std::string> sent = a.Commands();
                     return !sent.empty() && sent.back() == "TG\r";
                   },
                   true}),
    [](const testing::TestParamInfo<SignalCase>& p) { return p.param.name; });

}  // namespace
}  // namespace krv::test

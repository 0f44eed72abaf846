// The adapter client against the simulated adapter in this process, on the virtual clock:
// the failures it gives back instead of boxes, and a capture's record. (The Python module's
// tests cover the rest through it; these run under the sanitizers as they are.)
#include "client/adapter_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/interrupt.h"
#include "client/report_catcher.h"
#include "platform/core/clock.h"
#include "platform/core/msgbox.h"
#include "platform/core/cause.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/temp_root.h"

namespace krv::client {
namespace {

using Kind = Failure::Kind;

// Members are destroyed in reverse order, so the adapter goes first, while the virtual clock is
// still installed, and the clock goes before the temporary root. The client that Open() returns is
// a local of the test body and is gone before any of them.
class Client : public testing::Test {
 protected:
  // The simulated adapter has to exist before the client opens, and both must name the same port,
  // here 4. It stays in a member so that the test can script it and read its commands afterwards.
  // A failed opening is recorded without ending the test and gives back null, hence the
  // ASSERT_TRUE(client) in the callers.
  std::unique_ptr<AdapterClient> Open(sim::Model model = sim::Model::kMx10) {
    adapter = std::make_unique<sim::InProcessAdapter>(
        sim::InProcessOptions{.model = model, .port = 4, .pacing = sim::Pacing::kInstant});
    auto opened = AdapterClient::Open({.port = 4, .device = {}});
    EXPECT_TRUE(opened) << (opened ? "" : opened.failure().cause);
    return opened ? std::move(*opened) : nullptr;
  }

  test::TempRoot root;
  // Sleeping on this clock moves it forward at once, so time-outs measured on it cost no real
  // waiting.
  ScopedVirtualClock clock{1000};
  std::unique_ptr<sim::InProcessAdapter> adapter;
};

// One box text as input, with the kind and command that must be read out of it. The command is
// empty where the text names none.
struct BoxCase {
  std::string box;
  Kind kind;
  std::string command;
};

class Boxes : public testing::TestWithParam<BoxCase> {};

// The catcher must be alive before MessageBox is called, since it takes the box in place of a
// display. No cause is reported here, yet the cause may not be empty: it is then made from the box
// itself.
TEST_P(Boxes, AreToldByTheirTextAndCommand) {
  ReportCatcher reports;
  MessageBox(nullptr, GetParam().box.c_str(), "KRVMX10", MB_OK);
  ASSERT_TRUE(reports.Caught());
  const Failure told = reports.Told();
  EXPECT_EQ(told.kind, GetParam().kind);
  EXPECT_EQ(told.command, GetParam().command);
  EXPECT_EQ(told.box, GetParam().box);
  EXPECT_FALSE(told.cause.empty());
}

// The kind follows from the wording and the command from its place in the text: after the colon in
// the first three, for example TSn, but straight after the full stop for the send failure, HL. The
// spaces inside the texts, full-width ones included, are part of what is matched here.
INSTANTIATE_TEST_SUITE_P(
    Link, Boxes,
    testing::Values(
        BoxCase{"通信コマンド　タイムアウトエラー！\r\nコマンド名： TSn コマンド", Kind::kTimeout, "TSn"},
        BoxCase{"通信コマンド　応答エラー！\r\nコマンド名： BB1 コマンド", Kind::kResponse, "BB1"},
        BoxCase{"通信コマンド　回線切断エラー！\r\nコマンド名： QP0 コマンド", Kind::kLineClosed,
                "QP0"},
        BoxCase{"コマンドの出力に失敗しました。HL", Kind::kSendFailed, "HL"},
        BoxCase{"ポートのオープンに失敗しました。\r\nアプリケーションを終了します。",
                Kind::kNoAdapter, ""}));

// With two catchers nested, both the cause and the box must go to the inner one. The cause is
// reported before the box it belongs to.
TEST(Reports, ACauseLineIsKeptBesideTheBoxByTheInnermostCatcher) {
  ReportCatcher outer;
  {
    ReportCatcher inner;
    ReportCause("the adapter on COM4: does not answer");
    MessageBox(nullptr, "通信コマンド　タイムアウトエラー！\r\nコマンド名： QU コマンド", "", MB_OK);
    EXPECT_EQ(inner.Told().cause, "the adapter on COM4: does not answer");
  }
  EXPECT_FALSE(outer.Caught());  // the inner catcher had them
}

// The fault is added after Open(), so the opening exchange runs without it. ReadInputs() then
// waits in vain for the answer to CB2, and the text that would have been a box arrives in the
// failure's box field.
TEST_F(Client, ASilentAdapterIsATimeoutValueAndNoBoxIsShown) {
  auto client = Open();
  ASSERT_TRUE(client);
  ASSERT_TRUE(adapter->AddFault(std::string_view("silent:CB2")));
  auto read = client->ReadInputs();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure().kind, Kind::kTimeout);
  EXPECT_EQ(read.failure().command, "CB2");
  EXPECT_EQ(read.failure().box, "通信コマンド　タイムアウトエラー！\r\nコマンド名： CB2 コマンド");
}

// The checks read the record and not the settings, so they show that the settings were carried
// over: the period digits {5, 1} come back as "51 ms". The level may differ from 1.0 V by 1 mV.
TEST_F(Client, ACaptureGivesItsRecordWithTheSettingsTaken) {
  auto client = Open();
  ASSERT_TRUE(client);
  adapter->SetSignal(0, sim::Signal::Constant(1.0));
  CaptureSettings settings;
  settings.samples = 2048;
  settings.period = {5, 1};  // 51 ms
  auto record = client->Capture(settings);
  ASSERT_TRUE(record) << record.failure().cause;
  EXPECT_EQ(record->volts.size(), 2048u);
  EXPECT_NEAR(record->volts.front(), 1.0, 1e-3);
  EXPECT_EQ(capture::PeriodText(*record), "51 ms");
  EXPECT_EQ(record->model, "KRV-MX10");
}

// Interrupts a capture that is already waiting for its trigger. The result must be a failure
// value, with HL as the last command sent, and the interrupt must be used up so that the next
// transfer works.
TEST_F(Client, AnInterruptStopsTheRunAndIsAValue) {
  auto client = Open();
  ASSERT_TRUE(client);
  adapter->TriggerAfter(std::nullopt);  // the run waits for an edge that never comes
  // The second thread holds back until TE is the last command received. An interrupt sent earlier
  // could be met before the run had started, which is a different case from stopping a run.
  std::thread interrupter([this] {
    while (adapter->Commands().empty() || adapter->Commands().back() != "TE\r") {
      std::this_thread::yield();
    }
    Interrupt();
  });
  CaptureSettings settings;
  settings.trigger = 1;
  // So long a limit that the time-out cannot end the run before the interrupt does.
  settings.timeoutSeconds = 1e9;
  auto record = client->Capture(settings);
  // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  interrupter.join();
  ASSERT_FALSE(record);
  EXPECT_EQ(record.failure().kind, Kind::kInterrupted);
  EXPECT_EQ(adapter->Commands().back(), "HL\r");
  EXPECT_TRUE(client->ReadInputs());  // transfers run again
}

// An interrupt raised between calls is remembered until a call meets it. That one call fails as
// interrupted and clears it, so the second read succeeds.
TEST_F(Client, AnInterruptNoCallSawFailsTheNextCallAsInterruptedNotRefused) {
  auto client = Open();
  ASSERT_TRUE(client);
  Interrupt();
  auto read = client->ReadInputs();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.failure().kind, Kind::kInterrupted);
  EXPECT_TRUE(client->ReadInputs());
}

TEST_F(Client, WhatTheModelLacksIsRefusedWithoutSending) {
  auto client = Open(sim::Model::kAi10);
  ASSERT_TRUE(client);
  // Drops what Open() sent, so the empty list at the end speaks for WriteDa() alone.
  adapter->ClearReceived();
  auto written = client->WriteDa(0, 1.0);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().kind, Kind::kRefused);
  EXPECT_EQ(written.failure().cause, "the KRV-AI10 has no D/A outputs");
  EXPECT_TRUE(adapter->Commands().empty());
}

// The callback holds a reference to `steps`, which therefore has to live through the capture.
TEST_F(Client, ACaptureTellsItsStepsInOrder) {
  auto client = Open();
  ASSERT_TRUE(client);
  std::vector<CapturePhase> steps;
  CaptureSettings settings;
  settings.onPhase = [&steps](CapturePhase step) { steps.push_back(step); };
  ASSERT_TRUE(client->Capture(settings));
  EXPECT_EQ(steps, (std::vector<CapturePhase>{CapturePhase::kStarting, CapturePhase::kFilling,
                                              CapturePhase::kComplete, CapturePhase::kReading}));
}

// Default settings ask for 1024 samples and the fault lets 100 through. The capture fails, but the
// failure carries those 100 in `partial`; checking the last one shows that the cut did not spoil
// it.
TEST_F(Client, AShortBlockFailsWithTheSamplesThatArrived) {
  auto client = Open();
  ASSERT_TRUE(client);
  adapter->SetSignal(0, sim::Signal::Constant(1.0));
  ASSERT_TRUE(adapter->AddFault(std::string_view("truncate,samples=100")));
  auto record = client->Capture(CaptureSettings{});
  ASSERT_FALSE(record);
  EXPECT_EQ(record.failure().cause, "100 of 1024 samples arrived");
  ASSERT_TRUE(record.failure().partial);
  EXPECT_EQ(record.failure().partial->volts.size(), 100u);
  EXPECT_NEAR(record.failure().partial->volts.back(), 1.0, 1e-3);
}

// The last cause reported before the box becomes the cause, and the one before it moves to the
// notices. With no report at all, the cause is built from the box and causeFromBox says so.
TEST(Reports, ACauseMadeFromTheBoxIsMarkedAndEarlierCausesAreKeptAsNotices) {
  const char* box = "通信コマンド　タイムアウトエラー！\r\nコマンド名： QU コマンド";
  {
    ReportCatcher reports;
    MessageBox(nullptr, box, "", MB_OK);
    EXPECT_TRUE(reports.Told().causeFromBox);
    EXPECT_TRUE(reports.Told().notices.empty());
  }
  ReportCatcher reports;
  ReportCause("the line's notice");
  ReportCause("the adapter on COM4: does not answer");
  MessageBox(nullptr, box, "", MB_OK);
  const Failure told = reports.Told();
  EXPECT_FALSE(told.causeFromBox);
  EXPECT_EQ(told.cause, "the adapter on COM4: does not answer");
  EXPECT_EQ(told.notices, std::vector<std::string>{"the line's notice"});
}

// The new answer must equal the identification the client already holds.
TEST_F(Client, IdentifyAsksTheAdapterAgain) {
  auto client = Open();
  ASSERT_TRUE(client);
  auto identification = client->Identify();
  ASSERT_TRUE(identification) << identification.failure().cause;
  EXPECT_EQ(*identification, client->identification());
  EXPECT_NE(identification->find("KRV-MX10"), std::string::npos) << *identification;
}

}  // namespace
}  // namespace krv::client

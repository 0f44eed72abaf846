// krvsim and krvctl as two processes on a real pseudo-terminal (real time, bounded waits).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

TEST(KrvctlWithKrvsim, CapturesABlockOverAPseudoTerminal) {
  TempRoot root;
  Child sim({KRVSIM_PATH, "--wire", "fast", "--model", "KRV-AI10", "--port", "6", "--signal1",
             "const:1.0"});
  ASSERT_TRUE(sim.WaitForOutput("serving COM6:")) << sim.err();

  Child info({KRVCTL_PATH, "info"});
  EXPECT_EQ(info.Wait(), 0) << info.err();
  EXPECT_EQ(info.out(), "port 6\nmodel KRV-AI10\n");

  std::filesystem::path csv = root.path() / "capture.csv";
  Child capture(
      {KRVCTL_PATH, "capture", "--channel", "1", "--samples", "4096", "--csv", csv.string()});
  EXPECT_EQ(capture.Wait(), 0) << capture.err();
  EXPECT_NE(capture.err().find("read 4096 samples of channel 1"), std::string::npos)
      << capture.err();
  std::string rows = ReadFile(csv);
  EXPECT_NE(rows.find("\nindex,time_s,volts\n0,0.000000000,1.000001\n1,0.000001020,1.000001\n"),
            std::string::npos)
      << rows.substr(0, 400);
  EXPECT_TRUE(rows.ends_with("\n4095,0.004176900,1.000001\n"));

  sim.Signal(SIGTERM);
  EXPECT_EQ(sim.Wait(), 0);
  Child gone({KRVCTL_PATH, "info"});
  EXPECT_EQ(gone.Wait(), 1);
  EXPECT_NE(gone.err().find("message box: "), std::string::npos);
}

// A line that closes mid-run ends the capture at once with one message: no 10-second wait
// for the completion, no "HL" written to a dead line, no line-status boxes.
TEST(KrvctlWithKrvsim, AHangUpEndsTheCaptureAtOnceWithOneMessage) {
  TempRoot root;
  Child sim({KRVSIM_PATH, "--wire", "fast", "--fault", "hangup"});
  ASSERT_TRUE(sim.WaitForOutput("serving COM5:")) << sim.err();
  Child capture({KRVCTL_PATH, "capture"});
  EXPECT_EQ(capture.Wait(5000), 1) << capture.err();
  const std::string& err = capture.err();
  const std::string box = "message box: 通信コマンド\u3000回線切断エラー！\r\nコマンド名： TG コマンド";
  EXPECT_NE(err.find(box), std::string::npos) << err;
  EXPECT_EQ(err.find("message box: ", err.find(box) + 1), std::string::npos) << err;
  EXPECT_EQ(err.find("no completion"), std::string::npos) << err;
}

TEST(KrvctlWithKrvsim, AShortBlockFailsAndKeepsTheEarlierFile) {
  TempRoot root;
  Child sim({KRVSIM_PATH, "--wire", "fast", "--fault", "truncate", "--signal0", "const:1.0"});
  ASSERT_TRUE(sim.WaitForOutput("serving COM5:")) << sim.err();
  std::filesystem::path csv = root.path() / "out" / "short.csv";
  std::filesystem::create_directory(csv.parent_path());
  { std::ofstream(csv) << "an earlier capture\n"; }
  Child capture({KRVCTL_PATH, "capture", "--csv", csv.string()});
  EXPECT_EQ(capture.Wait(), 1) << capture.err();
  EXPECT_NE(capture.err().find("krvctl: 512 of 1024 samples arrived; no file written"),
            std::string::npos)
      << capture.err();
  EXPECT_EQ(ReadFile(csv), "an earlier capture\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(csv.parent_path()),
                          std::filesystem::directory_iterator()),
            1);

  // On stdout the rows go out as far as they came.
  Child toStdout({KRVCTL_PATH, "capture"});
  EXPECT_EQ(toStdout.Wait(), 1) << toStdout.err();
  const std::string& rows = toStdout.out();
  EXPECT_NE(rows.find("\n511,"), std::string::npos) << rows.substr(rows.size() - 40);
  EXPECT_EQ(rows.find("\n512,"), std::string::npos) << rows.substr(rows.size() - 40);
  EXPECT_TRUE(rows.ends_with(",1.000001\n")) << rows.substr(rows.size() - 40);
}

// SIGINT or SIGTERM end krvctl promptly, while it waits for a trigger and in the middle of a
// block the adapter drips a byte at a time, and the run is stopped with "HL" first.
TEST(KrvctlWithKrvsim, ASignalStopsTheRunAndEndsKrvctlPromptly) {
  struct Case {
    int signal;
    std::vector<std::string> sim;
    std::vector<std::string> capture;
    std::string waitFor;  // on krvctl's stderr before the signal
  } cases[] = {
      {SIGINT,
       {"--trigger-after", "off"},
       {"capture", "--trigger", "ext-rising"},
       "armed: waiting for the trigger"},
      {SIGTERM,
       {"--fault", "chunks:BB0,size=1,gap=500"},
       {"capture", "--samples", "16384"},
       "complete"},
  };
  for (const Case& c : cases) {
    TempRoot root;
    std::vector<std::string> simArgs = {KRVSIM_PATH, "--wire", "fast", "--verbose"};
    simArgs.insert(simArgs.end(), c.sim.begin(), c.sim.end());
    Child sim(simArgs);
    ASSERT_TRUE(sim.WaitForOutput("serving COM5:")) << sim.err();
    std::vector<std::string> args = {KRVCTL_PATH};
    args.insert(args.end(), c.capture.begin(), c.capture.end());
    Child capture(args);
    ASSERT_TRUE(capture.WaitForError(c.waitFor)) << capture.err();
    capture.Signal(c.signal);
    // Well before the block's own time limit (7.7 s for 16384 samples).
    EXPECT_EQ(capture.Wait(4000), 128 + c.signal) << capture.err();
    EXPECT_NE(capture.err().find("krvctl: interrupted; the run is stopped"), std::string::npos)
        << capture.err();
    EXPECT_TRUE(sim.WaitForError("<- HL\\r")) << sim.err();
  }
}

}  // namespace
}  // namespace krv::test

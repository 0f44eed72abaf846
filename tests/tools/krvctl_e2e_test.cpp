// krvsim and krvctl as two processes on a real pseudo-terminal (real time, bounded waits).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/sim/child.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  std::string rows = Slurp(csv);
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

}  // namespace
}  // namespace krv::test

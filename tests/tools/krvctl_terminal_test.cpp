// krvctl capture on a terminal: the progress line on a pseudo-terminal's stderr (and none on a
// pipe or with --quiet), and Ctrl-C in each phase of a run ending it with "HL" sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

// A program with a pseudo-terminal as its controlling terminal and all three streams.
class TerminalChild {
 public:
  explicit TerminalChild(const std::vector<std::string>& argv) {
    winsize size{24, 120, 0, 0};
    m_pid = forkpty(&m_master, nullptr, nullptr, &size);
    if (m_pid == 0) {
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    fcntl(m_master, F_SETFL, O_NONBLOCK);
  }
  ~TerminalChild() {
    if (!m_exit) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    close(m_master);
  }
  // Reads until `text` has appeared (true) or `timeoutMs` ran out.
  bool WaitFor(const std::string& text, int timeoutMs = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_text.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      until - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || !Pump(static_cast<int>(left))) return m_text.find(text) != std::string::npos;
    }
    return true;
  }
  // The terminal's interrupt character, as a person presses Ctrl-C.
  void CtrlC() { [[maybe_unused]] ssize_t n = write(m_master, "\x03", 1); }
  std::optional<int> Wait(int timeoutMs = 15000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_exit && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      Pump(20);
    }
    while (Pump(0)) {
    }
    return m_exit;
  }
  const std::string& text() const { return m_text; }

 private:
  bool Pump(int timeoutMs) {
    pollfd p{m_master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(m_master, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_text.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t m_pid = -1;
  int m_master = -1;
  std::string m_text;
  std::optional<int> m_exit;
};

class Terminal : public testing::Test {
 protected:
  void StartSimulator(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {KRVSIM_PATH, "--verbose"};
    args.insert(args.end(), more.begin(), more.end());
    m_sim = std::make_unique<Child>(args);
    ASSERT_TRUE(m_sim->WaitForOutput("serving COM5:")) << m_sim->err();
  }
  std::vector<std::string> Capture(std::vector<std::string> more) const {
    std::vector<std::string> args = {KRVCTL_PATH, "capture", "--csv",
                                     (m_root.path() / "run.csv").string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  TempRoot m_root;
  std::unique_ptr<Child> m_sim;
};

TEST_F(Terminal, ProgressShowsOnATerminalInPlaceAndNotOnAPipeOrWhenQuiet) {
  StartSimulator();
  TerminalChild shown(Capture({"--samples", "16384"}));  // 2.8 s on the line
  ASSERT_TRUE(shown.WaitFor("complete")) << shown.text();
  EXPECT_TRUE(shown.WaitFor(" of 16384 samples, ")) << shown.text();
  EXPECT_EQ(shown.Wait(), 0) << shown.text();
  EXPECT_NE(shown.text().find("\r\x1b[Kreceived "), std::string::npos) << "redrawn in place";
  EXPECT_NE(shown.text().find(" samples/s, "), std::string::npos);
  EXPECT_NE(shown.text().find(" s left"), std::string::npos);
  EXPECT_NE(shown.text().find("read 16384 samples of channel 0"), std::string::npos);

  TerminalChild quiet(Capture({"--samples", "4096", "--quiet"}));
  EXPECT_EQ(quiet.Wait(), 0) << quiet.text();
  EXPECT_NE(quiet.text().find("read 4096 samples"), std::string::npos) << quiet.text();
  EXPECT_EQ(quiet.text().find("\x1b[K"), std::string::npos) << quiet.text();

  Child piped(Capture({"--samples", "4096"}));
  EXPECT_EQ(piped.Wait(), 0) << piped.err();
  EXPECT_NE(piped.err().find("read 4096 samples"), std::string::npos) << piped.err();
  EXPECT_EQ(piped.err().find("\x1b[K"), std::string::npos);
  EXPECT_EQ(piped.err().find("samples/s"), std::string::npos);
}

// Whether every `line` in `text` begins a row of the terminal: printed after the progress line
// was taken away, not glued to its end. The terminal's own echo of Ctrl-C ("^C") may come
// first where no progress line was drawn yet.
bool BeginsRows(const std::string& text, const std::string& line) {
  bool found = false;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
    found = true;
    std::string before = text.substr(0, at);
    if (before.ends_with("^C")) before.resize(before.size() - 2);
    if (!before.empty() && !before.ends_with("\n") && !before.ends_with("\r\x1b[K")) return false;
  }
  return found;
}

TEST_F(Terminal, AFailureDuringTheRunTakesTheProgressLineAwayFirst) {
  StartSimulator({"--trigger-after", "off"});
  TerminalChild run(Capture({"--trigger", "ext-rising", "--timeout", "0.6"}));
  EXPECT_EQ(run.Wait(), 1) << run.text();
  EXPECT_NE(run.text().find("\r\x1b[Karmed: "), std::string::npos) << "the line was drawn";
  EXPECT_TRUE(BeginsRows(run.text(), "krvctl: no completion within 0.6 s")) << run.text();
}

struct Phase {
  const char* name;
  std::vector<std::string> simulator;
  std::vector<std::string> capture;
  const char* waitFor;  // what shows the phase has begun
};

// Names the case in test listings (CTest's too) rather than its bytes.
void PrintTo(const Phase& phase, std::ostream* out) { *out << phase.name; }

class CtrlC : public Terminal, public testing::WithParamInterface<Phase> {};

TEST_P(CtrlC, EndsTheRunWithHlAndTheInterruptStatus) {
  const Phase& phase = GetParam();
  StartSimulator(phase.simulator);
  TerminalChild run(Capture(phase.capture));
  ASSERT_TRUE(run.WaitFor(phase.waitFor)) << run.text();
  run.CtrlC();
  EXPECT_EQ(run.Wait(), 130) << run.text();
  EXPECT_TRUE(BeginsRows(run.text(), "krvctl: interrupted")) << run.text();
  EXPECT_EQ(run.text().find("message box:"), std::string::npos) << "a stop is no error";
  EXPECT_TRUE(m_sim->WaitForError("<- HL\\r")) << m_sim->err();
}

INSTANTIATE_TEST_SUITE_P(
    Phases, CtrlC,
    testing::Values(
        Phase{"armed", {"--trigger-after", "off"}, {"--trigger", "ext-rising"}, "armed: waiting"},
        // 16384 samples every 510 us: 8.4 s of filling.
        Phase{"filling", {}, {"--samples", "16384", "--period", "510"}, "filling: "},
        Phase{"reading", {}, {"--samples", "16384"}, "received "}),
    [](const testing::TestParamInfo<Phase>& p) { return p.param.name; });

}  // namespace
}  // namespace krv::test

// The exit status convention of the command-line programs, run as scripts run them: 0 success,
// 1 failure, 2 a command line that makes no sense, and each --help says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

// One command line and what must come of it. Both tables below use it but read `message`
// differently: the first looks for it anywhere on stderr, the second takes it as the whole first
// line.
struct Case {
  std::vector<std::string> argv;
  int status;
  std::string message;  // on stderr
};

TEST(ExitStatus, UsageErrorsExitTwoAndFailuresOne) {
  // One fresh root serves the whole table. The two rows that end with 1 depend on it: `info` must
  // find no adapter there and `query` no key `HKLM\Nowhere`.
  TempRoot root;
  // Rows with 2 are turned down for the command line itself, rows with 1 are well formed and fail
  // when carried out. A value out of range counts as usage: `da 0 3` parses as a number, but 3
  // lies above 2.43.
  const Case cases[] = {
      {{KRVCTL_PATH}, 2, "krvctl: a command is required: info, read, capture"},
      {{KRVCTL_PATH, "fly"}, 2, ""},
      {{KRVCTL_PATH, "da", "0"}, 2, "VOLTS is required"},
      {{KRVCTL_PATH, "capture", "--samples", "many"}, 2, "--samples"},
      {{KRVCTL_PATH, "capture", "--timeout", "-5"}, 2, "--timeout takes a number of seconds"},
      {{KRVCTL_PATH, "da", "0", "3"}, 2, "krvctl: the output lies in 0 to 2.43 V"},
      {{KRVCTL_PATH, "info"}, 1, "message box: "},  // no adapter in this KRV_ROOT
      {{KRVSIM_PATH, "--port", "0"}, 2, "--port"},
      {{KRVSIM_PATH, "--bogus"}, 2, "--bogus"},
      {{KRVSIM_PATH, "--model", "KRV-XX99"}, 2, "krvsim: unknown model 'KRV-XX99'"},
      {{KRVSIM_PATH, "--fault", "nonsense"}, 2, "krvsim: bad FAULT 'nonsense'"},
      {{KRVREG_PATH}, 2, "krvreg: a command is required: add, query, list, delete"},
      {{KRVREG_PATH, "query"}, 2, "KEY is required"},
      {{KRVREG_PATH, "query", "HKLM\\Nowhere"}, 1, "krvreg: no such key"},
  };
  for (const Case& c : cases) {
    std::string command;
    // Joined for the failure text only; the program gets `argv` as separate strings, so blanks
    // need no quoting.
    for (const std::string& a : c.argv) command += (command.empty() ? "" : " ") + a;
    Child child(c.argv);
    // Wait comes first, so that stderr is compared once the program has ended.
    EXPECT_EQ(child.Wait(), c.status) << command << "\n" << child.err();
    EXPECT_NE(child.err().find(c.message), std::string::npos) << command << "\n" << child.err();
  }
}

// A mistyped command line is refused with exit status 2 and exactly one line that names the
// mistake, then where to read more: nothing of the parser's own wording.
TEST(ExitStatus, AUsageErrorNamesTheMistake) {
  TempRoot root;
  // `--bogus=3` must be reported without its value. A stray word after a complete krvctl command
  // is taken for a further command (`raed`), while krvreg and krvsim call theirs an unexpected
  // argument.
  const Case cases[] = {
      {{KRVCTL_PATH, "bogus"}, 2, "krvctl: unknown command 'bogus'"},
      {{KRVCTL_PATH, "--bogus"}, 2, "krvctl: unknown option '--bogus'"},
      {{KRVCTL_PATH, "--bogus=3", "info"}, 2, "krvctl: unknown option '--bogus'"},
      {{KRVCTL_PATH, "capture", "--bogus"}, 2, "krvctl: unknown option '--bogus'"},
      {{KRVCTL_PATH, "info", "bogus"}, 2, "krvctl: unknown command 'bogus'"},
      {{KRVCTL_PATH, "da", "0", "1.2", "raed"}, 2, "krvctl: unknown command 'raed'"},
      {{KRVCTL_PATH, "gpio"}, 2, "krvctl: a gpio command is required: mode, set, get, voltage"},
      {{KRVCTL_PATH, "gpio", "bogus"}, 2, "krvctl: unknown gpio command 'bogus'"},
      {{KRVCTL_PATH, "da", "0"}, 2, "krvctl: VOLTS is required"},
      {{KRVREG_PATH, "bogus"}, 2, "krvreg: unknown command 'bogus'"},
      {{KRVREG_PATH, "--bogus"}, 2, "krvreg: unknown option '--bogus'"},
      {{KRVREG_PATH, "add", "--bogus", "HKLM\\A"}, 2, "krvreg: unknown option '--bogus'"},
      {{KRVREG_PATH, "list", "HKLM", "more"}, 2, "krvreg: unexpected argument 'more'"},
      {{KRVSIM_PATH, "--bogus"}, 2, "krvsim: unknown option '--bogus'"},
      {{KRVSIM_PATH, "extra"}, 2, "krvsim: unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& a : c.argv) command += (command.empty() ? "" : " ") + a;
    // The name up to the first colon, "krvctl" from "krvctl: VOLTS is required"; each message must
    // therefore begin with its program's name. `argv[0]` would give the path instead.
    const std::string program = c.message.substr(0, c.message.find(':'));
    Child child(c.argv);
    EXPECT_EQ(child.Wait(), c.status) << command << "\n" << child.err();
    // Compared whole, so any additional line fails: "krvreg: unknown command 'bogus'", then "Try
    // 'krvreg --help' for more information."
    EXPECT_EQ(child.err(), c.message + "\nTry '" + program + " --help' for more information.\n")
        << command;
    EXPECT_EQ(child.out(), "") << command;
  }
}

TEST(ExitStatus, EachHelpDocumentsIt) {
  // The sentence is looked for on stdout and must be worded alike in all three programs.
  for (const char* program : {KRVCTL_PATH, KRVSIM_PATH, KRVREG_PATH}) {
    Child help({program, "--help"});
    EXPECT_EQ(help.Wait(), 0) << program;
    EXPECT_NE(help.out().find("Exit status: 0 success, 1 failure, 2 usage error"),
              std::string::npos)
        << program << "\n"
        << help.out();
  }
}

}  // namespace
}  // namespace krv::test

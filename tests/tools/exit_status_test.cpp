// The exit status convention of the command-line programs, run as scripts run them: 0 success,
// 1 failure, 2 a command line that makes no sense, and each --help says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sim/child.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

// One command line with the exit status it must end in and a piece of text its stderr must
// contain. The text is matched anywhere, so usage lines around it do not matter.
struct Case {
  std::vector<std::string> argv;
  int status;
  std::string message;  // on stderr
};

TEST(ExitStatus, UsageErrorsExitTwoAndFailuresOne) {
  TempRoot root;
  // The rows draw the line between 2 and 1: a value outside the allowed range, as in `da 0 3`,
  // counts as a bad command line, while a well-formed `info` or `query` that finds nothing is a
  // failure.
  const Case cases[] = {
      {{KRVCTL_PATH}, 2, "A subcommand is required"},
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
      {{KRVREG_PATH}, 2, "A subcommand is required"},
      {{KRVREG_PATH, "query"}, 2, "KEY is required"},
      {{KRVREG_PATH, "query", "HKLM\\Nowhere"}, 1, "krvreg: no such key"},
  };
  for (const Case& c : cases) {
    std::string command;
    // Joined with single spaces only to name the failing row; the child gets the argument vector
    // itself, so no shell quoting is involved.
    for (const std::string& a : c.argv) command += (command.empty() ? "" : " ") + a;
    Child child(c.argv);
    // Wait comes before the search in stderr, so the text is looked for once the program has ended
    // and not while it may still be writing.
    EXPECT_EQ(child.Wait(), c.status) << command << "\n" << child.err();
    EXPECT_NE(child.err().find(c.message), std::string::npos) << command << "\n" << child.err();
  }
}

// Help is looked for on stdout with status 0, unlike the usage errors above, which speak on
// stderr.
TEST(ExitStatus, EachHelpDocumentsIt) {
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

// krvsim's command line, parsed without serving: what each option turns into, and what is refused.
#include "sim/krvsim_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krv::sim {
namespace {

// Feeds argument lists to krvsim's parser in-process and checks the outcome, which is an error
// with a message, a set of options to serve with, or text to print and no options. Parse adds the
// program name and builds an argv of pointers into its own copy of the strings, so the list must
// not change once the pointers are taken. Tests therefore check for an error first, then for
// options, and only then look at single values.
ErrorOr<KrvsimCommandLine> Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "krvsim");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseKrvsimCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(KrvsimCommandLine, WithoutOptionsServesAKrvMx10OnCom5PacedLikeTheLine) {
  ErrorOr<KrvsimCommandLine> parsed = Parse({});
  ASSERT_TRUE(parsed) << ErrorMessageOf(parsed);
  const KrvsimCommandLine& command = *parsed;
  ASSERT_TRUE(command.options);
  EXPECT_EQ(command.options->model, Model::kMx10);
  EXPECT_EQ(command.options->port, 5);
  EXPECT_EQ(command.options->pacing, Pacing::kWire);
  // Signals are compared by their descriptions, with a freshly built engine as the reference, so
  // the expected defaults are not repeated here.
  EXPECT_EQ(command.options->signals[0].Describe(), Engine(Model::kMx10).signal(0).Describe());
  EXPECT_EQ(command.options->portA.Describe(), Engine(Model::kMx10).portAVoltage().Describe());
  EXPECT_EQ(command.options->triggerAfter, 1000);
  EXPECT_TRUE(command.options->faults.empty());
  EXPECT_FALSE(command.options->verbose);
  EXPECT_EQ(command.out, "");
}

TEST(KrvsimCommandLine, EachOptionBecomesItsValue) {
  ErrorOr<KrvsimCommandLine> command = Parse(
      {"--model",   "KRV-AO10", "--port",          "7",       "--wire",     "fast",  "--signal1",
       "const:1.5", "--fault",  "short:QU",        "--fault", "silent:RM1", "--pin", "b=0",
       "--loop",    "D=C",      "--trigger-after", "off",     "--seed",     "9",     "--verbose"});
  ASSERT_TRUE(command) << ErrorMessageOf(command);
  ASSERT_TRUE(command->options);
  const KrvsimOptions& o = *command->options;
  EXPECT_EQ(o.model, Model::kAo10);
  EXPECT_EQ(o.port, 7);
  EXPECT_EQ(o.pacing, Pacing::kInstant);
  EXPECT_EQ(o.signals[1].Describe(), Signal::Constant(1.5).Describe());
  // Stops the test on a wrong count, because the lines below index into the list. Repeated --fault
  // options add up in the order given.
  ASSERT_EQ(o.faults.size(), 2u);
  EXPECT_EQ(o.faults[0].kind, Fault::Kind::kShort);
  EXPECT_EQ(o.faults[1].target, "RM1");
  // Ports are stored as indexes counted from A = 0, and the letter's case does not matter: "b=0"
  // becomes {1, false}.
  EXPECT_EQ(o.pins, (std::vector<std::pair<int, bool>>{{1, false}}));
  // The port that is fed comes first and its source second, so "D=C" becomes {3, 2}.
  EXPECT_EQ(o.loops, (std::vector<std::pair<int, int>>{{3, 2}}));
  // "off" leaves the optional empty, which is distinct from a delay of zero.
  EXPECT_FALSE(o.triggerAfter);
  EXPECT_EQ(o.seed, 9u);
  EXPECT_TRUE(o.verbose);
}

TEST(KrvsimCommandLine, RefusesABadValueNamingIt) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--model", "KRV-XX10"}, "krvsim: unknown model 'KRV-XX10'\n"},
      {{"--pin", "E=1"}, "krvsim: --pin takes PORT=0 or PORT=1, not 'E=1'\n"},
      {{"--pin", "A=2"}, "krvsim: --pin takes PORT=0 or PORT=1, not 'A=2'\n"},
      {{"--loop", "C=C"}, "krvsim: --loop takes PORT=FROM with two ports, not 'C=C'\n"},
      {{"--trigger-after", "-5"},
       "krvsim: --trigger-after takes milliseconds or 'off', not '-5'\n"},
      {{"--trigger-after", "5ms"},
       "krvsim: --trigger-after takes milliseconds or 'off', not '5ms'\n"},
  };
  for (const Case& c : cases) {
    ErrorOr<KrvsimCommandLine> command = Parse(c.args);
    // Each case is an option followed by its value, so the second element names the failing one.
    ASSERT_TRUE(command.IsError()) << c.args[1];
    EXPECT_EQ(command.error().message(), c.err);
  }
  ErrorOr<KrvsimCommandLine> signal = Parse({"--signal0", "saw"});
  ASSERT_TRUE(signal.IsError());
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the explanation after it open.
  EXPECT_EQ(signal.error().message().rfind("krvsim: bad SIGNAL 'saw': ", 0), 0u)
      << signal.error().message();
}

TEST(KrvsimCommandLine, LeavesUsageErrorsAndHelpToTheParser) {
  ErrorOr<KrvsimCommandLine> port = Parse({"--port", "0"});
  ASSERT_TRUE(port.IsError());
  // Only the option's name is expected, not the exact wording of the message.
  EXPECT_NE(port.error().message().find("--port"), std::string::npos) << port.error().message();

  ErrorOr<KrvsimCommandLine> help = Parse({"--help"});
  ASSERT_TRUE(help) << ErrorMessageOf(help);
  // Help is a success without options: the missing options tell the caller to print the text and
  // not to serve.
  EXPECT_FALSE(help->options);
  EXPECT_NE(help->out.find("serving COMn: (MODEL) on TTY"), std::string::npos);
}

}  // namespace
}  // namespace krv::sim

#include <string>
#include <vector>

#include "tools/cli/exit_status.h"

namespace krv::cli {
namespace {

// The innermost command given that still wants a command of its own (`app` itself when no
// command was given, "gpio" in "krvctl gpio"), or nullptr.
const CLI::App* WantingCommand(const CLI::App& app) {
  for (const CLI::App* command : app.get_subcommands()) {
    if (const CLI::App* inner = WantingCommand(*command)) return inner;
  }
  if (app.get_require_subcommand_min() > app.get_subcommands().size()) return &app;
  return nullptr;
}

std::vector<const CLI::App*> Commands(const CLI::App& app) {
  return app.get_subcommands([](const CLI::App*) { return true; });
}

// Whether a word that is no option may still name a further command: the program has
// commands, and nothing named one yet or more may follow one another ("krvctl da 0 1.2 read").
bool TakesAnotherCommand(const CLI::App& app) {
  const std::size_t most = app.get_require_subcommand_max();
  return !Commands(app).empty() && (most == 0 || app.get_subcommands().size() < most);
}

std::string CommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* command : Commands(app)) {
    names += (names.empty() ? "" : ", ") + command->get_name();
  }
  return names;
}

std::string Mistake(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App* wanting = WantingCommand(app);
  // " gpio" for a command of krvctl gpio.
  const std::string of = wanting && wanting != &app ? " " + wanting->get_name() : "";
  const std::vector<std::string> left = app.remaining(true);
  if (!left.empty()) {
    const std::string& word = left.front();
    if (word.size() > 1 && word.front() == '-') {
      return "unknown option '" + word.substr(0, word.find('=')) + "'";
    }
    if (wanting || TakesAnotherCommand(app)) return "unknown" + of + " command '" + word + "'";
    return "unexpected argument '" + word + "'";
  }
  if (wanting) return "a" + of + " command is required: " + CommandNames(*wanting);
  return error.what();
}

}  // namespace

int ParseErrorExit(const CLI::App& app, const CLI::ParseError& error, std::ostream& out,
                   std::ostream& err) {
  if (error.get_exit_code() == 0) {
    app.exit(error, out, err);
    return kExitSucceeded;
  }
  err << app.get_name() << ": " << Mistake(app, error) << "\nTry '" << app.get_name()
      << " --help' for more information.\n";
  return kExitUsage;
}

}  // namespace krv::cli

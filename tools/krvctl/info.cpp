// krvctl info: the adapter's port number and model.
#include "tools/krvctl/command.h"

namespace krv::krvctl {
namespace {

class InfoCommand : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    return app.add_subcommand("info", "print the adapter's port number and model");
  }

  int Run(Session& s) override {
    if (!s.Connect()) return 1;
    s.out() << "port " << s.adapter().port() << "\nmodel " << s.adapter().ModelName() << "\n";
    return 0;
  }
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() { return std::make_unique<InfoCommand>(); }

}  // namespace krv::krvctl

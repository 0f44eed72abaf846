/*
 * Takes a channel and a voltage from the command line, refuses values out of range before a
 * connection is opened, then has the adapter client set the output and prints the code it returns.
 */
#include "tools/krvctl/da.h"

#include "tools/krvctl/command.h"

namespace krv::krvctl {
namespace {

class DaCommand : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* da = app.add_subcommand(
        "da",
        "set a D/A output: code = trunc(VOLTS x 0.4115226337448559 x 4095), as the D/A page");
    da->add_option("CHANNEL", m_channel, "0 or 1")->required();
    da->add_option("VOLTS", m_volts, "0 to 2.43")->required();
    return da;
  }

  int Run(Session& s) override {
    if (m_channel != 0 && m_channel != 1) return s.Usage("the channel is 0 or 1");
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused too;
    // the two limits themselves are accepted.
    if (!(m_volts >= 0.0 && m_volts <= client::kDaFullScale)) {
      return s.Usage("the output lies in 0 to 2.43 V");
    }
    if (!s.Connect()) return 1;
    auto code = s.adapter().WriteDa(m_channel, m_volts);
    if (!code) return s.Report(code.failure());
    s.out() << "DA" << m_channel << " code " << *code << "\n";
    return 0;
  }

 private:
  int m_channel = 0;
  double m_volts = 0;
};

}  // namespace

std::unique_ptr<Command> MakeDaCommand() { return std::make_unique<DaCommand>(); }

}  // namespace krv::krvctl

// Kept apart from the driver so that tests which run their own entry need no WinMain.
#include "platform/backend/program.h"
#include "platform/backend/test_driver.h"
#include "platform/ui/window.h"

namespace krv {

std::function<int()> WinMainEntry(std::vector<std::string> arguments) {
  return [arguments = std::move(arguments)] {
    std::string commandLine = JoinCommandLine(arguments);
    return WinMain(ui::ProgramInstance(), nullptr, commandLine.data(), SW_SHOW);
  };
}

}  // namespace krv

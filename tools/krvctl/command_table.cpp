/*
 * Builds the command table by calling each factory in turn; the order within the two lists is the
 * order of the entries.
 */
#include "tools/krvctl/command.h"

namespace krv::krvctl {

CommandTable MakeCommands() {
  CommandTable table;
  for (auto make : {MakeInfoCommand, MakeReadCommand, MakeCaptureCommand, MakeShowCommand,
                    MakeDaCommand, MakeGpioCommand}) {
    table.session.push_back(make());
  }
  for (auto make : {MakeAttachCommand, MakeDetachCommand, MakeScanCommand}) {
    table.device.push_back(make());
  }
  return table;
}

}  // namespace krv::krvctl

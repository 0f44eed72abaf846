// The installation: finds the synchronisation software's folder in the registry, copies
// SetupMX.ini and KRVMX10.CAB from the current directory into its Velmor subfolder, and runs
// the software's application manager on the copied ini file until it exits. When the current
// directory holds no SetupMX.ini, the two files installed with the program (share/krv beside
// its bin folder) are taken if they are there.
#pragma once

#include "platform/core/types.h"

// False when a failure was reported (a message box owned by `owner`) and the program is to end
// at once; true when it is to end the usual way, also when the software is absent.
bool Install(HWND owner);

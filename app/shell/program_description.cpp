// What KRVMX10 --help and --version say. The program reads no command line of its own: the
// runtime's options are all it takes.
#include "platform/backend/program.h"

const krv::ProgramDescription krv::kProgramDescription = {
    .name = "KRVMX10",
    .summary =
        "The handheld application for the KRV-MX10, KRV-AI10 and KRV-AO10 measurement adapters.\n"
        "It finds the adapter's port through the port finder libKrvmx10.so, identifies the model\n"
        "and opens the A/D, D/A and GPIO pages, on a 240 x 320 screen in a window (without a\n"
        "display: --headless, or --web to use it in a browser), on the emulated handheld named by\n"
        "KRV_ROOT.",
    .details =
        "Exit status: 0 when the program ended normally, 1 when it could not run, 2 for a bad\n"
        "option.\n"
        "\n"
        "Environment:\n"
        "  KRV_ROOT  the emulated handheld's state (registry database, device names);\n"
        "            default ${XDG_STATE_HOME:-$HOME/.local/state}/krv",
    .headlessOnlyWhenAsked = true,
};

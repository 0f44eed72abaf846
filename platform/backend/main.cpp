// main() of every program on the runtime: see program.h.
#include "platform/backend/program.h"

int main(int argc, char** argv) {
  return krv::RunProgram(argc, argv, &WinMain, krv::kProgramDescription);
}

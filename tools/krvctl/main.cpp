/*
 * Hands the command line to Run() and returns its exit code.
 */
#include <iostream>

#include "tools/krvctl/krvctl.h"

int main(int argc, char** argv) {
  return krv::krvctl::Run(std::vector<std::string>(argv, argv + argc), std::cout, std::cerr);
}

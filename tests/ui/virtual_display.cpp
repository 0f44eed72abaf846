#include "tests/ui/virtual_display.h"

#include <cstdlib>

namespace krv::test {

VirtualDisplay::VirtualDisplay(const char* screen) {
  // -displayfd 1: the server picks a free display and names it on stdout once it is ready.
  m_server = std::make_unique<Child>(std::vector<std::string>{
      KRV_XVFB, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
  std::optional<std::string> number = m_server->WaitForOutput("", 20000);
  if (!number || number->empty()) {
    m_why = "Xvfb did not start: " + m_server->err();
    return;
  }
  m_name = ":" + *number;
  m_display.emplace("DISPLAY", m_name);
  const char* asan = std::getenv("ASAN_OPTIONS");
  m_asan.emplace("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
}

// The members go in reverse order: the environment is put back, then the server is killed.
VirtualDisplay::~VirtualDisplay() = default;

}  // namespace krv::test

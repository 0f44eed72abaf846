#include "tests/ui/virtual_display.h"

#include <cstdlib>

namespace krv::test {

VirtualDisplay::VirtualDisplay(const char* screen) {
  if (const char* display = std::getenv("DISPLAY")) m_previous = display;
  // -displayfd 1: the server picks a free display and names it on stdout once it is ready.
  m_server = std::make_unique<Child>(std::vector<std::string>{
      KRV_XVFB, "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
  std::optional<std::string> number = m_server->WaitForOutput("", 20000);
  if (!number || number->empty()) {
    m_why = "Xvfb did not start: " + m_server->err();
    return;
  }
  m_name = ":" + *number;
  setenv("DISPLAY", m_name.c_str(), 1);
  if (const char* asan = std::getenv("ASAN_OPTIONS")) m_previousAsan = asan;
  setenv("ASAN_OPTIONS", (m_previousAsan.value_or("") + ":detect_leaks=0").c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  if (m_previousAsan) {
    setenv("ASAN_OPTIONS", m_previousAsan->c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  if (m_previous) {
    setenv("DISPLAY", m_previous->c_str(), 1);
  } else {
    unsetenv("DISPLAY");
  }
  m_server.reset();  // killed
}

}  // namespace krv::test

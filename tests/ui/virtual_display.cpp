#include "tests/ui/virtual_display.h"

#include <cstdlib>

namespace krv::test {
namespace {

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  if (const char* display = std::getenv("DISPLAY")) m_previous = display;
  // -displayfd 1: the server picks a free display and names it on stdout once it is ready.
  m_server = std::make_unique<Child>(std::vector<std::string>{
      KRV_XVFB, "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  std::optional<std::string> number = m_server->WaitForOutput("");
  if (!number || number->empty()) {
    m_why = "Xvfb did not start: " + m_server->err();
    return;
  }
  m_name = ":" + *number;
  setenv("DISPLAY", m_name.c_str(), 1);
  const char* asan = std::getenv("ASAN_OPTIONS");
  if (asan) m_previousAsanOptions = asan;
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
}

VirtualDisplay::~VirtualDisplay() {
  Restore("DISPLAY", m_previous);
  if (!m_name.empty()) Restore("ASAN_OPTIONS", m_previousAsanOptions);
  m_server.reset();  // killed
}

}  // namespace krv::test

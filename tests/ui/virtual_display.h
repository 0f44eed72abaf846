// A private X server (Xvfb) for one window test: DISPLAY names it while the object lives, so
// the windows a test opens and the clicks it makes meet no other test's windows, and the test
// runs the same on a desktop, in CI as root without a display, and beside other tests.
//
// Under AddressSanitizer the programs started meanwhile report no leaks at exit: the X and
// D-Bus libraries a window loads leave some behind, in libraries already unloaded by the
// time of the report, so no suppression can name them. Memory errors are still caught.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scoped_environment.h"

namespace krv::test {

class VirtualDisplay {
 public:
  // Starts the server with a screen of `screen` (Xvfb's WIDTHxHEIGHTxDEPTH, room for the
  // windows the test opens) and waits until it takes connections.
  explicit VirtualDisplay(const char* screen = "640x480x24");
  // Puts the previous DISPLAY and ASAN_OPTIONS back and stops the server.
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N" once the server is ready; empty when it could not start (why() says why).
  const std::string& name() const { return m_name; }
  const std::string& why() const { return m_why; }

 private:
  std::unique_ptr<Child> m_server;
  std::string m_name;
  std::string m_why;
  // Set once the server is ready, so a server that did not start leaves both as they were.
  std::optional<ScopedEnvironment> m_display;
  std::optional<ScopedEnvironment> m_asan;
};

}  // namespace krv::test

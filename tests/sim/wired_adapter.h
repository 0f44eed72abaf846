// A simulated adapter behind one end of a socat pair; the programs under test open the other
// end, as they would a tty with a real adapter on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/sim/socat_pair.h"
#include "tests/support/child_process.h"

namespace krv::test {

class WiredAdapter {
 public:
  WiredAdapter(const std::string& krvsim, const std::string& model) {
    if (!m_pair.ok()) return;
    m_sim = std::make_unique<Child>(std::vector<std::string>{
        krvsim, "--tty", m_pair.first(), "--model", model, "--wire", "fast"});
    m_serving = m_sim->WaitForOutput("unregistered").has_value();
  }
  bool ok() const { return m_serving; }
  std::string why() const { return m_pair.log() + (m_sim ? m_sim->err() : ""); }
  const std::string& tty() const { return m_pair.second(); }

 private:
  SocatPair m_pair;
  std::unique_ptr<Child> m_sim;
  bool m_serving = false;
};

}  // namespace krv::test

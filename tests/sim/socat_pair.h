// Two pseudo-terminals joined by socat ("socat pty,raw,echo=0 pty,raw,echo=0"), as a person
// wires a simulator to a program without a cable: what one end writes the other reads.
#pragma once

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace krv::test {

class SocatPair {
 public:
  // Starts socat and waits until both ends exist; check ok().
  SocatPair();
  bool ok() const { return !m_first.empty() && !m_second.empty(); }
  const std::string& first() const { return m_first; }
  const std::string& second() const { return m_second; }
  // Ends socat: both ends hang up, as when the cable is pulled.
  void Stop() { m_socat.reset(); }
  // What socat said, for a failure message.
  std::string log() const { return m_socat ? m_socat->err() : ""; }

 private:
  std::unique_ptr<Child> m_socat;
  std::string m_first, m_second;
};

}  // namespace krv::test

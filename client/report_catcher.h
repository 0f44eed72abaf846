// The link reports a failure with a message box (and, at connection, an English cause line).
// While a ReportCatcher lives on a thread, the boxes and cause lines of that thread are kept in
// it instead of shown, and turned into a Failure; other threads' reports are printed on
// standard error, as they are by default, so no report is ever lost.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "client/outcome.h"

namespace krv::client {

class ReportCatcher {
 public:
  ReportCatcher();
  ~ReportCatcher();
  ReportCatcher(const ReportCatcher&) = delete;
  ReportCatcher& operator=(const ReportCatcher&) = delete;

  bool Caught() const { return !m_boxes.empty() || !m_causes.empty(); }
  bool BoxCaught() const { return !m_boxes.empty(); }
  // After a call that succeeded the cause lines caught are notices (a network line's server
  // that does not acknowledge a setting), not failures: each goes to `notice`, or without one
  // is printed as on a thread without a catcher, so nothing of them is lost.
  void PassOnCauses(const std::function<void(const std::string&)>& notice) const;
  // What the caught reports tell of: the kind and command from the last box, the cause from
  // the last cause line, or one made from the box when the link gave none.
  Failure Told() const;

  // Called by the process's presenter and cause reporter.
  void AddBox(std::string text) { m_boxes.push_back(std::move(text)); }
  void AddCause(std::string text) { m_causes.push_back(std::move(text)); }

 private:
  std::vector<std::string> m_boxes;
  std::vector<std::string> m_causes;
  ReportCatcher* m_outer;
};

}  // namespace krv::client

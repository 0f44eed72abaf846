/*
 * Passes each cause to the installed reporter, or prints it on standard error when there is none.
 */
#include "platform/core/cause.h"

#include <cstdio>
#include <mutex>

#include "platform/core/msgbox.h"
#include "platform/core/text.h"

namespace krv {
namespace {

std::mutex g_mutex;
CauseReporter g_reporter;

}  // namespace

void SetCauseReporter(CauseReporter reporter) {
  std::lock_guard lock(g_mutex);
  g_reporter = std::move(reporter);
}

void ReportCause(const std::string& text) {
  CauseReporter reporter;
  {
    std::lock_guard lock(g_mutex);
    // Copied so that the call happens outside the lock; a reporter may then call either function
    // here without deadlock.
    reporter = g_reporter;
  }
  if (reporter) {
    reporter(text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", ToUtf8(ApplicationName()).c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace krv

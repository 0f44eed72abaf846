/*
 * Turns the link's message boxes and cause lines into Failure values. Process-wide handlers,
 * installed once, look up the calling thread's current catcher at the moment of a report and store
 * the text there, or print it to standard error when the thread has none. Told then matches the
 * stored boxes against the application's string resources to recover the failure kind and the
 * command name.
 */
#include "client/report_catcher.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>

#include "app/res/resource.h"
#include "app/res/strings.h"
#include "platform/core/cause.h"
#include "platform/core/msgbox.h"
#include "platform/core/resources.h"
#include "platform/core/text.h"

namespace krv::client {
namespace {

// The innermost live catcher of this thread; catchers nest through m_outer.
thread_local ReportCatcher* t_catcher = nullptr;

void PrintCause(const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", ToUtf8(ApplicationName()).c_str(), text.c_str());
}

// Once for the process: the catcher of the calling thread gets the reports, if it has one.
void InstallReporters() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterAppStrings();
    SetMessageBoxPresenter([](const MessageBoxRequest& request) {
      if (t_catcher) {
        t_catcher->AddBox(ToUtf8(request.text));
      } else {
        std::fprintf(stderr, "message box: %s\n", ToUtf8(request.text).c_str());
      }
      // Nobody can press a button here, so a yes/no box is answered with yes and other boxes with
      // OK. The mask keeps the button-set bits of the type and drops icon and other flags.
      return (request.type & 0xF) == MB_YESNO ? IDYES : IDOK;
    });
    SetCauseReporter([](const std::string& text) {
      if (t_catcher) {
        t_catcher->AddCause(text);
      } else {
        PrintCause(text);
      }
    });
  });
}

struct BoxKind {
  UINT id;
  Failure::Kind kind;
};
constexpr BoxKind kBoxKinds[] = {
    {IDS_LOAD_FAILED, Failure::Kind::kNoAdapter},
    {IDS_OPEN_FAILED, Failure::Kind::kNoAdapter},
    {IDS_SEND_FAILED, Failure::Kind::kSendFailed},
    {IDS_RESPONSE_ERROR, Failure::Kind::kResponse},
    {IDS_TIMEOUT_ERROR, Failure::Kind::kTimeout},
    {IDS_LINE_CLOSED, Failure::Kind::kLineClosed},
};

// The command name `text` holds where the string `id` has its %s (or, for the send error,
// after the string); nullopt when `text` is not built from that string.
std::optional<std::string> NameIn(std::string_view text, UINT id) {
  std::string format = ToUtf8(LoadStringResource(id));
  // This string carries no placeholder of its own, so one is added to make the name the rest of
  // the text.
  if (id == IDS_SEND_FAILED) format += "%s";
  const std::size_t at = format.find("%s");
  if (at == std::string::npos) {
    // An empty name means a match without a command, which differs from nullopt.
    return text == format ? std::optional<std::string>("") : std::nullopt;
  }
  const std::string_view head = std::string_view(format).substr(0, at);
  const std::string_view tail = std::string_view(format).substr(at + 2);
  // The length test keeps head and tail from overlapping in a short text, which would make the
  // subtraction below wrap around. With a format "No answer to %s." the text "No answer to TG."
  // leaves 16 - 13 - 1 = 2 characters, "TG".
  if (text.size() < head.size() + tail.size() || !text.starts_with(head) || !text.ends_with(tail))
    return std::nullopt;
  return std::string(text.substr(head.size(), text.size() - head.size() - tail.size()));
}

std::string CauseOf(Failure::Kind kind, const std::string& command) {
  const std::string quoted = "\"" + command + "\"";
  switch (kind) {
    case Failure::Kind::kNoAdapter: return "no adapter could be reached";
    case Failure::Kind::kTimeout: return "the adapter did not answer " + quoted + " in time";
    case Failure::Kind::kLineClosed: return "the adapter closed the line (at " + quoted + ")";
    case Failure::Kind::kResponse:
      return "the adapter answered " + quoted + " wrongly, or refused it";
    case Failure::Kind::kSendFailed: return "cannot write " + quoted + " to the adapter";
    default: return "the adapter link failed at " + quoted;
  }
}

}  // namespace

// The previous catcher is saved before this one takes its place, so catchers must end in reverse
// order on the thread that made them.
ReportCatcher::ReportCatcher() : m_outer(t_catcher) {
  InstallReporters();
  t_catcher = this;
}

ReportCatcher::~ReportCatcher() { t_catcher = m_outer; }

// The causes stay stored, so a second call would pass them on again.
void ReportCatcher::PassOnCauses(const std::function<void(const std::string&)>& notice) const {
  for (const std::string& cause : m_causes) notice ? notice(cause) : PrintCause(cause);
}

Failure ReportCatcher::Told() const {
  // kResponse stands when no box matches a known string.
  Failure failure{Failure::Kind::kResponse, {}, {}, {}, false, {}, {}};
  bool known = false;
  // Newest box first: the latest recognised one wins, even if an unrecognised box came after it.
  for (auto box = m_boxes.rbegin(); box != m_boxes.rend() && !known; ++box) {
    for (const BoxKind& k : kBoxKinds) {
      if (auto name = NameIn(*box, k.id)) {
        failure = {k.kind, *box, {}, *name, false, {}, {}};
        known = true;
        break;
      }
    }
  }
  if (!known && !m_boxes.empty()) failure.box = m_boxes.back();
  failure.causeFromBox = m_causes.empty();
  failure.cause = !m_causes.empty() ? m_causes.back() : CauseOf(failure.kind, failure.command);
  if (!m_causes.empty()) failure.notices.assign(m_causes.begin(), m_causes.end() - 1);
  return failure;
}

}  // namespace krv::client

// What an adapter client operation gives back: its value, or a Failure that keeps both the
// handheld's message box text and the English cause, for a front end to show as it sees fit
// (krvctl prints them, the Python module raises them) instead of a box popping up.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/capture/record.h"

namespace krv::client {

struct Failure {
  enum class Kind {
    kNoAdapter,    // none attached, or its port does not open
    kTimeout,      // the adapter did not answer in time
    kLineClosed,   // the adapter closed the line
    kResponse,     // an answer that is wrong, or a refusal of the adapter's (a nonzero status)
    kSendFailed,   // a command could not be written
    kRefused,      // this adapter or port cannot do it: nothing was sent
    kInvalid,      // an argument outside what the adapter takes: nothing was sent
    kInterrupted,  // the program aborted the transfers (a signal): the run was stopped
  };
  Kind kind = Kind::kInvalid;
  std::string box;    // the message box the application would show; empty when none
  std::string cause;  // one English line saying why
  std::string command;  // the command the box names ("TG", "BBn"); empty when none
  // The link told no cause line: `cause` is made from the box.
  bool causeFromBox = false;
  // Cause lines the link told before `cause` (a network line's notice), in order.
  std::vector<std::string> notices;
  // A block that fell short: the samples that arrived, as a record.
  std::shared_ptr<const capture::Record> partial;
};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : m_state(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Outcome(Failure failure)                                                 // NOLINT: implicit
      : m_state(std::in_place_index<1>, std::move(failure)) {}

  explicit operator bool() const { return m_state.index() == 0; }
  T& value() {
    assert(*this);
    return std::get<0>(m_state);
  }
  T* operator->() { return &value(); }
  T& operator*() { return value(); }
  const Failure& failure() const {
    assert(!*this);
    return std::get<1>(m_state);
  }

 private:
  std::variant<T, Failure> m_state;
};

template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure failure) : m_failure(std::move(failure)), m_failed(true) {}  // NOLINT: implicit

  explicit operator bool() const { return !m_failed; }
  const Failure& failure() const {
    assert(m_failed);
    return m_failure;
  }

 private:
  Failure m_failure;
  bool m_failed = false;
};

// A failure the client finds itself, told only by its cause.
inline Failure FailureOfKind(Failure::Kind kind, std::string cause) {
  return {kind, {}, std::move(cause), {}, false, {}, {}};
}
// Failures found before anything was sent.
inline Failure Invalid(std::string cause) {
  return FailureOfKind(Failure::Kind::kInvalid, std::move(cause));
}
inline Failure Refused(std::string cause) {
  return FailureOfKind(Failure::Kind::kRefused, std::move(cause));
}

}  // namespace krv::client

// One way to fail below the Win32 surface: a function that can fail returns ErrorOr<T>, holding
// either its value or an Error that says why. The Win32-shaped functions above turn an Error
// into FALSE or NULL and SetLastError where the system's own interfaces do.
//
//   ErrorOr<Font> LoadFont(...);
//   ErrorOr<void> Open(...);
//   auto font = TRY(LoadFont(...));   // inside a function that itself returns an ErrorOr
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace krv {

class Error {
 public:
  // A failure told in words, for a person to read, with the errno or system error code behind
  // it where there is one.
  explicit Error(std::string message, int code = 0) : m_message(std::move(message)), m_code(code) {}

  const std::string& message() const { return m_message; }
  // The errno or system error code behind the failure; 0 when there is none.
  int code() const { return m_code; }

 private:
  std::string m_message;
  int m_code = 0;
};

template <class T>
class [[nodiscard]] ErrorOr {
 public:
  ErrorOr(T value) : m_state(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  ErrorOr(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool IsError() const { return m_state.index() == 1; }
  explicit operator bool() const { return !IsError(); }

  T& value() {
    assert(!IsError());
    return std::get<0>(m_state);
  }
  const T& value() const {
    assert(!IsError());
    return std::get<0>(m_state);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T ReleaseValue() { return std::move(value()); }

  const Error& error() const {
    assert(IsError());
    return std::get<1>(m_state);
  }
  Error ReleaseError() { return std::move(std::get<1>(m_state)); }

 private:
  std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] ErrorOr<void> {
 public:
  ErrorOr() = default;
  ErrorOr(Error error) : m_error(std::move(error)), m_failed(true) {}  // NOLINT: implicit

  bool IsError() const { return m_failed; }
  explicit operator bool() const { return !m_failed; }
  void ReleaseValue() {}

  const Error& error() const {
    assert(m_failed);
    return m_error;
  }
  Error ReleaseError() { return std::move(m_error); }

 private:
  Error m_error{""};
  bool m_failed = false;
};

// The error's message, or "" when there is none: for a caller that reports in words only.
template <class T>
std::string ErrorMessageOf(const ErrorOr<T>& result) {
  return result.IsError() ? result.error().message() : std::string();
}

}  // namespace krv

// Evaluates an ErrorOr expression: on error, returns the error from the enclosing function
// (which must return an ErrorOr); otherwise yields the value.
#define TRY(expression)                                               \
  ({                                                                  \
    auto _krvTryResult = (expression);                                \
    if (_krvTryResult.IsError()) return _krvTryResult.ReleaseError(); \
    _krvTryResult.ReleaseValue();                                     \
  })

// The framework's wide string. Format takes printf conversions with arguments of any integer,
// floating, character or string type, checked against the conversion when called, so a LONG
// given to "%ld" or a CString given to "%s" is always read right. As on the handheld, int and
// long are 32 bits: "%d" and "%ld" print the low 32 bits of the argument, "%lld" all 64.
// "%s" takes wide strings (CString, LPCWSTR), "%S" narrow (UTF-8) ones.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/core/types.h"

namespace krv {

// One argument of a Format call, as the formatting engine sees it.
using FormatArgument =
    std::variant<std::int64_t, std::uint64_t, double, const wchar_t*, const char*, const void*>;

// printf with `format`; a conversion without an argument, or an argument of the wrong kind,
// prints as "(?)" rather than reading what was never passed.
std::wstring FormatString(const wchar_t* format, std::span<const FormatArgument> arguments);

}  // namespace krv

class CString {
 public:
  CString() = default;
  CString(LPCWSTR text) : m_text(text ? text : L"") {}
  CString(LPCWSTR text, int length) : m_text(text ? std::wstring(text, length) : L"") {}
  CString(wchar_t c, int repeat = 1) : m_text(static_cast<std::size_t>(repeat), c) {}
  // A narrow string is UTF-8.
  explicit CString(const char* text);
  CString(std::wstring text) : m_text(std::move(text)) {}

  operator LPCWSTR() const { return m_text.c_str(); }
  const std::wstring& str() const { return m_text; }

  int GetLength() const { return static_cast<int>(m_text.size()); }
  BOOL IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }
  wchar_t GetAt(int index) const { return m_text.at(static_cast<std::size_t>(index)); }
  wchar_t operator[](int index) const { return GetAt(index); }
  void SetAt(int index, wchar_t c) { m_text.at(static_cast<std::size_t>(index)) = c; }

  CString& operator=(LPCWSTR text) {
    m_text = text ? text : L"";
    return *this;
  }
  CString& operator+=(const CString& s) {
    m_text += s.m_text;
    return *this;
  }
  CString& operator+=(LPCWSTR s) {
    if (s) m_text += s;
    return *this;
  }
  CString& operator+=(wchar_t c) {
    m_text += c;
    return *this;
  }
  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend CString operator+(CString a, LPCWSTR b) { return a += b; }
  friend CString operator+(LPCWSTR a, const CString& b) { return CString(a) += b; }
  friend CString operator+(CString a, wchar_t b) { return a += b; }
  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, LPCWSTR b) { return a.m_text == (b ? b : L""); }
  friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

  int Compare(LPCWSTR other) const { return m_text.compare(other ? other : L""); }
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first, int count = -1) const;
  int Find(wchar_t c, int start = 0) const;
  int Find(LPCWSTR text, int start = 0) const;

  // Loads string `id` of the program's string table; FALSE (and empty) when there is none.
  BOOL LoadString(UINT id);

  template <class... Args>
  void Format(LPCWSTR format, const Args&... args) {
    const krv::FormatArgument list[] = {ToArgument(args)..., krv::FormatArgument{}};
    m_text = krv::FormatString(format, std::span(list, sizeof...(Args)));
  }
  template <class... Args>
  void AppendFormat(LPCWSTR format, const Args&... args) {
    CString more;
    more.Format(format, args...);
    m_text += more.m_text;
  }

  // Room for `minLength` characters; ReleaseBuffer ends the text at its terminator (or at
  // `length`).
  LPWSTR GetBuffer(int minLength);
  void ReleaseBuffer(int length = -1);

 private:
  template <class T>
  static krv::FormatArgument ToArgument(const T& value) {
    if constexpr (std::is_same_v<T, CString>) {
      return static_cast<const wchar_t*>(value);
    } else if constexpr (std::is_same_v<T, std::wstring>) {
      return value.c_str();
    } else if constexpr (std::is_same_v<T, bool>) {
      return std::int64_t{value};
    } else if constexpr (std::is_enum_v<T>) {
      return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
      return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_integral_v<T>) {
      return static_cast<std::uint64_t>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
      return static_cast<double>(value);
    } else if constexpr (std::is_convertible_v<T, const wchar_t*>) {
      return static_cast<const wchar_t*>(value);
    } else if constexpr (std::is_convertible_v<T, const char*>) {
      return static_cast<const char*>(value);
    } else {
      static_assert(std::is_pointer_v<T>, "CString::Format: an argument printf cannot print");
      return static_cast<const void*>(value);
    }
  }

  std::wstring m_text;
};

using LPCTSTR = LPCWSTR;
using LPTSTR = LPWSTR;
using TCHAR = WCHAR;
#ifndef _T
#define _T(text) L##text
#endif

/*
 * Formats text in the manner of printf from typed arguments, and does CString's slicing, searching
 * and raw buffer access. FormatString walks the format, collects the flags, width and precision of
 * a conversion into a directive, takes the next argument, narrows integers to the handheld's sizes
 * and has swprintf print that one piece. Arguments are read through their variant, so one of the
 * wrong kind yields no value and prints as "(?)".
 */
#include "platform/framework/cstring.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <vector>

#include "platform/core/resources.h"
#include "platform/core/text.h"

namespace krv {
namespace {

// The sizes that change how an integer is narrowed. A single l stays kDefault, because long is as
// wide as int here.
enum class Length { kDefault, kShort, kChar, kLongLong };

// printf of one conversion, growing the buffer until the result fits.
template <class T>
std::wstring PrintOne(const std::wstring& directive, T value) {
  std::vector<wchar_t> buffer(128);
  for (;;) {
    int n = std::swprintf(buffer.data(), buffer.size(), directive.c_str(), value);
    if (n >= 0 && static_cast<std::size_t>(n) < buffer.size())
      return std::wstring(buffer.data(), n);
    // swprintf reports a result that does not fit as a negative number, without the size needed,
    // so the buffer grows by fours: 128, 512, 2048 and so on. A conversion that fails at every
    // size would never end without this limit.
    if (buffer.size() > (1u << 24)) return L"(?)";
    buffer.resize(buffer.size() * 4);
  }
}

// Unsigned values keep their bits: 4294967295 passes through unchanged here and becomes -1 only
// when Truncate narrows it for "%d".
std::optional<std::int64_t> SignedOf(const FormatArgument* a) {
  if (!a) return std::nullopt;
  if (auto* v = std::get_if<std::int64_t>(a)) return *v;
  if (auto* v = std::get_if<std::uint64_t>(a)) return static_cast<std::int64_t>(*v);
  return std::nullopt;
}

// Integers are accepted too, so "%f" given 3 prints 3.000000.
std::optional<double> DoubleOf(const FormatArgument* a) {
  if (!a) return std::nullopt;
  if (auto* v = std::get_if<double>(a)) return *v;
  if (auto s = SignedOf(a)) return static_cast<double>(*s);
  return std::nullopt;
}

// Narrow text is converted to wide here, which is why the caller can print both string kinds with
// the same "ls".
std::optional<std::wstring> StringOf(const FormatArgument* a) {
  if (!a) return std::nullopt;
  if (auto* v = std::get_if<const wchar_t*>(a)) return *v ? std::wstring(*v) : L"(null)";
  if (auto* v = std::get_if<const char*>(a)) return *v ? FromUtf8(*v) : L"(null)";
  return std::nullopt;
}

// The caller prints at 64 bits, so the value must be cut first. For -1 taken as unsigned, the
// default length gives 4294967295, kShort 65535 and kChar 255; uncut, "%x" would print sixteen f
// digits.
std::int64_t Truncate(std::int64_t v, Length length, bool isSigned) {
  switch (length) {
    case Length::kLongLong:
      return v;
    case Length::kShort:
      if (isSigned) return static_cast<short>(v);
      return static_cast<unsigned short>(v);
    case Length::kChar:
      if (isSigned) return static_cast<signed char>(v);
      return static_cast<unsigned char>(v);
    case Length::kDefault:
      break;
  }
  // int and long are 32 bits on the handheld.
  if (isSigned) return static_cast<std::int32_t>(v);
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::wstring FormatString(const wchar_t* format, std::span<const FormatArgument> arguments) {
  std::wstring out;
  if (!format) return out;
  std::size_t next = 0;
  // Hands out arguments in order, then null once they run out, which the helpers above turn into
  // "no value".
  auto take = [&]() -> const FormatArgument* {
    return next < arguments.size() ? &arguments[next++] : nullptr;
  };
  for (const wchar_t* p = format; *p; ++p) {
    if (*p != L'%') {
      out += *p;
      continue;
    }
    ++p;
    if (*p == L'%') {
      out += L'%';
      continue;
    }
    std::wstring directive = L"%";
    while (*p && std::wcschr(L"-+ #0", *p)) directive += *p++;
    // Reads a width or precision, either as digits or, for '*', from the next argument. It must
    // run before the value itself is taken: "%*d" with 5 and 42 builds "%5" and then prints 42
    // padded to five places.
    auto number = [&] {
      if (*p == L'*') {
        ++p;
        directive += std::to_wstring(static_cast<int>(SignedOf(take()).value_or(0)));
        return;
      }
      while (std::iswdigit(static_cast<wint_t>(*p))) directive += *p++;
    };
    number();
    if (*p == L'.') {
      directive += *p++;
      number();
    }
    Length length = Length::kDefault;
    if (*p == L'h') {
      ++p;
      length = Length::kShort;
      if (*p == L'h') {
        ++p;
        length = Length::kChar;
      }
    } else if (*p == L'l') {
      ++p;
      if (*p == L'l') {
        ++p;
        length = Length::kLongLong;
      }
    } else if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
      p += 3;
      length = Length::kLongLong;
    } else if (*p == L'L' || *p == L'z' || *p == L'j' || *p == L't') {
      ++p;
    }
    wchar_t conversion = *p;
    // A format that ends inside a conversion prints nothing for it, so "50%" gives "50". Leaving
    // the loop here also keeps its ++p from stepping past the terminator.
    if (!conversion) break;
    const FormatArgument* argument = take();
    std::optional<std::wstring> printed;
    switch (conversion) {
      case L'd':
      case L'i':
        if (auto v = SignedOf(argument)) {
          // The length letters were kept out of the directive, so "ll" can be added to match the
          // 64-bit value that is passed.
          printed =
              PrintOne(directive + L"lld", static_cast<long long>(Truncate(*v, length, true)));
        }
        break;
      case L'u':
      case L'x':
      case L'X':
      case L'o':
        if (auto v = SignedOf(argument)) {
          auto u = static_cast<unsigned long long>(Truncate(*v, length, false));
          printed = PrintOne(directive + L"ll" + conversion, u);
        }
        break;
      case L'c':
        if (auto v = SignedOf(argument)) {
          printed = PrintOne(directive + L"lc", static_cast<wint_t>(*v));
        }
        break;
      case L's':
      case L'S':
        if (auto v = StringOf(argument)) printed = PrintOne(directive + L"ls", v->c_str());
        break;
      case L'f':
      case L'F':
      case L'e':
      case L'E':
      case L'g':
      case L'G':
        if (auto v = DoubleOf(argument)) printed = PrintOne(directive + conversion, *v);
        break;
      case L'p':
        if (argument) {
          if (auto* v = std::get_if<const void*>(argument))
            printed = PrintOne(directive + L"p", *v);
        }
        break;
      default:
        // An unknown letter is echoed with its flags and width, though it has used up an argument.
        printed = directive + conversion;
        break;
    }
    out += printed.value_or(L"(?)");
  }
  return out;
}

}  // namespace krv

CString::CString(const char* text) : m_text(krv::FromUtf8(text ? text : "")) {}

CString CString::Left(int count) const {
  return CString(m_text.substr(0, static_cast<std::size_t>(std::max(count, 0))));
}

CString CString::Right(int count) const {
  std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), m_text.size());
  return CString(m_text.substr(m_text.size() - n));
}

// substr throws when it starts past the end, so first is clamped: Mid(5) of "abc" is empty. A
// negative count means the rest of the text.
CString CString::Mid(int first, int count) const {
  std::size_t start = std::min(static_cast<std::size_t>(std::max(first, 0)), m_text.size());
  std::size_t n = count < 0 ? std::wstring::npos : static_cast<std::size_t>(count);
  return CString(m_text.substr(start, n));
}

int CString::Find(wchar_t c, int start) const {
  std::size_t at = m_text.find(c, static_cast<std::size_t>(std::max(start, 0)));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCWSTR text, int start) const {
  if (!text) return -1;
  std::size_t at = m_text.find(text, static_cast<std::size_t>(std::max(start, 0)));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

BOOL CString::LoadString(UINT id) {
  m_text = krv::LoadStringResource(id);
  return m_text.empty() ? FALSE : TRUE;
}

// Only ever grows the text, filling the added room with zeros. The pointer holds until the string
// next changes, and the length stays at the larger size until ReleaseBuffer is called.
LPWSTR CString::GetBuffer(int minLength) {
  if (static_cast<int>(m_text.size()) < minLength)
    m_text.resize(static_cast<std::size_t>(minLength));
  return m_text.data();
}

void CString::ReleaseBuffer(int length) {
  if (length < 0) {
    m_text.resize(std::wcslen(m_text.c_str()));
  } else {
    // Clamped so that a length beyond the buffer cannot lengthen the text.
    m_text.resize(std::min(static_cast<std::size_t>(length), m_text.size()));
  }
}

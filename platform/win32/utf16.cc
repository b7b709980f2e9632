/*
 * Converts text between UTF-8 and UTF-16, each way asking the system for the length first and then
 * converting into a string of just that length.
 */
#include "platform/win32/utf16.h"

#include <windows.h>

namespace kartownik {

std::wstring Utf8ToUtf16(std::string_view utf8) {
  // The system calls refuse a zero length and take it as an int, so both cases end here.
  if (utf8.empty() || utf8.size() > 0x7fffffff) return std::wstring();
  const int size = static_cast<int>(utf8.size());
  // With an explicit size no terminating NUL is needed or counted.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf16ToUtf8(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > 0x7fffffff) return std::string();
  const int size = static_cast<int>(utf16.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

}  // namespace kartownik

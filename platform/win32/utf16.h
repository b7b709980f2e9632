// UTF-8, in which the program holds its texts and paths, as the UTF-16 of
// the Windows wide calls, and back. (The program's other character sets are
// converted in platform/cp1250.h.)
#ifndef KARTOWNIK_PLATFORM_WIN32_UTF16_H_
#define KARTOWNIK_PLATFORM_WIN32_UTF16_H_

#include <string>
#include <string_view>

namespace kartownik {

/// UTF-8 text as UTF-16; a malformed sequence becomes U+FFFD. Empty for empty
/// text or text too long for the system's conversion.
std::wstring Utf8ToUtf16(std::string_view utf8);

/// UTF-16 text as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view utf16);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_WIN32_UTF16_H_

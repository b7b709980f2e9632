// The window's texts between the core's bytes and the wide-character calls.
// Paths and the program's own texts are UTF-8 inside, as everywhere in the
// Windows build; text read from a file (a template's description, a macro
// file's section names) may be Windows-1250.
#ifndef KARTOWNIK_UI_WIN32_WIDE_TEXT_H_
#define KARTOWNIK_UI_WIN32_WIDE_TEXT_H_

#include <string>
#include <string_view>

namespace kartownik {

/// UTF-8 as UTF-16; bytes that are not UTF-8 are taken as Windows-1250.
std::wstring Wide(std::string_view bytes);
/// UTF-16 as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Utf8(std::wstring_view wide);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_WIN32_WIDE_TEXT_H_

// Windows-1250, the 8-bit code page of the program's files, and UTF-8, in
// which the program keeps its own texts.
#ifndef KARTOWNIK_PLATFORM_CP1250_H_
#define KARTOWNIK_PLATFORM_CP1250_H_

#include <string>
#include <string_view>

namespace kartownik {

/// The Unicode code point of a Windows-1250 byte; the five bytes the code
/// page leaves unassigned (0x81 0x83 0x88 0x90 0x98) map to the C1 control of
/// the same value.
char32_t Cp1250ToUnicode(unsigned char byte);

/// Windows-1250 bytes as UTF-8.
std::string Cp1250ToUtf8(std::string_view bytes);

/// UTF-8 text as Windows-1250; characters the code page lacks, and invalid
/// UTF-8 sequences, become '?'.
std::string Utf8ToCp1250(std::string_view utf8);

/// True when bytes are well-formed UTF-8 (shortest forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_CP1250_H_

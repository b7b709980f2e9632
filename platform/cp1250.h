// Every conversion between the program's character sets: Windows-1250, the
// 8-bit code page of the program's files, UTF-8, in which the program keeps
// its own texts and Linux editors write theirs, and ISO-8859-2, in which pages
// may be written. (The UTF-16 of the Windows wide calls: win32/utf16.h.)
#ifndef KARTOWNIK_PLATFORM_CP1250_H_
#define KARTOWNIK_PLATFORM_CP1250_H_

#include <cstddef>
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

/// What a source text is written in: plain ASCII (the same in every
/// encoding), UTF-8 (well-formed, with at least one multi-byte character),
/// or else Windows-1250.
enum class TextKind { kAscii, kUtf8, kCp1250 };
TextKind ClassifyText(std::string_view bytes);

/// Text of any source as UTF-8: bytes that are valid UTF-8 as they are, any
/// other as Windows-1250.
std::string TextToUtf8(std::string_view bytes);

/// Text of a list file (or one line of the settings file) as UTF-8: text that
/// is valid UTF-8 holding a multi-byte character is taken as UTF-8 (a list
/// written in a UTF-8 editor, or saved by a version that wrote names as the
/// file system gives them), without a byte-order mark it begins with; any
/// other text is Windows-1250.
std::string StoredTextToUtf8(std::string_view bytes);

/// How StoredTextToUtf8 takes text: as Windows-1250, or as UTF-8 without the
/// first mark bytes (a byte-order mark, 3 bytes, or none). A reader of a
/// large file may take its lines to UTF-8 one by one instead of whole.
struct StoredTextForm {
  bool cp1250 = false;
  std::size_t mark = 0;
};
StoredTextForm StoredTextFormOf(std::string_view bytes);

/// UTF-8 text as it is stored: Windows-1250 when StoredTextToUtf8 gives the
/// same text back from it; otherwise (a character Windows-1250 lacks, a name
/// that is not UTF-8) the text unchanged, so that no name is lost.
std::string StoredTextFromUtf8(std::string_view utf8);

/// Appends Windows-1250 bytes as UTF-8.
void AppendCp1250AsUtf8(std::string_view bytes, std::string& out);

/// Appends Windows-1250 bytes as ISO-8859-2; characters ISO-8859-2 lacks
/// become "&#N;" as in AppendUtf8AsIso8859_2.
void AppendCp1250AsIso8859_2(std::string_view bytes, std::string& out);

/// The same through the byte table alone, as processors without a vector
/// unit run it.
void PortableAppendCp1250AsIso8859_2(std::string_view bytes, std::string& out);

/// ISO-8859-2 bytes as UTF-8.
std::string Iso8859_2ToUtf8(std::string_view bytes);

/// Appends UTF-8 text as ISO-8859-2. A character ISO-8859-2 lacks becomes the
/// numeric character reference "&#N;" (N its code point in decimal); a
/// malformed byte becomes "&#65533;", the replacement character.
void AppendUtf8AsIso8859_2(std::string_view utf8, std::string& out);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_CP1250_H_

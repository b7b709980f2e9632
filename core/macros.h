// Macro commands: literal replacements applied to every page after the merge,
// loaded from named sections of the macro file.
//
// Macro file (a text stream): a section begins after a line whose whole text
// is the section name. Then come pairs of double-quoted strings, the text to
// find and its replacement; a backslash inside quotes takes the next character
// literally; text outside quotes is ignored. The first empty quoted string, or
// a string cut off by the end of the file, ends the section.
#ifndef KARTOWNIK_CORE_MACROS_H_
#define KARTOWNIK_CORE_MACROS_H_

#include <string>
#include <vector>

#include "platform/text_stream.h"

namespace kartownik {

class WindowOps;

/// One replacement.
struct MacroCommand {
  std::string m_strReplacement;  ///< the text put in
  std::string m_strSearch;       ///< the text to find
  bool operator==(const MacroCommand&) const = default;
};

/// Commands in the order they are applied.
using MacroList = std::vector<MacroCommand>;

/// The next line with its line feed replaced by one blank; empty at the end of
/// the file (a last line without a line feed is dropped).
std::string ReadSectionLine(TextStream& stream);

/// The text up to the next double quote (consumed), backslash escapes
/// resolved; empty when the end of the file comes first.
std::string ReadQuotedString(TextStream& stream);

/// Appends the commands of section to macros, in file order, from an already
/// opened macro file.
void LoadMacroSectionFrom(TextStream& stream, MacroList& macros, const std::string& section);

/// Opens the macro file at path and appends the commands of section. When the
/// file cannot be opened, shows the macro-file message through window and
/// leaves macros unchanged and returns false.
bool LoadMacroSection(WindowOps& window, const std::string& path, MacroList& macros,
                      const std::string& section);

/// Applies every command, in list order, to page: each replaces every
/// occurrence of its text from left to right, never searching what it put in.
void ApplyMacros(const MacroList& macros, std::string& page);

/// The same for the commands [first, last) of a list.
void ApplyMacros(const MacroCommand* first, const MacroCommand* last, std::string& page);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_MACROS_H_

// How the pages of a run are read and written, and the macro commands of the
// ticked options.
//
// Without "Strony w UTF-8" every file is taken byte for byte, as it always
// was: the page is the merge of the template's and the data file's bytes,
// rewritten by the macro commands.
//
// With "Strony w UTF-8" (UTF8) the pages are UTF-8. Each template, data file
// and the macro file is recognised on its own: well-formed UTF-8 holding at
// least one multi-byte character is UTF-8, anything else Windows-1250 (plain
// ASCII is the same in both). A Windows-1250 source is turned into UTF-8
// before the merge, so the page text and the macro commands are UTF-8 text
// and a Windows-1250 macro file works unchanged on UTF-8 sources. The UTF8
// section of the macro file follows the other sections (it relabels the
// page's charset).
//
// UTF8 with ISO2: the page is written in ISO-8859-2, made from that UTF-8
// text; a character ISO-8859-2 lacks becomes "&#N;". The ISO2 section of a
// Windows-1250 macro file turns Windows-1250 text into ISO-8859-2, so its
// replacements are read as ISO-8859-2 text: its letter pairs keep the letters
// and its label pairs relabel the page. In the place of the UTF8 section the
// section UTF8-ISO2 is loaded, which relabels what the ISO2 section leaves
// (a UTF-8 template's "utf-8", say), as the page is not UTF-8.
//
// The user's own section is loaded after all of these.
#ifndef KARTOWNIK_CORE_PAGE_ENCODING_H_
#define KARTOWNIK_CORE_PAGE_ENCODING_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/macros.h"
#include "platform/cp1250.h"

namespace kartownik {

class MacroProgram;
class TemplateProgram;
class WindowOps;

struct PageEncoding {
  bool utf8 = false;   ///< UTF8 ticked: sources recognised, the page text UTF-8
  bool iso2 = false;   ///< with utf8: the page written in ISO-8859-2
  /// Without utf8: loaded sections hold text of one encoding that is not
  /// plain ASCII, which would damage sources of the other (watched: UTF-8
  /// sources for Windows-1250 sections, Windows-1250 ones for UTF-8
  /// sections); the run notes such sources.
  bool watch = false;
  TextKind watched = TextKind::kUtf8;
  /// With utf8: the template and the macro commands as Windows-1250 text,
  /// when both are (else null). A page whose data file is not UTF-8 is then
  /// built from them and converted once at the end, which gives the same
  /// page: Windows-1250 maps character for character onto UTF-8.
  const TemplateProgram* byte_program = nullptr;
  const MacroProgram* byte_macros = nullptr;
};

/// The text a source gives the page: with utf8, a Windows-1250 source turned
/// into UTF-8 in scratch; otherwise source itself.
std::string_view SourceForPage(std::string_view source, const PageEncoding& encoding,
                               std::string& scratch);

/// A whole source text (a template) as SourceForPage gives it, in place.
void ToPageText(std::string& text, const PageEncoding& encoding);

/// The page text as it is written: with utf8 and iso2 turned into ISO-8859-2
/// (scratch is working space); otherwise unchanged.
void EncodePage(std::string& page, const PageEncoding& encoding, std::string& scratch);

/// True when encoding.watch is set and source is text of the watched kind.
bool DamagedByWatch(std::string_view source, const PageEncoding& encoding);

/// True when a page of data is built through encoding.byte_program.
bool BuiltAsBytes(std::string_view data, const PageEncoding& encoding);

/// A page built as Windows-1250 text as it is written: UTF-8, or with iso2
/// ISO-8859-2 (scratch is working space).
void EncodeBytePage(std::string& page, const PageEncoding& encoding, std::string& scratch);

/// The warning that path is text of the kind encoding watches, which the
/// named sections would damage, ended by advice (texts::kTickUtf8Box or
/// texts::kGiveUtf8Option).
std::string MixedTextWarning(const std::string& path, const PageEncoding& encoding,
                             const std::vector<std::string>& sections, const std::string& advice);

/// The macro commands of a set of ticked options and how their pages are
/// read and written.
struct PageSetup {
  MacroList macros;
  PageEncoding encoding;
  /// With UTF8: macros as Windows-1250 text, when byte_macros_ok (the macro
  /// file is not UTF-8, and every text has a Windows-1250 form).
  MacroList byte_macros;
  bool byte_macros_ok = true;
  /// The loaded sections (names as UTF-8) whose texts are not plain ASCII,
  /// when UTF8 is not ticked (their kind is encoding.watched's other).
  std::vector<std::string> damaging;
  int failed = 0;  ///< sections whose loading showed the macro-file message
};

/// Loads the sections of the ticked option boxes (ticked(box)) in the order
/// of the option table, then user_section unless it is empty. When the macro
/// file cannot be read, or lacks user_section, shows the macro-file message
/// for that section and goes on without it.
PageSetup LoadPageSetup(WindowOps& window, const std::string& macro_path,
                        const std::function<bool(int)>& ticked, const std::string& user_section);

/// True when the macro text has a header line equal to section, ended by a
/// line feed (as the section loader finds it).
bool HasMacroSection(std::string_view macro_text, std::string_view section);

/// The user's own sections of a macro text, in file order, each once: the
/// header lines other than the option sections. A header line is a line that
/// lies outside quoted strings, holds no double quote and is not blank, and
/// whose next line begins (after blanks) with a quoted string.
std::vector<std::string> UserSectionNames(std::string_view macro_text);

/// The header line of the macro text a name given as UTF-8 stands for: the
/// name itself when the text has it, else its Windows-1250 form when the text
/// has that (a Windows-1250 macro file named from a UTF-8 command line).
std::string SectionNameIn(std::string_view macro_text, const std::string& name);

/// A name from the macro file as UTF-8, for showing.
std::string ShownSectionName(const std::string& name);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_PAGE_ENCODING_H_

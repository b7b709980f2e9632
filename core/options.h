// The option boxes of the extended window: each ticks one section of the
// macro file. This table is the one place that knows them: the runs load the
// sections in its order, the list-file code reads and writes the words in
// their save order, and the command line offers the words.
//
// "Strony w UTF-8" (UTF8) also changes how pages are read and written
// (core/page_encoding.h). The user's own section (check box 1034, the name in
// combo box 1035) is loaded after all of them; a list file keeps it as the
// option line "$SEKCJA=" followed by the name, which older readers take for
// an unknown option word and pass over.
#ifndef KARTOWNIK_CORE_OPTIONS_H_
#define KARTOWNIK_CORE_OPTIONS_H_

#include <array>
#include <string_view>

#include "core/control_ids.h"

namespace kartownik {

struct OptionInfo {
  int box;                   ///< the check box (IDC_OPT_*)
  std::string_view word;     ///< the word of its "$" line in list files
  std::string_view section;  ///< the section of the macro file it loads
  int save_order;            ///< its place among the "$" lines a saved list holds
};

/// The options in load order: their sections are loaded, and so applied, in
/// this order.
inline constexpr std::array<OptionInfo, 5> kOptions = {{
    {IDC_OPT_EMAIL, "EMAIL", "EMAIL", 3},
    {IDC_OPT_ISO2, "ISO2", "ISO2", 0},
    {IDC_OPT_ISO1, "ISO1", "ISO1", 1},
    {IDC_OPT_NBSP, "NBSP", "NBSP", 2},
    {IDC_OPT_UTF8, "UTF8", "UTF8", 4},
}};

/// The start of the option line of the user's own section, after the "$".
inline constexpr std::string_view kUserSectionWord = "SEKCJA=";

/// The section that relabels an ISO-8859-2 page made from UTF-8 text (UTF8
/// and ISO2 ticked); it is loaded in the place of UTF8.
inline constexpr std::string_view kUtf8Iso2Section = "UTF8-ISO2";

/// True when section is one the options load: that of an option box, or
/// kUtf8Iso2Section.
bool IsOptionSection(std::string_view section);

/// The options in save order (ISO2, ISO1, NBSP, EMAIL, UTF8): the order of the "$"
/// lines a saved list holds and the order in which the boxes are cleared.
std::array<const OptionInfo*, kOptions.size()> OptionsInSaveOrder();

/// The option of a list-file word, compared whole and case-sensitively;
/// nullptr for any other word.
const OptionInfo* OptionForWord(std::string_view word);

/// The option box a word ticks, or 0 for any other word.
int OptionBoxForWord(std::string_view word);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_OPTIONS_H_

// The option boxes of the extended window: each ticks one section of the
// macro file. This table is the one place that knows them: the runs load the
// sections in its order, the list-file code reads and writes the words in
// their save order, and the command line offers the words.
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
inline constexpr std::array<OptionInfo, 4> kOptions = {{
    {IDC_OPT_EMAIL, "EMAIL", "EMAIL", 3},
    {IDC_OPT_ISO2, "ISO2", "ISO2", 0},
    {IDC_OPT_ISO1, "ISO1", "ISO1", 1},
    {IDC_OPT_NBSP, "NBSP", "NBSP", 2},
}};

/// The options in save order (ISO2, ISO1, NBSP, EMAIL): the order of the "$"
/// lines a saved list holds and the order in which the boxes are cleared.
std::array<const OptionInfo*, kOptions.size()> OptionsInSaveOrder();

/// The option of a list-file word, compared whole and case-sensitively;
/// nullptr for any other word.
const OptionInfo* OptionForWord(std::string_view word);

/// The option box a word ticks, or 0 for any other word.
int OptionBoxForWord(std::string_view word);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_OPTIONS_H_

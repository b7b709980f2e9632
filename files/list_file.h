// List files (*.tls): template lines, option lines, the list-of-lists mark,
// then one path per line. LoadListFile and SaveListFile are members of
// WindowState; this header has the pieces they share with others.
#ifndef KARTOWNIK_FILES_LIST_FILE_H_
#define KARTOWNIK_FILES_LIST_FILE_H_

#include <string>

namespace kartownik {

/// The option box an option word ("ISO2", "ISO1", "NBSP", "EMAIL") ticks, or
/// 0 for any other word. Compared whole and case-sensitively.
int OptionBoxForWord(const std::string& word);

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_LIST_FILE_H_

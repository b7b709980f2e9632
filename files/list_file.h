// List files (*.tls) as plain values: a header of template pairs, option
// lines and the list-of-lists mark, then one entry per line.
//
//   "-" template path, followed by the template name line (any text);
//   "$" option word, ticking its box;
//   "+" the list-of-lists mark: the entries are list files;
// the first line that is none of these is the first entry, and every line
// after it is an entry verbatim. An unterminated last line is always an entry.
//
// The header is kept as its lines in file order, since a loaded list acts on
// each of them in turn.
#ifndef KARTOWNIK_FILES_LIST_FILE_H_
#define KARTOWNIK_FILES_LIST_FILE_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/text_stream.h"

namespace kartownik {

/// One header line of a list file.
struct ListHeaderLine {
  enum class Kind {
    kTemplate,     ///< text: the template path; name: the name line, when has_name
    kOption,       ///< text: the word after "$" (any text)
    kListOfLists,  ///< the "+" mark; it ends the header
  };
  Kind kind;
  std::string text;
  std::string name;
  bool has_name = false;  ///< false when the file ended before the name line
  bool operator==(const ListHeaderLine&) const = default;
};

struct ListFile {
  std::vector<ListHeaderLine> header;
  std::vector<std::string> entries;  ///< in file order
  bool operator==(const ListFile&) const = default;
};

/// Parses list-file text (already folded to LF); with cp1250 its lines are
/// taken from Windows-1250 to UTF-8.
ListFile ParseListFile(TextStream& stream, bool cp1250 = false);

/// The lines of list-file text (already folded to LF) in file order, as
/// ParseListFile takes them: each header line to header_line, each entry to
/// entry (which may take its string); nothing is kept, so that a list of a
/// million entries is never held as strings. With cp1250 each line is taken
/// from Windows-1250 to UTF-8 before it is handed over.
void ParseListFileLines(TextStream& stream, const std::function<void(ListHeaderLine&&)>& header_line,
                        const std::function<void(std::string&)>& entry, bool cp1250 = false);

/// A list file's text as it is stored (CR LF folded to LF), to be parsed as
/// ParseListFileLines(stream, ..., cp1250): so the text is held once, never
/// also whole in UTF-8.
struct ListText {
  TextStream stream;  ///< without a byte-order mark
  bool cp1250 = false;  ///< its lines are taken to UTF-8 (StoredTextToUtf8's choice)
};

/// Opens a list file into text; false when it cannot be opened.
bool OpenListFile(const std::string& path, ListText& text);

/// Reads a list file, its text taken to UTF-8 (StoredTextToUtf8); false (and
/// an empty list) when it cannot be opened.
bool ReadListFile(const std::string& path, ListFile& list);

/// The text of a list file holding list (LF line ends): each header line,
/// a template pair as two lines, then the entries in the order given, every
/// line ended by a line feed.
std::string ListFileText(const ListFile& list);

/// Writes list to path in Windows-1250, or whole in UTF-8 when Windows-1250
/// cannot hold it (StoredTextFromUtf8), replacing the file atomically. False
/// when it cannot be written; the old file then stays as it was.
bool WriteListFile(const std::string& path, const ListFile& list);

/// A member list of a list of lists, read by the run's own rules: its first
/// character is dropped, the rest of line 1 is the template path, line 2 the
/// template name, and of the lines after them those beginning with "$" are
/// option lines wherever they stand; empty lines are passed over, and the
/// others are data lines.
struct MemberList {
  std::string template_path;
  std::string template_name;
  std::vector<std::string> option_words;  ///< the text after each "$", in file order
  std::size_t data_lines = 0;             ///< how many (ReadMemberDataLines reads them)
};

/// Parses a member list: its template, options and the count of its data
/// lines, from the lines after the dropped character and two lines. With
/// cp1250 its lines are taken from Windows-1250 to UTF-8, the first before
/// its character is dropped.
MemberList ParseMemberList(TextStream& stream, bool cp1250 = false);

/// The data lines of the member list that ParseMemberList parsed from
/// stream, in file order, each to data (which may take its string): taken
/// again from the start, after two whole lines.
void ReadMemberDataLines(TextStream& stream, const MemberList& list,
                         const std::function<void(std::string&)>& data, bool cp1250 = false);

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_LIST_FILE_H_

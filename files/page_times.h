// The record of input times kept for the date check "ROZNA": for each page
// written, the modification times its inputs had when it was written, and
// its own time just after. A page is rebuilt when any of them differs now.
//
// One file per folder of pages, in the folder "czasy" of the fixed directory
// (never among the pages, which are uploaded as they are), named by a hash
// of the folder. Text, UTF-8 names, CR LF line ends as the program's other
// files (a reader takes LF alone too):
//
//   # Kartownik stron WWW: czasy plikow przy ostatnim zapisie stron
//   @/home/jan/strony
//   index.html<TAB>PAGE<TAB>DATA<TAB>TEMPLATE<TAB>MACRO<TAB>LIST
//
// The times are nanoseconds since the epoch in decimal, 0 for an input that
// took no part (the macro file without a ticked option, no list), -1 for one
// whose time was too close to the page's to be trusted (file times are
// coarse), so that the next run builds the page again. A file
// whose "@" line names another folder, and a line that does not read as
// above, count as no record: those pages are rebuilt, never skipped.
#ifndef KARTOWNIK_FILES_PAGE_TIMES_H_
#define KARTOWNIK_FILES_PAGE_TIMES_H_

#include <string>
#include <string_view>
#include <unordered_map>

namespace kartownik {

/// The modification times (nanoseconds) of a page's inputs; 0 for an input
/// that takes no part or does not exist.
struct InputTimes {
  long long data = 0;
  long long template_time = 0;
  long long macro = 0;
  long long list = 0;
  bool operator==(const InputTimes&) const = default;
};

/// A page as it was last written: its own time then, and its inputs'.
struct RecordedPage {
  long long page = 0;
  InputTimes inputs;
  bool operator==(const RecordedPage&) const = default;
};

/// The records of one folder, by page file name.
using FolderTimes = std::unordered_map<std::string, RecordedPage>;

/// The record file of a folder (full, without a trailing separator) in
/// record_dir.
std::string PageTimesFile(const std::string& record_dir, std::string_view folder);

/// The records of text for folder; none when its "@" line names another
/// folder. Lines that do not read are passed over.
FolderTimes ParsePageTimes(std::string_view text, std::string_view folder);

/// The text of a folder's records, names in byte order. Names holding a tab,
/// CR or LF cannot be stored and are left out (such pages are always rebuilt).
std::string PageTimesText(std::string_view folder, const FolderTimes& pages);

/// Reads the records of folder from record_dir; none when the file is
/// missing or unreadable.
FolderTimes ReadPageTimes(const std::string& record_dir, const std::string& folder);

/// Writes updates into the record of folder: under a lock on record_dir the
/// file is read again, the updates replace its lines of the same names, and
/// the file is replaced atomically. False when it could not be written.
bool UpdatePageTimes(const std::string& record_dir, const std::string& folder,
                     const FolderTimes& updates);

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_PAGE_TIMES_H_

// The date check of the settings (DATA): which pages a run writes and why.
//
//   KAZDA (0)  every page.
//   NOWSZA (2) a page that is missing or older than one of its inputs: its
//              data file, its template, the macro file when an option or
//              the user's section is ticked, the list file that named it.
//   ROZNA (1)  a page that is missing, or whose own time or whose inputs'
//              times differ from those the record (files/page_times.h) holds
//              for the time it was last written; a page without a record is
//              written. So a data file put back from a backup, older than
//              the page, is rebuilt too.
#ifndef KARTOWNIK_CORE_DATE_CHECK_H_
#define KARTOWNIK_CORE_DATE_CHECK_H_

#include <string>
#include <string_view>
#include <unordered_map>

#include "files/page_times.h"

namespace kartownik {

/// The date check, in the settings' values.
enum class DateMode { kEvery = 0, kDifferent = 1, kNewer = 2 };

/// The mode of a settings value; anything unknown is kEvery.
DateMode DateModeOf(int setting);

/// Why a page is (or would be) written, or that it is up to date.
enum class PageReason { kAlways, kNew, kDataChanged, kTemplateChanged, kMacrosChanged,
                        kListChanged, kUpToDate, kNoRecord, kPageChanged };

/// A short Polish description of a reason.
const char* PageReasonText(PageReason reason);

/// Decides one page. page_exists and page_time: the page as it is now;
/// inputs: its inputs' times now (0 for an input that takes no part or is
/// missing); recorded: the record of the page, or null when there is none
/// (ROZNA only).
PageReason DecidePage(DateMode mode, bool page_exists, long long page_time, const InputTimes& inputs,
                      const RecordedPage* recorded);

/// The record of one run: the records of the folders of its pages, read
/// before the pages, and those of the pages it writes, saved at its end.
/// Find may be called from any thread while nothing is loaded or noted.
class RunTimes {
 public:
  /// record_dir is the folder of the record files.
  explicit RunTimes(std::string record_dir) : record_dir_(std::move(record_dir)) {}

  /// Reads the records of the folder of page unless they were read.
  void LoadFor(std::string_view page);
  /// The record of a page, or null.
  const RecordedPage* Find(std::string_view page) const;
  /// A page was just written from inputs: records it with its time now.
  void Written(const std::string& page, const InputTimes& inputs);
  /// Writes the records of the pages written into their folders' files.
  /// False when one could not be written (all are tried); failed is then
  /// that file.
  bool Save(std::string* failed);

 private:
  std::string record_dir_;
  std::unordered_map<std::string, FolderTimes> loaded_;   ///< by folder
  std::unordered_map<std::string, FolderTimes> written_;  ///< by folder
  std::string last_folder_;                               ///< loaded last, for LoadFor
};

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_DATE_CHECK_H_

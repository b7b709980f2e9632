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
#include <vector>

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

/// The records of one folder as a run holds them while it lasts: the names
/// in byte order one after another, each with its record (about 56 bytes a
/// page, where a map of strings takes twice that).
class FolderRecords {
 public:
  FolderRecords() = default;
  explicit FolderRecords(const FolderTimes& times);
  /// The record of the page named name, or null.
  const RecordedPage* Find(std::string_view name) const;

 private:
  std::string names_;
  std::vector<std::size_t> ends_;  ///< where each name ends in names_
  std::vector<RecordedPage> records_;
};

/// The record of one run: the records of the folders of its pages, read
/// before the pages, and those of the pages it writes, saved as the run
/// goes (once many wait) and at its end. Find may be called from any thread
/// while nothing is loaded; Written and Save only on one.
class RunTimes {
 public:
  /// record_dir is the folder of the record files. The records of the pages
  /// written are saved once more than most_waiting wait.
  explicit RunTimes(std::string record_dir, std::size_t most_waiting = kMostWaiting)
      : record_dir_(std::move(record_dir)), most_waiting_(most_waiting) {}

  /// Reads the records of the folder of page unless they were read.
  void LoadFor(std::string_view page);
  /// The record of a page, or null.
  const RecordedPage* Find(std::string_view page) const;
  /// A page was just written from inputs: records it with its time now.
  void Written(const std::string& page, const InputTimes& inputs);
  /// Writes the records of the pages written into their folders' files.
  /// False when one could not be written, now or when records were saved
  /// before (all are tried); failed is then the first such file.
  bool Save(std::string* failed);

  /// Records of pages written that wait to be saved, at most, by default.
  static constexpr std::size_t kMostWaiting = std::size_t{1} << 16;

 private:
  /// The records of one folder's pages written, in the order written.
  struct Waiting {
    std::string names;
    std::vector<std::size_t> ends;
    std::vector<RecordedPage> records;
  };
  /// Saves every folder's records that wait.
  void SaveWaiting();

  std::string record_dir_;
  std::size_t most_waiting_;
  std::unordered_map<std::string, FolderRecords> loaded_;  ///< by folder
  std::unordered_map<std::string, Waiting> written_;       ///< by folder, not yet saved
  std::size_t waiting_ = 0;                                ///< records in written_
  std::string first_failed_;                               ///< of the saves so far
  bool failed_ = false;
  std::string last_folder_;                                ///< loaded last, for LoadFor
};

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_DATE_CHECK_H_

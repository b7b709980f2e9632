/*
 * Decides from file times whether a page has to be written, and keeps the records that the
 * "different" mode compares with. A RunTimes first loads the records of each page's folder with
 * LoadFor, and Find then looks a page up for DecidePage. Written collects new records apart from
 * the loaded ones, so decisions within a run rest on the state before it. Save, at the end, passes
 * what still waits to the record files and reports the first failure.
 */
#include "core/date_check.h"

#include <algorithm>
#include <vector>

#include "platform/file_io.h"

namespace kartownik {
namespace {

// A page's folder (no trailing separator) and its file name.
std::pair<std::string_view, std::string_view> SplitPage(std::string_view page) {
  // Both separators count, whichever comes last: "a/b\c.html" gives "a/b" and "c.html". The
  // results are views into page and live no longer than it does.
  const std::size_t slash = page.find_last_of("/\\");
  if (slash == std::string_view::npos) return {std::string_view(), page};
  return {page.substr(0, slash), page.substr(slash + 1)};
}

}  // namespace

DateMode DateModeOf(int setting) {
  // A switch and not a cast: a stray setting such as 7 would otherwise become a mode that
  // DecidePage has no case for.
  switch (setting) {
    case 1: return DateMode::kDifferent;
    case 2: return DateMode::kNewer;
    default: return DateMode::kEvery;
  }
}

const char* PageReasonText(PageReason reason) {
  switch (reason) {
    case PageReason::kAlways: return "zawsze";
    case PageReason::kNew: return "nowa strona";
    case PageReason::kDataChanged: return "zmieniony plik danych";
    case PageReason::kTemplateChanged: return "zmieniony wzorzec";
    case PageReason::kMacrosChanged: return "zmieniony plik makro";
    case PageReason::kListChanged: return "zmieniona lista";
    case PageReason::kUpToDate: return "aktualna";
    case PageReason::kNoRecord: return "brak zapisanych czasów";
    case PageReason::kPageChanged: return "strona zmieniona poza programem";
  }
  return "";
}

// The first test that matches gives the reason, so when both data and template changed, the data
// file is named.
PageReason DecidePage(DateMode mode, bool page_exists, long long page_time, const InputTimes& inputs,
                      const RecordedPage* recorded) {
  if (!page_exists) return PageReason::kNew;
  switch (mode) {
    case DateMode::kEvery:
      return PageReason::kAlways;
    case DateMode::kNewer:
      // Strictly newer: an input with the same time as the page counts as up to date, and a time
      // of 0 is not newer than an ordinary page time.
      if (inputs.data > page_time) return PageReason::kDataChanged;
      if (inputs.template_time > page_time) return PageReason::kTemplateChanged;
      if (inputs.macro > page_time) return PageReason::kMacrosChanged;
      if (inputs.list > page_time) return PageReason::kListChanged;
      return PageReason::kUpToDate;
    case DateMode::kDifferent:
      if (recorded == nullptr) return PageReason::kNoRecord;
      if (recorded->page != page_time) return PageReason::kPageChanged;
      // Differing in either direction counts: recorded 200 and now 150 rebuilds the page. A time
      // that Written recorded as -1 matches neither 0 nor an ordinary file time, so it forces a
      // rebuild as well.
      if (recorded->inputs.data != inputs.data) return PageReason::kDataChanged;
      if (recorded->inputs.template_time != inputs.template_time) return PageReason::kTemplateChanged;
      if (recorded->inputs.macro != inputs.macro) return PageReason::kMacrosChanged;
      if (recorded->inputs.list != inputs.list) return PageReason::kListChanged;
      return PageReason::kUpToDate;
  }
  return PageReason::kAlways;
}

FolderRecords::FolderRecords(const FolderTimes& times) {
  // Pointers are sorted, so the names are copied just once, into names_. For "a.html" and
  // "bc.html" that becomes "a.htmlbc.html" with ends_ 6 and 13; records_ has the same order.
  std::vector<const FolderTimes::value_type*> sorted;
  sorted.reserve(times.size());
  std::size_t bytes = 0;
  for (const auto& entry : times) {
    sorted.push_back(&entry);
    bytes += entry.first.size();
  }
  std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  names_.reserve(bytes);
  ends_.reserve(sorted.size());
  records_.reserve(sorted.size());
  for (const auto* entry : sorted) {
    names_ += entry->first;
    ends_.push_back(names_.size());
    records_.push_back(entry->second);
  }
}

// A binary search for the first name not less than the one sought. It relies on the byte order the
// constructor sorted by. The pointer returned leads into records_, so it is valid only while this
// object stays unchanged.
const RecordedPage* FolderRecords::Find(std::string_view name) const {
  auto name_at = [&](std::size_t i) {
    const std::size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(names_).substr(from, ends_[i] - from);
  };
  std::size_t low = 0, high = ends_.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (name_at(mid) < name) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // low equals the size when every name is smaller, or when there are none, hence the test before
  // name_at.
  return low < ends_.size() && name_at(low) == name ? &records_[low] : nullptr;
}

void RunTimes::LoadFor(std::string_view page) {
  const std::string_view folder = SplitPage(page).first;
  // last_folder_ starts out empty, which is also the folder of a page without a separator; the
  // second condition makes sure that such a first page is still loaded.
  if (folder == last_folder_ && !loaded_.empty()) return;
  last_folder_.assign(folder);
  auto [it, added] = loaded_.try_emplace(last_folder_);
  if (added) it->second = FolderRecords(ReadPageTimes(record_dir_, last_folder_));
}

const RecordedPage* RunTimes::Find(std::string_view page) const {
  const auto [folder, name] = SplitPage(page);
  const auto in_folder = loaded_.find(std::string(folder));
  if (in_folder == loaded_.end()) return nullptr;
  return in_folder->second.Find(name);
}

void RunTimes::Written(const std::string& page, const InputTimes& inputs) {
  RecordedPage record{0, inputs};
  // Without the page's own time there is nothing to compare with later, so no record is added.
  if (!FileModTime(page, record.page)) return;
  // File times are coarse (a clock tick; two seconds on FAT): an input whose
  // time is that close to the page's may have changed again after it was
  // read without its time changing. Its time is recorded as none, so the
  // next run builds the page again, from an input by then older.
  constexpr long long kCoarse = 2'000'000'000;
  for (long long* time : {&record.inputs.data, &record.inputs.template_time, &record.inputs.macro,
                          &record.inputs.list}) {
    // With a page time of 10 s, an input at 8.5 s becomes -1, while one at exactly 8 s keeps its
    // time. 0 stays 0, as that input took no part.
    if (*time != 0 && *time > record.page - kCoarse) *time = -1;
  }
  const auto [folder, name] = SplitPage(page);
  Waiting& waiting = written_[std::string(folder)];
  waiting.names += name;
  waiting.ends.push_back(waiting.names.size());
  waiting.records.push_back(record);
  // Saving before the run ends changes none of its decisions: it decides by
  // the records as they were before it (loaded_).
  if (++waiting_ > most_waiting_) SaveWaiting();
}

void RunTimes::SaveWaiting() {
  for (const auto& [folder, waiting] : written_) {
    // A page written twice keeps the record of its last writing.
    FolderTimes pages;
    for (std::size_t i = 0; i < waiting.ends.size(); ++i) {
      const std::size_t from = i == 0 ? 0 : waiting.ends[i - 1];
      pages[waiting.names.substr(from, waiting.ends[i] - from)] = waiting.records[i];
    }
    // UpdatePageTimes stands first in the condition, so it is called for the remaining folders
    // even after a failure; failed_ only keeps the first file name from being overwritten.
    if (!UpdatePageTimes(record_dir_, folder, pages) && !failed_) {
      failed_ = true;
      first_failed_ = PageTimesFile(record_dir_, folder);
    }
  }
  // Cleared after a failure as well: those records are not tried again, and Save reports the loss.
  written_.clear();
  waiting_ = 0;
}

bool RunTimes::Save(std::string* failed) {
  SaveWaiting();
  if (failed_ && failed != nullptr) *failed = first_failed_;
  // The result is taken before the failure state is reset, so a later Save reports only failures
  // that come after this one.
  const bool ok = !failed_;
  failed_ = false;
  first_failed_.clear();
  return ok;
}

}  // namespace kartownik

#include "core/date_check.h"

#include "platform/file_io.h"

namespace kartownik {
namespace {

// A page's folder (no trailing separator) and its file name.
std::pair<std::string_view, std::string_view> SplitPage(std::string_view page) {
  const std::size_t slash = page.find_last_of("/\\");
  if (slash == std::string_view::npos) return {std::string_view(), page};
  return {page.substr(0, slash), page.substr(slash + 1)};
}

}  // namespace

DateMode DateModeOf(int setting) {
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

PageReason DecidePage(DateMode mode, bool page_exists, long long page_time, const InputTimes& inputs,
                      const RecordedPage* recorded) {
  if (!page_exists) return PageReason::kNew;
  switch (mode) {
    case DateMode::kEvery:
      return PageReason::kAlways;
    case DateMode::kNewer:
      if (inputs.data > page_time) return PageReason::kDataChanged;
      if (inputs.template_time > page_time) return PageReason::kTemplateChanged;
      if (inputs.macro > page_time) return PageReason::kMacrosChanged;
      if (inputs.list > page_time) return PageReason::kListChanged;
      return PageReason::kUpToDate;
    case DateMode::kDifferent:
      if (recorded == nullptr) return PageReason::kNoRecord;
      if (recorded->page != page_time) return PageReason::kPageChanged;
      if (recorded->inputs.data != inputs.data) return PageReason::kDataChanged;
      if (recorded->inputs.template_time != inputs.template_time) return PageReason::kTemplateChanged;
      if (recorded->inputs.macro != inputs.macro) return PageReason::kMacrosChanged;
      if (recorded->inputs.list != inputs.list) return PageReason::kListChanged;
      return PageReason::kUpToDate;
  }
  return PageReason::kAlways;
}

void RunTimes::LoadFor(std::string_view page) {
  const std::string_view folder = SplitPage(page).first;
  if (folder == last_folder_ && !loaded_.empty()) return;
  last_folder_.assign(folder);
  auto [it, added] = loaded_.try_emplace(last_folder_);
  if (added) it->second = ReadPageTimes(record_dir_, last_folder_);
}

const RecordedPage* RunTimes::Find(std::string_view page) const {
  const auto [folder, name] = SplitPage(page);
  const auto in_folder = loaded_.find(std::string(folder));
  if (in_folder == loaded_.end()) return nullptr;
  const auto it = in_folder->second.find(std::string(name));
  return it == in_folder->second.end() ? nullptr : &it->second;
}

void RunTimes::Written(const std::string& page, const InputTimes& inputs) {
  RecordedPage record{0, inputs};
  if (!FileModTime(page, record.page)) return;
  // File times are coarse (a clock tick; two seconds on FAT): an input whose
  // time is that close to the page's may have changed again after it was
  // read without its time changing. Its time is recorded as none, so the
  // next run builds the page again, from an input by then older.
  constexpr long long kCoarse = 2'000'000'000;
  for (long long* time : {&record.inputs.data, &record.inputs.template_time, &record.inputs.macro,
                          &record.inputs.list}) {
    if (*time != 0 && *time > record.page - kCoarse) *time = -1;
  }
  const auto [folder, name] = SplitPage(page);
  written_[std::string(folder)][std::string(name)] = record;
}

bool RunTimes::Save(std::string* failed) {
  bool ok = true;
  for (const auto& [folder, pages] : written_) {
    if (!UpdatePageTimes(record_dir_, folder, pages) && ok) {
      ok = false;
      if (failed != nullptr) *failed = PageTimesFile(record_dir_, folder);
    }
  }
  written_.clear();
  return ok;
}

}  // namespace kartownik

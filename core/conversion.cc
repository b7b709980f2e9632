// The ordinary conversion run: every data file of the file list becomes a
// page beside it, from the last entry to the first.
#include "core/control_ids.h"
#include "core/window_state.h"
#include "core/page_builder.h"
#include "core/texts.h"

namespace kartownik {

SharedInputs WindowState::InputsFor(const std::string& template_path,
                                      const std::string& list_path) const {
  SharedInputs inputs;
  if (RunDateMode() == DateMode::kEvery && m_nDateMode != 1) return inputs;
  FileModTime(template_path, inputs.template_time);
  if (AnyOptionTicked()) FileModTime(m_strMacroFile, inputs.macro_time);
  if (!list_path.empty()) FileModTime(list_path, inputs.list_time);
  return inputs;
}

void WindowState::LoadTimesFor(const PageJobs& jobs, BuildOptions& options) {
  if (m_nDateMode != 1) return;
  if (times_ == nullptr) times_ = std::make_unique<RunTimes>(m_strTimesFolder);
  PageJob job;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    jobs.Get(k, job);
    times_->LoadFor(job.output_name);
  }
  options.times = times_.get();
}

void WindowState::SaveTimes() {
  if (times_ == nullptr) return;
  std::string failed;
  const bool saved = times_->Save(&failed);
  times_.reset();
  if (saved) return;
  ++report_.warnings;
  window_.ShowMessage(texts::kCannotWriteTimes + failed + texts::kEndTimesLost, texts::kCaptionWarning);
}

void WindowState::TellUpToDate() {
  if (m_bWindow && report_.AllUpToDate()) {
    window_.ShowMessage(texts::kAllUpToDate, texts::kCaptionSuccess);
  }
}

bool WindowState::CountPage(const PageJob& job, PageOutcome& outcome) {
  if (outcome.status == PageStatus::kWritten && !outcome.file.Commit()) {
    outcome.status = PageStatus::kCannotWrite;
  }
  if (outcome.status == PageStatus::kWritten && times_ != nullptr) {
    times_->Written(job.output_name, outcome.inputs);
  }
  if (m_build.on_page) m_build.on_page(job.data_path, job.output_name, outcome.status, outcome.reason);
  if ((outcome.status == PageStatus::kWritten || outcome.status == PageStatus::kWouldWrite) &&
      m_build.on_text) {
    m_build.on_text(job.data_path, job.output_name, outcome.text);
    std::string().swap(outcome.text);
  }
  switch (outcome.status) {
    case PageStatus::kWritten:
    case PageStatus::kWouldWrite:
      ++report_.pages_written;
      return true;
    case PageStatus::kUpToDate:
      ++report_.up_to_date;
      return true;
    case PageStatus::kNoData:
      ++report_.skipped;
      return true;
    case PageStatus::kCannotOpen:
    case PageStatus::kCannotWrite:
    case PageStatus::kNoMemory:
      report_.stopped = true;
      return false;
  }
  return true;
}

bool WindowState::SyncRunFolders(const StoreReport& store) {
  if (!store.metadata_lost.empty() && !report_.metadata_not_kept) {
    report_.metadata_not_kept = true;
    ++report_.warnings;
    window_.ShowMessage(PathMessage(texts::kMetadataNotKept, store.metadata_lost, texts::kMetadataNotKeptEnd),
                        texts::kCaptionWarning);
  }
  // A run that stopped still synced the pages it committed; its own message
  // is the one shown.
  if (store.unsynced_folder.empty() || report_.stopped) return true;
  window_.ShowMessage(texts::kCannotSyncFolder + store.unsynced_folder + texts::kEndStop,
                      texts::kCaptionWarning);
  report_.stopped = true;
  return false;
}

void WindowState::ConvertList() {
  report_ = RunReport{};
  LoadTickedMacros();
  const int n = window_.EntryCount();

  TextStream template_stream;
  if (!template_stream.Open(m_strTemplatePath)) {
    window_.ShowMessage(
        PathMessage(texts::kCannotOpenTemplate, m_strTemplatePath, texts::kEndStop, m_bWindow),
        texts::kCaptionWarning);
    report_.stopped = true;
    return;
  }
  TemplateProgram program, byte_program;
  BuildOptions options =
      PrepareTemplate(m_strTemplatePath, template_stream.TakeText(), program, byte_program);

  const std::string saved_title = window_.Title();
  window_.SetTitle(texts::kTitleConverting);
  window_.SetProgressRange(IDC_LIST_PROGRESS, 1);
  window_.SetProgressRange(IDC_FILE_PROGRESS, n);

  // Job k is entry n-1-k: the last entry first.
  PageJobs jobs;
  jobs.Reserve(static_cast<std::size_t>(n));
  std::string entry;
  for (int k = 0; k < n; ++k) {
    window_.EntryTextInto(n - 1 - k, entry);
    jobs.Add(entry);
  }
  LoadTimesFor(jobs, options);
  const StoreReport store = RunPages(
      jobs, program, m_macros, m_nMaxPageSize, options, InputsFor(m_strTemplatePath, m_strListFile),
      [&](std::size_t k) { window_.SetProgressPos(IDC_FILE_PROGRESS, static_cast<int>(k)); },
      [&](std::size_t k, const PageJob& job, PageOutcome& outcome) {
        if (!CountPage(job, outcome)) {
          // The run stops here: this entry and those before it stay in the
          // list, and the page on disk is as it was.
          const char* opening = outcome.status == PageStatus::kCannotOpen ? texts::kCannotOpenHtml
                                : outcome.status == PageStatus::kNoMemory ? texts::kNoMemoryForHtml
                                                                           : texts::kCannotWriteHtml;
          window_.ShowMessage(opening + job.output_name + DataSizeNote(outcome) + texts::kEndStop,
                              texts::kCaptionWarning);
          window_.SetTitle(saved_title);
          return false;
        }
        if (outcome.status == PageStatus::kNoData) {
          window_.ShowMessage(
              PathMessage(texts::kCannotOpenData, job.data_path, texts::kEndSkip, m_bWindow),
              texts::kCaptionWarning);
        }
        if (outcome.utf8_source) WarnUtf8Source(job.data_path);
        if (m_bClearAfter != 0) window_.RemoveEntry(n - 1 - static_cast<int>(k));
        return true;
      });
  if (!SyncRunFolders(store)) window_.SetTitle(saved_title);
  SaveTimes();
  if (report_.stopped) return;

  window_.SetProgressPos(IDC_LIST_PROGRESS, 1);
  window_.SetProgressPos(IDC_FILE_PROGRESS, n);
  window_.SetTitle(saved_title);
  TellUpToDate();
}

}  // namespace kartownik

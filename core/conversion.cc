// The ordinary conversion run: every data file of the file list becomes a
// page beside it, from the last entry to the first.
#include "core/control_ids.h"
#include "core/window_state.h"
#include "core/page_builder.h"
#include "core/texts.h"

namespace kartownik {

// Collects the input times that all pages of a run share; the data file's time differs per page
// and is not among them.
SharedInputs WindowState::InputsFor(const std::string& template_path,
                                      const std::string& list_path) const {
  SharedInputs inputs;
  // With setting 1 the times are read even when RunDateMode() gives kEvery: no page is decided by
  // them then, but CountPage still records them for the next run.
  if (RunDateMode() == DateMode::kEvery && m_nDateMode != 1) return inputs;
  FileModTime(template_path, inputs.template_time);
  // The macro file takes part only while an option is ticked; otherwise its time stays as
  // initialised, so editing that file does not make pages out of date.
  if (AnyOptionTicked()) FileModTime(m_strMacroFile, inputs.macro_time);
  if (!list_path.empty()) FileModTime(list_path, inputs.list_time);
  return inputs;
}

// Must finish before RunPages starts, because RunTimes allows Find from other threads only while
// nothing is being loaded. It does nothing unless the date setting is 1, and times_ then stays
// null, which CountPage and SaveTimes test.
void WindowState::LoadTimesFor(const PageJobs& jobs, BuildOptions& options) {
  if (m_nDateMode != 1) return;
  if (times_ == nullptr) times_ = std::make_unique<RunTimes>(m_strTimesFolder);
  PageJob job;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    jobs.Get(k, job);
    times_->LoadFor(job.output_name);
  }
  // A borrowed pointer: times_ keeps ownership, and SaveTimes destroys the object, so
  // options.times must not be used after that.
  options.times = times_.get();
}

// Runs after a stopped run too, so that pages committed before the stop keep their records. A
// failed save counts as a warning and leaves report_.stopped alone: the pages themselves are
// written.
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

// Settles one page's outcome: commits the file, records its times, tells the callbacks and counts
// it. Returns false when the run has to stop.
bool WindowState::CountPage(const PageJob& job, PageOutcome& outcome) {
  // Commit comes first because it can still turn kWritten into kCannotWrite; the record, the
  // callbacks and the counts below must see the final status.
  if (outcome.status == PageStatus::kWritten && !outcome.file.Commit()) {
    outcome.status = PageStatus::kCannotWrite;
  }
  if (outcome.status == PageStatus::kWritten && times_ != nullptr) {
    // Written reads the page's own time from disk, so the new file has to be in place by now.
    times_->Written(job.output_name, outcome.inputs);
  }
  if (m_build.on_page) m_build.on_page(job.data_path, job.output_name, outcome.status, outcome.reason);
  if ((outcome.status == PageStatus::kWritten || outcome.status == PageStatus::kWouldWrite) &&
      m_build.on_text) {
    m_build.on_text(job.data_path, job.output_name, outcome.text);
    // Swapping with an empty string releases the buffer, which clear() need not do, so page texts
    // do not pile up in memory.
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
    // A missing data file is not a failure of the run: the page is counted as skipped and the run
    // goes on.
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

void WindowState::SyncRunFolders(const StoreReport& store,
                                 const std::function<void(const std::string&)>& stop) {
  // The flag in report_ limits this warning to one per report, however many folders are affected.
  if (!store.metadata_lost.empty() && !report_.metadata_not_kept) {
    report_.metadata_not_kept = true;
    ++report_.warnings;
    window_.ShowMessage(PathMessage(texts::kMetadataNotKept, store.metadata_lost, texts::kMetadataNotKeptEnd),
                        texts::kCaptionWarning);
  }
  // A run that stopped still synced the pages it committed; its own message
  // is the one shown.
  if (store.unsynced_folder.empty() || report_.stopped) return;
  stop(texts::kCannotSyncFolder + store.unsynced_folder + texts::kEndStop);
}

// Runs one list: opens the template, lets the caller fill the jobs, loads the recorded times,
// builds the pages, then syncs folders and saves times. The template is opened before list.begin,
// so a missing one stops the run before the window has changed.
bool WindowState::RunList(const ListRun& list) {
  TextStream template_stream;
  if (!template_stream.Open(list.template_path)) {
    list.stop(PathMessage(texts::kCannotOpenTemplate, list.template_path, texts::kEndStop, m_bWindow));
    return false;
  }
  TemplateProgram program, byte_program;
  BuildOptions options =
      PrepareTemplate(list.template_path, template_stream.TakeText(), program, byte_program);
  PageJobs jobs;
  list.begin(jobs);
  jobs.ShrinkToFit();
  LoadTimesFor(jobs, options);
  const StoreReport store = RunPages(
      jobs, program, m_macros, m_nMaxPageSize, options, InputsFor(list.template_path, list.list_path),
      list.before,
      [&](std::size_t first, std::size_t end) {
        // Pages found up to date before the run: counted and shown as any
        // other. A page's paths are read only for on_page, all that
        // CountPage tells of a page left as it is.
        PageJob job;
        // One outcome serves the whole range: CountPage changes nothing in it for a page that is
        // up to date.
        PageOutcome outcome;
        outcome.status = PageStatus::kUpToDate;
        outcome.reason = PageReason::kUpToDate;
        for (std::size_t k = first; k < end; ++k) {
          list.before(k);
          if (m_build.on_page) jobs.Get(k, job);
          (void)CountPage(job, outcome);
          if (list.job_done) list.job_done(k);
        }
        return true;
      },
      [&](std::size_t k, const PageJob& job, PageOutcome& outcome) {
        if (!CountPage(job, outcome)) {
          // The run stops here: this entry and those before it stay in the
          // list, and the page on disk is as it was.
          const char* opening =
              outcome.status == PageStatus::kCannotOpen
                  ? (list.member ? texts::kCannotOpenHtmlLower : texts::kCannotOpenHtml)
              : outcome.status == PageStatus::kNoMemory
                  ? texts::kNoMemoryForHtml
                  : (list.member ? texts::kCannotWriteHtmlLower : texts::kCannotWriteHtml);
          list.stop(opening + job.output_name + DataSizeNote(outcome) + texts::kEndStop);
          return false;
        }
        // CountPage returned true for this status, so after the message the entry still reaches
        // job_done like a written page.
        if (outcome.status == PageStatus::kNoData) {
          window_.ShowMessage(PathMessage(texts::kCannotOpenData, job.data_path,
                                          list.member ? texts::kEndSkipThis : texts::kEndSkip, m_bWindow),
                              texts::kCaptionWarning);
        }
        if (outcome.utf8_source) WarnUtf8Source(job.data_path);
        if (list.job_done) list.job_done(k);
        return true;
      });
  // Syncing comes before the return value is formed, since a folder that cannot be synced calls
  // list.stop. The times are saved either way.
  SyncRunFolders(store, list.stop);
  SaveTimes();
  return !report_.stopped;
}

void WindowState::ConvertList() {
  report_ = RunReport{};
  LoadTickedMacros();
  // Taken once, before entries are removed: the mapping between jobs and entries below relies on
  // the original count.
  const int n = window_.EntryCount();
  std::string saved_title;
  // list.stop may be called before list.begin, when the template cannot be opened. saved_title is
  // still empty then and must not be set as the title.
  bool converting = false;
  ListRun list;
  list.template_path = m_strTemplatePath;
  list.list_path = m_strListFile;
  list.begin = [&](PageJobs& jobs) {
    saved_title = window_.Title();
    converting = true;
    window_.SetTitle(texts::kTitleConverting);
    window_.SetProgressRange(IDC_LIST_PROGRESS, 1);
    window_.SetProgressRange(IDC_FILE_PROGRESS, n);
    // Job k is entry n-1-k: the last entry first.
    if (const EntryList* entries = window_.StoredEntries(); entries != nullptr) {
      jobs.TakeEntriesLastFirst(*entries);
      return;
    }
    jobs.Reserve(static_cast<std::size_t>(n));
    std::string entry;
    for (int k = 0; k < n; ++k) {
      window_.EntryTextInto(n - 1 - k, entry);
      jobs.Add(entry);
    }
  };
  list.before = [&](std::size_t k) { window_.SetProgressPos(IDC_FILE_PROGRESS, static_cast<int>(k)); };
  list.job_done = [&](std::size_t k) {
    // Removing from the end keeps the remaining indexes right: with n = 3, jobs 0, 1 and 2 remove
    // entries 2, 1 and 0. In the other direction each removal would shift the entries still to
    // come.
    if (m_bClearAfter != 0) window_.RemoveEntry(n - 1 - static_cast<int>(k));
  };
  list.stop = [&](const std::string& message) {
    window_.ShowMessage(message, texts::kCaptionWarning);
    if (converting) window_.SetTitle(saved_title);
    report_.stopped = true;
  };
  // list.stop has already put the title back, and the bars stay where the run ended.
  if (!RunList(list)) return;

  window_.SetProgressPos(IDC_LIST_PROGRESS, 1);
  window_.SetProgressPos(IDC_FILE_PROGRESS, n);
  window_.SetTitle(saved_title);
  TellUpToDate();
}

}  // namespace kartownik

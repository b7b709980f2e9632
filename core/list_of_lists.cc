// The list-of-lists run: every entry is a list file naming its own template,
// options and data files.
//
// A member list file is read by the run's own rules (ParseMemberList). Its
// option lines tick their boxes, and each list is built with the macro
// commands of its own ticked boxes. Relative paths in a member list (its
// template and data lines) are taken, as the list's own path was, from the
// folder of the list of lists that was loaded: the folder that was current
// when such lists were built by hand.
#include "core/control_ids.h"
#include "core/window_state.h"
#include "core/page_builder.h"
#include "platform/cp1250.h"
#include "platform/text_stream.h"
#include "core/texts.h"
#include "files/list_file.h"
#include "files/list_paths.h"

namespace kartownik {

void WindowState::ConvertListOfLists() {
  report_ = RunReport{};
  const int n_lists = window_.EntryCount();
  const std::string saved_title = window_.Title();
  window_.SetTitle(texts::kTitleConverting);

  auto stop = [&](const std::string& message) {
    window_.ShowMessage(message, texts::kCaptionWarning);
    window_.SetTitle(saved_title);
    report_.stopped = true;
  };


  const std::string folder = ListFolder();
  int last_m = -1;
  for (int i = n_lists - 1; i >= 0; --i) {
    const std::string list_path = window_.EntryText(i);
    TextStream list;
    if (!list.Open(list_path)) {
      stop(PathMessage(texts::kCannotOpenList, list_path, texts::kEndStop, m_bWindow));
      return;
    }
    TextStream utf8(StoredTextToUtf8(list.Text()));
    MemberList member = ParseMemberList(utf8);
    const std::string template_path = ResolveListPath(member.template_path, folder, m_drives).path;
    window_.SetControlText(IDC_TEMPLATE_NAME, member.template_name);
    ClearOptionBoxes();
    // Option lines tick their boxes wherever they stand.
    for (const std::string& word : member.option_words) TickOptionLine(word);
    LoadTickedMacros();

    TextStream template_stream;
    if (!template_stream.Open(template_path)) {
      stop(PathMessage(texts::kCannotOpenTemplate, template_path, texts::kEndStop, m_bWindow));
      return;
    }
    TemplateProgram program, byte_program;
    BuildOptions options =
        PrepareTemplate(template_path, template_stream.TakeText(), program, byte_program);

    const int m = static_cast<int>(member.data_lines.size());
    PageJobs jobs;
    jobs.Reserve(member.data_lines.size());
    for (std::string& line : member.data_lines) {
      jobs.Add(ResolveListPath(line, folder, m_drives).path);
      std::string().swap(line);
    }
    std::vector<std::string>().swap(member.data_lines);

    window_.SetProgressRange(IDC_LIST_PROGRESS, n_lists);
    window_.SetProgressRange(IDC_FILE_PROGRESS, m);
    LoadTimesFor(jobs, options);
    const StoreReport store = RunPages(
        jobs, program, m_macros, m_nMaxPageSize, options, InputsFor(template_path, list_path),
        [&](std::size_t k) {
          window_.SetProgressPos(IDC_LIST_PROGRESS, n_lists - 1 - i);
          window_.SetProgressPos(IDC_FILE_PROGRESS, static_cast<int>(k));
        },
        [&](std::size_t, const PageJob& job, PageOutcome& outcome) {
          if (!CountPage(job, outcome)) {
            const char* opening =
                outcome.status == PageStatus::kCannotOpen  ? texts::kCannotOpenHtmlLower
                : outcome.status == PageStatus::kNoMemory ? texts::kNoMemoryForHtml
                                                          : texts::kCannotWriteHtmlLower;
            stop(opening + job.output_name + DataSizeNote(outcome) + texts::kEndStop);
            return false;
          }
          if (outcome.status == PageStatus::kNoData) {
            window_.ShowMessage(
                PathMessage(texts::kCannotOpenData, job.data_path, texts::kEndSkipThis, m_bWindow),
                texts::kCaptionWarning);
          }
          if (outcome.utf8_source) WarnUtf8Source(job.data_path);
          return true;
        });
    if (!SyncRunFolders(store)) window_.SetTitle(saved_title);
    SaveTimes();
    if (report_.stopped) return;
    window_.SetProgressPos(IDC_FILE_PROGRESS, m);
    window_.SetProgressPos(IDC_LIST_PROGRESS, n_lists - 1 - i);
    if (m_bClearAfter != 0) window_.RemoveEntry(i);
    last_m = m;
  }

  if (m_bClearAfter != 0) {
    window_.EnableControl(IDC_LOAD_TEMPLATE, true);
    window_.EnableControl(IDC_TEMPLATE_NAME, true);
  }
  window_.SetProgressPos(IDC_LIST_PROGRESS, n_lists);
  // With no list handled there is no last list: the inner bar stays as it is.
  if (last_m >= 0) window_.SetProgressPos(IDC_FILE_PROGRESS, last_m);
  window_.SetTitle(saved_title);
  window_.ShowMessage(m_bWindow && report_.AllUpToDate()
                          ? std::string(texts::kListOfListsDone) + "\n" + texts::kAllUpToDate
                          : std::string(texts::kListOfListsDone),
                      texts::kCaptionSuccess);
}

}  // namespace kartownik

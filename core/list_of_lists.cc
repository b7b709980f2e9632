// The list-of-lists run: every entry is a list file naming its own template,
// options and data files.
//
// A member list file is read by the run's own rules: its first character is
// dropped (the "-" of the template line), the rest of line 1 is the template
// path, line 2 the template name, and the lines after them are option lines
// ("$" and a word) and data lines. Option lines tick their boxes wherever
// they stand, and each list is built with the macro commands of its own
// ticked boxes.
#include "core/control_ids.h"
#include "core/window_state.h"
#include "core/page_builder.h"
#include "platform/text_stream.h"
#include "core/texts.h"
#include "files/list_file.h"
#include "files/read_line.h"

namespace kartownik {

void WindowState::ConvertListOfLists() {
  m_report = RunReport{};
  const int n_lists = m_window.EntryCount();
  const std::string saved_title = m_window.Title();
  m_window.SetTitle(texts::kTitleConverting);

  auto stop = [&](const std::string& message) {
    m_window.ShowMessage(message, texts::kCaptionWarning);
    m_window.SetTitle(saved_title);
    m_report.stopped = true;
  };


  int last_m = -1;
  std::string line;
  for (int i = n_lists - 1; i >= 0; --i) {
    const std::string list_path = m_window.EntryText(i);
    TextStream list;
    if (!list.Open(list_path)) {
      stop(texts::kCannotOpenList + list_path + texts::kEndStop);
      return;
    }
    list.Get();  // the first character is dropped, whatever it is
    std::string template_path;
    std::string template_name;
    ReadLine(list, template_path);
    ReadLine(list, template_name);
    m_window.SetControlText(IDC_TEMPLATE_NAME, template_name);
    for (int box : {IDC_OPT_ISO2, IDC_OPT_ISO1, IDC_OPT_NBSP, IDC_OPT_EMAIL, IDC_SAVE_OPTIONS}) {
      m_window.SetCheckState(box, false);
    }

    // Count the data lines and tick the options.
    int m = 0;
    for (;;) {
      const bool ended_by_lf = ReadLine(list, line);
      if (!ended_by_lf) {
        // An unterminated last line is a data line whatever it begins with,
        // as the list-file reader takes it as an entry.
        if (!line.empty()) ++m;
        break;
      }
      if (!line.empty() && line[0] == '$') {
        m_window.SetCheckState(IDC_SAVE_OPTIONS, true);
        if (const int box = OptionBoxForWord(line.substr(1)); box != 0) {
          m_window.SetCheckState(box, true);
        }
      } else {
        ++m;
      }
    }
    LoadTickedMacros();

    // Back to the data lines: after the first two lines of the file.
    list.Rewind();
    ReadLine(list, line);
    ReadLine(list, line);

    TextStream template_stream;
    if (!template_stream.Open(template_path)) {
      stop(texts::kCannotOpenTemplate + template_path + texts::kEndStop);
      return;
    }
    const TemplateProgram program(template_stream.TakeText());

    // The data lines in file order; option lines between them are passed over.
    std::vector<PageJob> jobs(static_cast<std::size_t>(m));
    for (PageJob& job : jobs) {
      bool ended_by_lf = ReadLine(list, line);
      while (ended_by_lf && !line.empty() && line[0] == '$') ended_by_lf = ReadLine(list, line);
      job.data_path = line;
      job.output_name = MakeOutputName(line);
    }

    m_window.SetProgressRange(IDC_LIST_PROGRESS, n_lists);
    m_window.SetProgressRange(IDC_FILE_PROGRESS, m);
    RunPages(
        jobs, program, m_macros, m_nMaxPageSize, m_build, InputsFor(template_path, list_path),
        [&](std::size_t k) {
          m_window.SetProgressPos(IDC_LIST_PROGRESS, n_lists - 1 - i);
          m_window.SetProgressPos(IDC_FILE_PROGRESS, static_cast<int>(k));
        },
        [&](std::size_t k, PageOutcome& outcome) {
          const PageJob& job = jobs[k];
          if (!CountPage(job, outcome)) {
            const char* opening = outcome.status == PageStatus::kCannotOpen
                                      ? texts::kCannotOpenHtmlLower
                                      : texts::kCannotWriteHtmlLower;
            stop(opening + job.output_name + texts::kEndStop);
            return false;
          }
          if (outcome.status == PageStatus::kNoData) {
            m_window.ShowMessage(texts::kCannotOpenData + job.data_path + texts::kEndSkipThis,
                                texts::kCaptionWarning);
          }
          return true;
        });
    if (m_report.stopped) return;
    m_window.SetProgressPos(IDC_FILE_PROGRESS, m);
    m_window.SetProgressPos(IDC_LIST_PROGRESS, n_lists - 1 - i);
    if (m_bClearAfter != 0) m_window.RemoveEntry(i);
    last_m = m;
  }

  if (m_bClearAfter != 0) {
    m_window.EnableControl(IDC_LOAD_TEMPLATE, true);
    m_window.EnableControl(IDC_TEMPLATE_NAME, true);
  }
  m_window.SetProgressPos(IDC_LIST_PROGRESS, n_lists);
  // With no list handled there is no last list: the inner bar stays as it is.
  if (last_m >= 0) m_window.SetProgressPos(IDC_FILE_PROGRESS, last_m);
  m_window.SetTitle(saved_title);
  m_window.ShowMessage(texts::kListOfListsDone, texts::kCaptionSuccess);
}

}  // namespace kartownik

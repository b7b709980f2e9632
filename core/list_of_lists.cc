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
    ListText list;
    if (!OpenListFile(list_path, list)) {
      stop(PathMessage(texts::kCannotOpenList, list_path, texts::kEndStop, m_bWindow));
      return;
    }
    const MemberList member = ParseMemberList(list.stream, list.cp1250);
    const std::string template_path = ResolveListPath(member.template_path, folder, m_drives).path;
    window_.SetControlText(IDC_TEMPLATE_NAME, member.template_name);
    ClearOptionBoxes();
    // Option lines tick their boxes wherever they stand.
    for (const std::string& word : member.option_words) TickOptionLine(word);
    LoadTickedMacros();

    const int m = static_cast<int>(member.data_lines);
    ListRun run;
    run.template_path = template_path;
    run.list_path = list_path;
    run.member = true;
    run.begin = [&](PageJobs& jobs) {
      jobs.Reserve(member.data_lines);
      ReadMemberDataLines(
          list.stream, member,
          [&](std::string& line) { jobs.Add(ResolveListPath(line, folder, m_drives).path); },
          list.cp1250);
      list = ListText();
      window_.SetProgressRange(IDC_LIST_PROGRESS, n_lists);
      window_.SetProgressRange(IDC_FILE_PROGRESS, m);
    };
    run.before = [&](std::size_t k) {
      window_.SetProgressPos(IDC_LIST_PROGRESS, n_lists - 1 - i);
      window_.SetProgressPos(IDC_FILE_PROGRESS, static_cast<int>(k));
    };
    run.stop = stop;
    if (!RunList(run)) return;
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

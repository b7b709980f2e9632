// Reading and writing list files.
//
// A list file is a header, then entries, one a line:
//   "-" template path, followed by the template name line (any text);
//   "$" option word (ISO2, ISO1, NBSP, EMAIL), ticking its box;
//   "+" the list-of-lists mark: the entries are list files;
// the first line that is none of these is the first entry, and every line
// after it is an entry verbatim. An unterminated last line is always an entry.
#include "files/list_file.h"

#include "core/control_ids.h"
#include "core/window_state.h"
#include "core/texts.h"
#include "files/read_line.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {

int OptionBoxForWord(const std::string& word) {
  if (word == "ISO2") return IDC_OPT_ISO2;
  if (word == "ISO1") return IDC_OPT_ISO1;
  if (word == "NBSP") return IDC_OPT_NBSP;
  if (word == "EMAIL") return IDC_OPT_EMAIL;
  return 0;
}

bool WindowState::LoadListFile(const std::string& path) {
  TextStream stream;
  if (!stream.Open(path)) {
    m_window.ShowMessage(texts::kCannotOpenList + path, texts::kCaptionWarning);
    return false;
  }
  m_bListOfLists = 0;
  m_window.EnableControl(IDC_TEMPLATE_NAME, true);
  m_window.EnableControl(IDC_LOAD_TEMPLATE, true);
  for (int box : {IDC_OPT_ISO2, IDC_OPT_ISO1, IDC_OPT_NBSP, IDC_OPT_EMAIL, IDC_SAVE_OPTIONS}) {
    m_window.SetCheckState(box, false);
  }

  bool header = true;
  std::string line;
  for (;;) {
    if (!ReadLine(stream, line)) break;
    if (!header) {
      m_window.AddEntry(line);
      continue;
    }
    const char first = line.empty() ? '\0' : line[0];
    if (first == '-') {
      m_strTemplatePath = line.substr(1);
      if (!ReadLine(stream, line)) break;  // the unterminated line is an entry
      m_window.SetControlText(IDC_TEMPLATE_NAME, line);
      LoadTemplateDescription();
    } else if (first == '$') {
      m_window.SetCheckState(IDC_SAVE_OPTIONS, true);
      if (const int box = OptionBoxForWord(line.substr(1)); box != 0) {
        m_window.SetCheckState(box, true);
      }
    } else if (first == '+') {
      m_bListOfLists = 1;
      m_window.EnableControl(IDC_TEMPLATE_NAME, false);
      m_window.SetControlText(IDC_TEMPLATE_DESCRIPTION, texts::kListOfListsDescription);
      m_window.EnableControl(IDC_LOAD_TEMPLATE, false);
      m_window.EnableControl(IDC_CONVERT, true);
      header = false;
    } else {
      header = false;
      m_window.AddEntry(line);
    }
  }
  if (!line.empty()) m_window.AddEntry(line);
  m_window.SetTitle(texts::kTitleListPrefix + FileNameOf(path));
  m_strListFile = path;
  return true;
}

bool WindowState::SaveListFile(const std::string& path) {
  std::string text;
  if (m_bTemplateLoaded == 1) {
    text += '-';
    text += m_strTemplatePath;
    text += '\n';
    text += m_window.ControlText(IDC_TEMPLATE_NAME);
    text += '\n';
  }
  if (m_window.CheckState(IDC_SAVE_OPTIONS)) {
    static constexpr struct {
      int box;
      const char* line;
    } kOptions[] = {{IDC_OPT_ISO2, "$ISO2\n"},
                    {IDC_OPT_ISO1, "$ISO1\n"},
                    {IDC_OPT_NBSP, "$NBSP\n"},
                    {IDC_OPT_EMAIL, "$EMAIL\n"}};
    for (const auto& option : kOptions) {
      if (m_window.CheckState(option.box)) text += option.line;
    }
  }
  for (int i = m_window.EntryCount() - 1; i >= 0; --i) {
    text += m_window.EntryText(i);
    text += '\n';
  }
  return WriteTextFileAtomic(path, text);
}

}  // namespace kartownik

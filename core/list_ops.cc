// Loading a list file into the window and saving the window's list.
#include "core/control_ids.h"
#include "core/options.h"
#include "core/texts.h"
#include "core/window_state.h"
#include "files/list_file.h"

namespace kartownik {

// Unticks the box of each option in the save order and the save-options box itself, so that
// LoadListFile starts clean and no tick from an earlier list survives.
void WindowState::ClearOptionBoxes() {
  for (const OptionInfo* option : OptionsInSaveOrder()) m_window.SetCheckState(option->box, false);
  m_window.SetCheckState(IDC_SAVE_OPTIONS, false);
}

// An option line in a file means options were saved with it, so the save-options box is ticked
// even when the word has no box (0).
void WindowState::TickOptionLine(const std::string& word) {
  m_window.SetCheckState(IDC_SAVE_OPTIONS, true);
  if (const int box = OptionBoxForWord(word); box != 0) m_window.SetCheckState(box, true);
}

bool WindowState::LoadListFile(const std::string& path) {
  ListFile list;
  // A failed read returns before any window state changes, so the current list stays as it was.
  if (!ReadListFile(path, list)) {
    m_window.ShowMessage(texts::kCannotOpenList + path, texts::kCaptionWarning);
    return false;
  }
  // Undoes what a list-of-lists line does below; it must come before the header loop, which may
  // set it again.
  m_bListOfLists = 0;
  m_window.EnableControl(IDC_TEMPLATE_NAME, true);
  m_window.EnableControl(IDC_LOAD_TEMPLATE, true);
  ClearOptionBoxes();

  for (const ListHeaderLine& line : list.header) {
    switch (line.kind) {
      case ListHeaderLine::Kind::kTemplate:
        m_strTemplatePath = line.text;
        // Without a name only the path changes, and the description is not reloaded.
        if (line.has_name) {
          m_window.SetControlText(IDC_TEMPLATE_NAME, line.name);
          LoadTemplateDescription();
        }
        break;
      case ListHeaderLine::Kind::kOption:
        TickOptionLine(line.text);
        break;
      case ListHeaderLine::Kind::kListOfLists:
        m_bListOfLists = 1;
        m_window.EnableControl(IDC_TEMPLATE_NAME, false);
        m_window.SetControlText(IDC_TEMPLATE_DESCRIPTION, texts::kListOfListsDescription);
        m_window.EnableControl(IDC_LOAD_TEMPLATE, false);
        m_window.EnableControl(IDC_CONVERT, true);
        break;
    }
  }
  for (const std::string& entry : list.entries) m_window.AddEntry(entry);
  m_window.SetTitle(texts::kTitleListPrefix + FileNameOf(path));
  m_strListFile = path;
  return true;
}

bool WindowState::SaveListFile(const std::string& path) {
  ListFile list;
  if (m_bTemplateLoaded == 1) {
    list.header.push_back({ListHeaderLine::Kind::kTemplate, m_strTemplatePath,
                           m_window.ControlText(IDC_TEMPLATE_NAME), true});
  }
  // With this box clear, ticked options are left out of the file.
  if (m_window.CheckState(IDC_SAVE_OPTIONS)) {
    for (const OptionInfo* option : OptionsInSaveOrder()) {
      if (m_window.CheckState(option->box)) {
        list.header.push_back({ListHeaderLine::Kind::kOption, std::string(option->word), {}, false});
      }
    }
  }
  // Entries are written last to first: a window holding A, B, C gives C, B, A.
  for (int i = m_window.EntryCount() - 1; i >= 0; --i) list.entries.push_back(m_window.EntryText(i));
  return WriteListFile(path, list);
}

}  // namespace kartownik

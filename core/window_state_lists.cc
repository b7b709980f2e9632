// Loading a list file into the window and saving the window's list.
#include "core/control_ids.h"
#include "core/options.h"
#include "core/page_encoding.h"
#include "core/texts.h"
#include "core/window_state.h"
#include "files/list_file.h"

namespace kartownik {

void WindowState::ClearOptionBoxes() {
  for (const OptionInfo* option : OptionsInSaveOrder()) window_.SetCheckState(option->box, false);
  window_.SetCheckState(IDC_OPT_REPLACE_FILE, false);
  window_.SetCheckState(IDC_SAVE_OPTIONS, false);
}

void WindowState::TickOptionLine(const std::string& word) {
  window_.SetCheckState(IDC_SAVE_OPTIONS, true);
  if (word.starts_with(kUserSectionWord)) {
    ChooseUserSection(word.substr(kUserSectionWord.size()));
  } else if (const int box = OptionBoxForWord(word); box != 0) {
    window_.SetCheckState(box, true);
  }
}

bool WindowState::LoadListFile(const std::string& given) {
  const std::string path = FullPath(given);
  ListText text;
  if (!OpenListFile(path, text)) {
    window_.ShowMessage(texts::kCannotOpenList + path, texts::kCaptionWarning);
    return false;
  }
  m_bListOfLists = 0;
  window_.EnableControl(IDC_TEMPLATE_NAME, true);
  window_.EnableControl(IDC_LOAD_TEMPLATE, true);
  ClearOptionBoxes();
  // Relative paths are taken from the list's folder from now on, whatever
  // folder becomes current later.
  m_strListFile = path;
  const std::string folder = FolderOf(path);

  // Each line acts as it is read: the entries go to the window one by one,
  // never held together as strings.
  auto header_line = [&](ListHeaderLine&& line) {
    switch (line.kind) {
      case ListHeaderLine::Kind::kTemplate:
        m_strTemplatePath = ResolveListPath(line.text, folder, m_drives).path;
        if (line.has_name) {
          window_.SetControlText(IDC_TEMPLATE_NAME, line.name);
          LoadTemplateDescription();
        }
        break;
      case ListHeaderLine::Kind::kOption:
        TickOptionLine(line.text);
        break;
      case ListHeaderLine::Kind::kListOfLists:
        m_bListOfLists = 1;
        window_.EnableControl(IDC_TEMPLATE_NAME, false);
        window_.SetControlText(IDC_TEMPLATE_DESCRIPTION, texts::kListOfListsDescription);
        window_.EnableControl(IDC_LOAD_TEMPLATE, false);
        window_.EnableControl(IDC_CONVERT, true);
        break;
    }
  };
  ListPath resolved;
  auto entry = [&](std::string& line) {
    // An empty line names no file: taken as an entry it would only be
    // reported as a data file that cannot be opened.
    if (line.empty()) return;
    ResolveListPathInto(line, folder, m_drives, resolved);
    window_.AddEntryCopy(resolved.path);
  };
  ParseListFileLines(text.stream, header_line, entry, text.cp1250);
  window_.SetTitle(texts::kTitleListPrefix + FileNameOf(path));
  return true;
}

bool WindowState::SaveListFile(const std::string& path) {
  ListFile list;
  if (m_bTemplateLoaded == 1) {
    list.header.push_back({ListHeaderLine::Kind::kTemplate, ListPathForFile(m_strTemplatePath, m_drives),
                           window_.ControlText(IDC_TEMPLATE_NAME), true});
  }
  if (window_.CheckState(IDC_SAVE_OPTIONS)) {
    for (const OptionInfo* option : OptionsInSaveOrder()) {
      if (window_.CheckState(option->box)) {
        list.header.push_back({ListHeaderLine::Kind::kOption, std::string(option->word), {}, false});
      }
    }
    if (const std::string section = UserSection(); !section.empty()) {
      // List text is held as UTF-8 and stored as a whole; a name the macro
      // file holds in Windows-1250 goes in as the letters it shows.
      list.header.push_back({ListHeaderLine::Kind::kOption,
                             std::string(kUserSectionWord) + ShownSectionName(section), {}, false});
    }
  }
  for (int i = window_.EntryCount() - 1; i >= 0; --i) {
    list.entries.push_back(ListPathForFile(window_.EntryText(i), m_drives));
  }
  return WriteListFile(path, list);
}

}  // namespace kartownik

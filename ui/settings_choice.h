// What the settings dialog's radio buttons stand for, for both windows (the
// Qt one and the Windows one): the buttons the five values tick when the
// dialog opens, and the values that the ticks give when it is confirmed.
#ifndef KARTOWNIK_UI_SETTINGS_CHOICE_H_
#define KARTOWNIK_UI_SETTINGS_CHOICE_H_

#include <array>

#include "core/control_ids.h"
#include "files/settings_file.h"

namespace kartownik {

/// The one button of each group that the values tick: file type, date
/// check, folders, list.
inline std::array<int, 4> TickedButtons(int bDataFilesFirst, int nDateMode, int bRememberDirs,
                                        int bClearAfter) {
  return {bDataFilesFirst == 1 ? IDC_FILTER_DATA : IDC_FILTER_LISTS,
          nDateMode == 0   ? IDC_DATE_ALWAYS
          : nDateMode == 1 ? IDC_DATE_DIFFERENT
                           : IDC_DATE_NEWER,
          bRememberDirs == 1 ? IDC_DIRS_REMEMBER : IDC_DIRS_FORGET,
          bClearAfter == 1 ? IDC_LIST_CLEAR : IDC_LIST_KEEP};
}

/// The settings the ticks give (ticked(id): whether button id is ticked);
/// the page size has no control and is the one received.
template <class Ticked>
Settings ChosenSettings(const Ticked& ticked, int nMaxPageSize) {
  Settings chosen;
  chosen.max_page_size = nMaxPageSize;
  chosen.data_files_first = ticked(IDC_FILTER_LISTS) ? 0 : 1;
  chosen.date_mode = ticked(IDC_DATE_DIFFERENT) ? 1 : ticked(IDC_DATE_NEWER) ? 2 : 0;
  chosen.remember_dirs = ticked(IDC_DIRS_REMEMBER) ? 1 : 0;
  chosen.clear_after = ticked(IDC_LIST_CLEAR) ? 1 : 0;
  return chosen;
}

}  // namespace kartownik

#endif  // KARTOWNIK_UI_SETTINGS_CHOICE_H_

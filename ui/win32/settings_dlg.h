// The settings dialog on Windows, dialog 130 "Ustawienia kartownika": shows
// the five settings and, when confirmed, writes them to the settings file.
// It never hands its values to the main window; the main window rereads
// the file.
#ifndef KARTOWNIK_UI_WIN32_SETTINGS_DLG_H_
#define KARTOWNIK_UI_WIN32_SETTINGS_DLG_H_

#include <windows.h>

#include <string>

namespace kartownik {

class CSettingsDlg {
 public:
  /// settings_path: the file OK writes.
  explicit CSettingsDlg(std::string settings_path);

  /// Stores the values the dialog shows and, for the page size, writes back.
  void SetValues(int bDataFilesFirst, int nDateMode, int bRememberDirs, int bClearAfter,
                 int nMaxPageSize);
  /// Runs the dialog modally, owned by owner: IDOK or IDCANCEL.
  INT_PTR DoModal(HWND owner);

  int m_nDateMode = 0;
  int m_bDataFilesFirst = 0;
  int m_bRememberDirs = 0;
  int m_bClearAfter = 1;
  int m_nMaxPageSize = 100000;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  /// Ticks the buttons of the members; never clears a tick.
  void DoDataExchange();
  void OnOK();
  bool Ticked(int id) const;

  HWND m_hWnd = nullptr;
  std::string m_strSettingsFile;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_WIN32_SETTINGS_DLG_H_

/*
 * Runs the settings dialog modally and saves what the user confirms. SetValues has to come before
 * DoModal, since the buttons are ticked from the members once, when the dialog starts. OK reads
 * the buttons back into a new Settings and writes it to the file; the members themselves keep the
 * values they were given.
 */
#include "ui/win32/settings_dlg.h"

#include <utility>

#include "core/texts.h"
#include "files/settings_file.h"
#include "res/resource.h"
#include "ui/settings_choice.h"
#include "ui/win32/wide_text.h"

namespace kartownik {

CSettingsDlg::CSettingsDlg(std::string settings_path)
    : m_strSettingsFile(std::move(settings_path)) {}

void CSettingsDlg::SetValues(int bDataFilesFirst, int nDateMode, int bRememberDirs,
                             int bClearAfter, int nMaxPageSize) {
  m_bDataFilesFirst = bDataFilesFirst;
  m_nDateMode = nDateMode;
  m_bRememberDirs = bRememberDirs;
  m_bClearAfter = bClearAfter;
  m_nMaxPageSize = nMaxPageSize;
}

INT_PTR CSettingsDlg::DoModal(HWND owner) {
  return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS), owner,
                           &CSettingsDlg::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CSettingsDlg::DialogProc(HWND window, UINT message, WPARAM wparam,
                                          LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    auto* self = reinterpret_cast<CSettingsDlg*>(lparam);
    // Set before DoDataExchange, which reaches the buttons through m_hWnd.
    self->m_hWnd = window;
    self->DoDataExchange();
    return TRUE;
  }
  auto* self = reinterpret_cast<CSettingsDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
  // Messages before WM_INITDIALOG find no object yet. Closing by the title bar also ends up at
  // IDCANCEL below, through the default processing.
  if (self == nullptr || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wparam)) {
    case IDOK:
      self->OnOK();
      return TRUE;
    case IDCANCEL:
      ::EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

void CSettingsDlg::DoDataExchange() {
  // Just the buttons to tick are listed, and the others keep the state the dialog was created
  // with.
  for (int id : TickedButtons(m_bDataFilesFirst, m_nDateMode, m_bRememberDirs, m_bClearAfter)) {
    ::CheckDlgButton(m_hWnd, id, BST_CHECKED);
  }
}

bool CSettingsDlg::Ticked(int id) const {
  return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void CSettingsDlg::OnOK() {
  // The drives and the dialog folders on disk stay as they are there.
  const Settings chosen = ChosenSettings([this](int id) { return Ticked(id); }, m_nMaxPageSize);
  // The callback replaces the Settings and leaves its two other arguments untouched.
  if (!UpdateSettingsFile(m_strSettingsFile, chosen,
                          [&](Settings& settings, DriveMap&, DialogDirs&) { settings = chosen; })) {
    ::MessageBoxW(m_hWnd, Wide(texts::kCannotWriteSettings + m_strSettingsFile).c_str(),
                  Wide(texts::kCaptionWarning).c_str(), MB_OK);
  }
  // The dialog closes whether or not the file was written.
  ::EndDialog(m_hWnd, IDOK);
}

}  // namespace kartownik

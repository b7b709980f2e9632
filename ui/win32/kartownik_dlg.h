// The main window on Windows: dialog 102 of the resources, run by the Win32
// API itself. The state and the operations live in the WindowState it owns,
// as in the Qt window; this class implements the window operations with the
// controls' own messages and adds what belongs to the window: the file
// dialogs, the layout, More/Less, the system menu, the minimised icon,
// closing, the settings dialog and the About box.
#ifndef KARTOWNIK_UI_WIN32_KARTOWNIK_DLG_H_
#define KARTOWNIK_UI_WIN32_KARTOWNIK_DLG_H_

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "core/entry_list.h"
#include "core/window_ops.h"
#include "core/window_state.h"

namespace kartownik {

class CKartownikDlgAutoProxy;

/// The number of the About entry of the system menu.
inline constexpr UINT IDM_ABOUTBOX = 0x0010;

class CKartownikDlg : public WindowOps {
 public:
  /// files: named on the command line, opened once the window is shown.
  explicit CKartownikDlg(std::vector<std::string> files = {});
  ~CKartownikDlg() override;
  CKartownikDlg(const CKartownikDlg&) = delete;
  CKartownikDlg& operator=(const CKartownikDlg&) = delete;

  /// Runs the window modally; IDOK or IDCANCEL, -1 when it could not be made.
  INT_PTR DoModal();
  HWND Window() const { return m_hWnd; }
  WindowState& Core() { return m_core; }

  /// Ends the window, as Cancel does, when a client let go of a window the
  /// user had closed (hidden) meanwhile.
  void OnProxyReleased();

  CKartownikDlgAutoProxy* m_pAutoProxy = nullptr;  ///< the attached client's proxy, not owned
  int m_bMore = 0;                                 ///< check box 1030 when the window ended with OK
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;

  // Window operations.
  int EntryCount() override;
  std::string EntryText(int index) override;
  void EntryTextInto(int index, std::string& text) override;
  void RemoveEntry(int index) override;
  void RemoveEntries(const std::vector<int>& ascending) override;
  void AddEntry(std::string text) override;
  bool EntrySelected(int index) override;
  void SetEntrySelected(int index, bool selected) override;
  bool CheckState(int control) override;
  void SetCheckState(int control, bool checked) override;
  void EnableControl(int control, bool enabled) override;
  void SetControlText(int control, const std::string& text) override;
  std::string ControlText(int control) override;
  void SetControlItems(int control, const std::vector<std::string>& items) override;
  bool TextModified(int control) override;
  void SetProgressRange(int control, int upper) override;
  void SetProgressPos(int control, int pos) override;
  std::string Title() override;
  void SetTitle(const std::string& title) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR OnMessage(UINT message, WPARAM wparam, LPARAM lparam);

  BOOL OnInitDialog();
  void ArrangeControls();
  void OnCommand(int id, int code);
  void OnSysCommand(UINT nID, LPARAM lparam);
  void OnPaint();
  void OnLoadTemplate();
  void OnKillFocusTemplateName();
  void OnAddFiles();
  void OnConvert();
  void OnSaveList();
  void OnSettings();
  void OnMore();
  /// True when the window may close; else hides it (a client holds it).
  bool MayClose();
  void OnOK();
  void OnCancel();

  HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }
  /// The pixels of the layout at the window's resolution.
  int Scaled(int pixels) const;
  /// The list box shows the entries again after a run of adds.
  void ShowEntries();
  /// During a conversion, repaints the window at most every few tens of
  /// milliseconds unless forced; no input is taken until the run has ended.
  void KeepPainted(bool force);
  /// During a conversion: shown, the progress bars take the positions
  /// waiting and the list box redraws again; not shown, the list box takes
  /// changes without redrawing.
  void ShowPending(bool shown);

  HWND m_hWnd = nullptr;
  WindowState m_core;
  std::vector<std::string> m_files;
  EntryList m_entries;             ///< the entries' bytes; the list box holds their selection
  bool m_adding = false;           ///< adds wait to be shown in the list box
  std::string m_strTitle;          ///< the title's bytes as last set
  std::string m_strTemplateName;   ///< the name box's bytes as the program last set them
  std::string m_strUserSection;    ///< the section box's bytes as the program last set them
  std::vector<std::string> m_sections;  ///< the section box's choices, as bytes
  bool m_bConverting = false;
  DWORD m_lastPaint = 0;
  std::array<int, 2> m_pendingPos = {-1, -1};  ///< of 1027 and 1028 during a run, -1 for none
  int m_dpi = 96;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_WIN32_KARTOWNIK_DLG_H_

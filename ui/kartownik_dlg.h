// The main window: the controls, their fixed layout, and the commands of its
// buttons. The state and the operations live in the WindowState it owns;
// this class implements the window operations over its real widgets and adds
// only what belongs to the window: file dialogs, the layout, More/Less, the
// system menu, closing, the settings dialog and the About box.
#ifndef KARTOWNIK_UI_KARTOWNIK_DLG_H_
#define KARTOWNIK_UI_KARTOWNIK_DLG_H_

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/window_state.h"
#include "core/window_ops.h"
#include "ui/main_layout.h"
#include "ui/user_dialogs.h"

class QMenu;

namespace kartownik {

class CKartownikDlgAutoProxy;
class FileListModel;
class FileListView;

/// The number of the About entry of the system menu.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;
/// System commands of the window's own system menu.
inline constexpr unsigned kSysCommandMinimize = 0xF020;
inline constexpr unsigned kSysCommandClose = 0xF060;

/// The client area: what a 640 by 347 window (480 after More) of the classic
/// dialog frame, 3 pixels each side and a 19-pixel caption, encloses.
inline constexpr int kClientWidth = kWindowWidth - 6;
inline constexpr int kClientHeight = kWindowHeight - 25;
inline constexpr int kClientHeightMore = kWindowHeightMore - 25;

class CKartownikDlg : public QDialog, public WindowOps {
  Q_OBJECT

 public:
  /// dialogs answers the file dialogs and message boxes; null gives the Qt ones.
  explicit CKartownikDlg(UserDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~CKartownikDlg() override;

  WindowState& Core() { return m_core; }
  /// The control with a number of the dialog (1005 to 1045), or null.
  QWidget* Control(int id) const;
  FileListModel& Entries() { return *m_entries; }
  FileListView& FileList() { return *m_pFileList; }
  /// The window's own system menu (Minimise, Close, About); on Windows the
  /// real system menu carries the About entry instead.
  QMenu* SystemMenu() const { return m_sysMenu; }

  /// Initialises the window and shows it, without waiting for it to end.
  void Open();
  /// Opens the window and returns when it has ended: Accepted or Rejected.
  int DoModal();

  // Commands.
  void OnInitDialog();
  void ArrangeControls();
  void OnLoadTemplate();
  void OnKillFocusTemplateName();
  void OnAddFiles();
  /// Before a list file is loaded: asks, with a folder dialog, which folder
  /// stands for each drive it names without one, and stores each mapping.
  void AskForDrives(const std::string& list_path);
  void OnRemoveSelected();
  void OnClearList();
  void OnSelectAll();
  void OnInvertSelection();
  void OnConvert();
  void OnSaveList();
  void OnSettings();
  void OnMore();
  /// A system command; the low four bits of nID are ignored.
  void OnSysCommand(unsigned nID, long lParam);
  /// True when the window may close; else hides it (a client holds it).
  bool MayClose();
  void OnOK();
  void OnCancel();
  /// The icon shown for the minimised window.
  QIcon OnQueryDragIcon() const { return m_hIcon; }
  /// Opens the system menu at a point of the screen.
  void ShowSystemMenu(const QPoint& global);
  /// True while a conversion runs.
  bool Converting() const { return m_bConverting; }

  CKartownikDlgAutoProxy* m_pAutoProxy = nullptr;  ///< the attached client's proxy, not owned
  int m_bMore = 0;                                 ///< check box 1030 when the window ended with OK
  QIcon m_hIcon;

  // Window operations.
  int EntryCount() override;
  std::string EntryText(int index) override;
  void EntryTextInto(int index, std::string& text) override;
  void RemoveEntry(int index) override;
  void RemoveEntries(const std::vector<int>& ascending) override;
  std::vector<int> RepeatedEntries() override;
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

 public slots:
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool nativeEvent(const QByteArray& type, void* message, qintptr* result) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void Place(int id, int x, int y, int width, int height);
  /// During a conversion, lets the window repaint: at most every few tens of
  /// milliseconds unless forced; user input waits until the run has ended.
  void KeepPainted(bool force);

  std::unique_ptr<UserDialogs> m_ownDialogs;
  UserDialogs* m_dialogs;
  WindowState m_core;
  std::map<int, QWidget*> m_controls;
  FileListModel* m_entries = nullptr;
  FileListView* m_pFileList = nullptr;
  QMenu* m_sysMenu = nullptr;
  std::string m_strTitle;         ///< the title's bytes as last set
  std::string m_strTemplateName;  ///< the name box's bytes as the program last set them
  std::string m_strUserSection;   ///< the section box's bytes as the program last set them
  bool m_bConverting = false;
  QElapsedTimer m_lastPaint;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_KARTOWNIK_DLG_H_

// The settings dialog, "Ustawienia kartownika": shows the five settings and,
// when confirmed, writes them to the settings file. It never hands its values
// to the main window; the main window rereads the file.
#ifndef KARTOWNIK_UI_SETTINGS_DLG_H_
#define KARTOWNIK_UI_SETTINGS_DLG_H_

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "files/list_paths.h"

#include "core/control_ids.h"
#include "ui/user_dialogs.h"

class QAbstractButton;
class QListWidget;
class QPushButton;

namespace kartownik {

class CSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  /// settings_path is the file OK writes; failures are told through dialogs.
  CSettingsDlg(QWidget* parent, UserDialogs& dialogs, std::string settings_path);

  /// Stores the values the dialog shows and writes back.
  void SetValues(int bDataFilesFirst, int nDateMode, int bRememberDirs, int bClearAfter,
                 int nMaxPageSize);
  /// The drive map the dialog lists (where drive letters are not the
  /// system's own); OK removes from the settings file those removed here.
  void SetDrives(const DriveMap& drives);
  /// Removes the drive selected in the list (IDC_DRIVE_REMOVE).
  void OnRemoveDrive();
  /// The list of mapped drives, or null where drives are the system's own.
  QListWidget* DriveList() const { return m_driveList; }
  /// Runs the dialog; Accepted after OK, Rejected after Cancel.
  int DoModal();
  /// Ticks the buttons the members give; never reads a button back.
  void DoDataExchange();
  /// Writes the settings the buttons show; closes whether or not that worked.
  void OnOK();
  void OnCancel();
  /// The button with a number (1, 2, 1018 to 1026, 1047), or null.
  QAbstractButton* Control(int id) const;

  int m_nDateMode = 0;
  int m_bDataFilesFirst = 0;
  int m_bRememberDirs = 0;
  int m_bClearAfter = 0;
  int m_nMaxPageSize = 0;

 public slots:
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

 private:
  bool Ticked(int id) const;
  UserDialogs& m_dialogs;
  std::string m_strSettingsFile;
  std::map<int, QAbstractButton*> m_controls;
  DriveMap m_drives;                 ///< shown, less those removed
  std::vector<char> m_removedDrives;
  QListWidget* m_driveList = nullptr;
  QPushButton* m_removeDrive = nullptr;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_SETTINGS_DLG_H_

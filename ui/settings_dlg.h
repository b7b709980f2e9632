// The settings dialog, "Ustawienia kartownika": shows the five settings and,
// when confirmed, writes them to the settings file. It never hands its values
// to the main window; the main window rereads the file.
#ifndef KARTOWNIK_UI_SETTINGS_DLG_H_
#define KARTOWNIK_UI_SETTINGS_DLG_H_

#include <QDialog>
#include <map>
#include <string>

#include "ui/user_dialogs.h"

class QAbstractButton;

namespace kartownik {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int IDC_FILTER_LISTS = 1018;
inline constexpr int IDC_FILTER_DATA = 1019;
inline constexpr int IDC_DATE_ALWAYS = 1020;
inline constexpr int IDC_DATE_NEWER = 1021;
inline constexpr int IDC_DATE_DIFFERENT = 1022;
inline constexpr int IDC_DIRS_REMEMBER = 1023;
inline constexpr int IDC_DIRS_FORGET = 1024;
inline constexpr int IDC_LIST_CLEAR = 1025;
inline constexpr int IDC_LIST_KEEP = 1026;

class CSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  /// settings_path is the file OK writes; failures are told through dialogs.
  CSettingsDlg(QWidget* parent, UserDialogs& dialogs, std::string settings_path);

  /// Stores the values the dialog shows and writes back.
  void SetValues(int bDataFilesFirst, int nDateMode, int bRememberDirs, int bClearAfter,
                 int nMaxPageSize);
  /// Runs the dialog; Accepted after OK, Rejected after Cancel.
  int DoModal();
  /// Ticks the buttons the members give; never reads a button back.
  void DoDataExchange();
  /// Writes the settings the buttons show; closes whether or not that worked.
  void OnOK();
  void OnCancel();
  /// The button with a number (1, 2, 1018 to 1026), or null.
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
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_SETTINGS_DLG_H_

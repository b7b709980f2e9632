// What the desktop program does with its command line and its language
// before the main window runs: Qt's own Polish texts for the standard
// dialogs, and the files it was started with (a file manager's "Open with").
#ifndef KARTOWNIK_UI_START_UP_H_
#define KARTOWNIK_UI_START_UP_H_

#include <QStringList>

class QCoreApplication;

namespace kartownik {

class CKartownikDlg;

/// Installs Qt's Polish translations (qtbase_pl from Qt's translations
/// folder) on app, so the file dialogs and message boxes speak Polish. False
/// when they are not installed; the dialogs then stay in English.
bool LoadQtTranslations(QCoreApplication& app);

/// The files named on the command line (the program first), as absolute
/// paths: every argument but the automation switches and other words that
/// start with "-"; after "--" every argument is a file.
QStringList FileArguments(const QStringList& arguments);

/// Does with files what Add files does with the files chosen in its dialog
/// (one list file is read as a list file, anything else is added as data
/// files), except that a template (*.twz) is taken as Load template takes
/// one; of several templates the last counts.
void OpenFiles(CKartownikDlg& window, const QStringList& files);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_START_UP_H_

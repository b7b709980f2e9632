// The file dialogs and message boxes the window asks the user with. The
// window holds a UserDialogs; the program gives it the Qt one, tests give it
// one that answers from a script.
#ifndef KARTOWNIK_UI_USER_DIALOGS_H_
#define KARTOWNIK_UI_USER_DIALOGS_H_

#include <QString>
#include <QStringList>

class QWidget;

namespace kartownik {

/// What a file dialog asks for.
struct FileRequest {
  enum class Mode { kOpenOne, kOpenMany, kSave };
  Mode mode = Mode::kOpenOne;
  QStringList filters;    ///< name filters, "Name (*.ext)"; the first is offered first
  QString default_suffix; ///< added to a typed name without one, e.g. "tls"
  QString directory;      ///< the folder the dialog opens in; empty: the current folder
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  /// The chosen files' full paths; empty when the user cancelled. A save
  /// dialog accepts a new name and asks before an existing file is replaced.
  virtual QStringList ChooseFiles(QWidget* parent, const FileRequest& request) = 0;
  /// A folder dialog titled title, opening in start: the chosen folder's
  /// full path; empty when the user cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
  /// A message box with text, caption and one OK button; returns when closed.
  virtual void ShowMessage(QWidget* parent, const QString& text, const QString& caption) = 0;
};

/// QFileDialog and QMessageBox. After a choice the current directory becomes
/// the chosen file's folder, so the next dialog opens there. Nothing else
/// depends on it: entries are held full, and relative paths of a list file
/// are taken from the list's own folder.
class QtUserDialogs : public UserDialogs {
 public:
  QStringList ChooseFiles(QWidget* parent, const FileRequest& request) override;
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
  void ShowMessage(QWidget* parent, const QString& text, const QString& caption) override;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_USER_DIALOGS_H_

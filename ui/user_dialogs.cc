/*
 * Asks the user through modal Qt dialogs and hands the answers back as strings, with an empty
 * result for a cancelled choice. ChooseFiles also moves the process's current directory, which
 * both choosers fall back on when no start folder is given.
 */
#include "ui/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace kartownik {

QStringList QtUserDialogs::ChooseFiles(QWidget* parent, const FileRequest& request) {
  QFileDialog dialog(parent);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.setDirectory(request.directory.isEmpty() ? QDir::currentPath() : request.directory);
  switch (request.mode) {
    case FileRequest::Mode::kOpenOne:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileRequest::Mode::kOpenMany:
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case FileRequest::Mode::kSave:
      // Any name, new or existing; the dialog asks before replacing a file.
      dialog.setFileMode(QFileDialog::AnyFile);
      // The open modes need no such call, since a QFileDialog starts out as an open dialog.
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      break;
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  QStringList chosen = dialog.selectedFiles();
  // The first file decides: after choosing /a/x.tls the current directory is /a. If the change
  // fails, the choice is still returned.
  if (!chosen.isEmpty()) QDir::setCurrent(QFileInfo(chosen.front()).absolutePath());
  return chosen;
}

QString QtUserDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  QFileDialog dialog(parent, title, start.isEmpty() ? QDir::currentPath() : start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // Unlike ChooseFiles, this leaves the current directory alone.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return QFileInfo(dialog.selectedFiles().front()).absoluteFilePath();
}

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace kartownik

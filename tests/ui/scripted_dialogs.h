// File dialogs and message boxes answered from a script: each file dialog
// takes the next answer (empty = cancelled), each message is recorded, and a
// hook may look at the window while a message is shown.
#ifndef KARTOWNIK_TESTS_UI_SCRIPTED_DIALOGS_H_
#define KARTOWNIK_TESTS_UI_SCRIPTED_DIALOGS_H_

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringList>
#include <functional>

#include "ui/user_dialogs.h"

namespace kartownik {

class ScriptedDialogs : public UserDialogs {
 public:
  struct Message {
    QString text;
    QString caption;
  };

  QList<QStringList> answers;         ///< the next file dialogs' choices, in order
  QList<FileRequest> requests;        ///< every file dialog asked for
  QList<Message> messages;            ///< every message shown
  QStringList folder_answers;         ///< the next folder dialogs' choices (empty = cancelled)
  QStringList folder_titles;          ///< every folder dialog's title
  std::function<void()> on_message;   ///< runs while a message is shown
  bool follows_choice = false;        ///< a choice makes its folder current, as QtUserDialogs does

  QStringList ChooseFiles(QWidget*, const FileRequest& request) override {
    requests.append(request);
    const QStringList chosen = answers.isEmpty() ? QStringList() : answers.takeFirst();
    if (follows_choice && !chosen.isEmpty()) QDir::setCurrent(QFileInfo(chosen.front()).absolutePath());
    return chosen;
  }
  QString ChooseFolder(QWidget*, const QString& title, const QString&) override {
    folder_titles.append(title);
    return folder_answers.isEmpty() ? QString() : folder_answers.takeFirst();
  }
  void ShowMessage(QWidget*, const QString& text, const QString& caption) override {
    messages.append({text, caption});
    if (on_message) on_message();
  }
};

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_UI_SCRIPTED_DIALOGS_H_

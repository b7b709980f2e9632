/*
 * Prepares the start of the Qt program. FileArguments reduces the command line to absolute paths,
 * and OpenFiles passes these as bytes to the core before it has the list show them.
 */
#include "ui/start_up.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "ui/automation.h"
#include "ui/file_list.h"
#include "ui/kartownik_dlg.h"
#include "ui/shown_text.h"

namespace kartownik {

bool LoadQtTranslations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_pl"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  // Installing does not transfer ownership; the translator lives on as a child of app.
  return QCoreApplication::installTranslator(translator);
}

QStringList FileArguments(const QStringList& arguments) {
  QStringList files;
  bool switches = true;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (switches && argument == u"--") {
      // Only the first "--" is dropped: "a -- -b --" yields the files a, -b and --.
      switches = false;
      continue;
    }
    if (argument.isEmpty()) continue;
    if (switches && (argument.startsWith(u'-') || IsAutomationStart({argument}))) continue;
    // Made absolute now, because QtUserDialogs::ChooseFiles later changes the current directory.
    files.append(QFileInfo(argument).absoluteFilePath());
  }
  return files;
}

void OpenFiles(CKartownikDlg& window, const QStringList& files) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(files.size()));
  for (const QString& path : files) paths.push_back(PathBytes(QDir::toNativeSeparators(path)));
  window.Core().OpenFiles(paths);
  window.Entries().ShowPending();
}

}  // namespace kartownik

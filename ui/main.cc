// kartownik: the desktop program. kartownik FILE... opens the window with
// those files added, as Add files would add them.
#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>

#include "platform/date.h"
#include "platform/file_io.h"
#include "ui/kartownik_app.h"
#include "ui/start_up.h"

int main(int argc, char** argv) {
  // Before Qt starts its threads: an interrupt, a closed pipe or a full disk
  // during a conversion leave no temporary page behind.
  kartownik::InstallSignalProtection();
  std::string epoch_error;
  if (!kartownik::CheckSourceDateEpoch(epoch_error)) {
    std::fprintf(stderr, "kartownik: %s\n", epoch_error.c_str());
    return 64;
  }
  QApplication app(argc, argv);
  kartownik::LoadQtTranslations(app);
  // The main window's end ends the program; a hidden window does not.
  QApplication::setQuitOnLastWindowClosed(false);
  kartownik::CKartownikApp the_app(QApplication::arguments());
  const QStringList files = kartownik::FileArguments(QApplication::arguments());
  if (!files.isEmpty()) {
    // Once the window has read its settings and is shown.
    QTimer::singleShot(0, &app, [&the_app, files] {
      if (the_app.m_pMainWnd != nullptr) kartownik::OpenFiles(*the_app.m_pMainWnd, files);
    });
  }
  the_app.InitInstance();
  return 0;
}

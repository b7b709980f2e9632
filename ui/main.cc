// kartownik: the desktop program.
#include <QApplication>

#include <cstdio>
#include <string>

#include "platform/date.h"
#include "platform/file_io.h"
#include "ui/kartownik_app.h"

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
  // The main window's end ends the program; a hidden window does not.
  QApplication::setQuitOnLastWindowClosed(false);
  kartownik::CKartownikApp the_app(QApplication::arguments());
  the_app.InitInstance();
  return 0;
}

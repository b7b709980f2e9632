// kartownik: the desktop program.
#include <QApplication>

#include "ui/kartownik_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The main window's end ends the program; a hidden window does not.
  QApplication::setQuitOnLastWindowClosed(false);
  kartownik::CKartownikApp the_app(QApplication::arguments());
  the_app.InitInstance();
  return 0;
}

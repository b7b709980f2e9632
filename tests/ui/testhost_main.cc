// kartownik-testhost: the desktop program as the tests and the screenshot
// script start it. It runs the program as kartownik does, and besides:
// - with KARTOWNIK_TEST_CONTROL set, exports the test control object on the
//   session bus (test_control.h);
// - with KARTOWNIK_SCREENSHOT_DIR=folder, saves pictures of the windows
//   there instead (screenshots.h) and ends: 0 when all were saved.
#include <QApplication>
#include <QDBusConnection>

#include "tests/ui/screenshots.h"
#include "tests/ui/test_control.h"
#include "ui/kartownik_app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString screenshots = qEnvironmentVariable("KARTOWNIK_SCREENSHOT_DIR");
  if (!screenshots.isEmpty()) return kartownik::TakeScreenshots(screenshots) ? 0 : 1;

  // The main window's end ends the program; a hidden window does not.
  QApplication::setQuitOnLastWindowClosed(false);
  kartownik::CKartownikApp the_app(QApplication::arguments());
  const bool control = !qEnvironmentVariableIsEmpty("KARTOWNIK_TEST_CONTROL");
  the_app.InitInstance(
      [control](kartownik::CKartownikDlg& window, kartownik::AutomationServer& server, bool) {
        if (control) {
          (new kartownik::TestControl(&window, &server))->Export(QDBusConnection::sessionBus());
        }
      });
  return 0;
}

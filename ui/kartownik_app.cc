#include "ui/kartownik_app.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include "ui/automation.h"
#include "ui/kartownik_dlg.h"
#include "ui/screenshots.h"
#include "ui/test_control.h"

namespace kartownik {

CKartownikApp::CKartownikApp(QStringList arguments) : m_arguments(std::move(arguments)) {}

bool CKartownikApp::InitInstance() {
  const bool automated = IsAutomationStart(m_arguments);
  CKartownikDlg dialog;
  m_pMainWnd = &dialog;

  AutomationServer server(&dialog);
  TestControl control(&dialog, &server);
  if (automated) {
    // Without a session bus the window runs as after an ordinary start.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    server.Start(bus);
    control.ExportIfWanted(bus);
  } else {
    RegisterAutomationService(QCoreApplication::applicationFilePath());
    if (!qEnvironmentVariableIsEmpty("KARTOWNIK_TEST_CONTROL")) {
      control.ExportIfWanted(QDBusConnection::sessionBus());
    }
  }

  const QString screenshots = qEnvironmentVariable("KARTOWNIK_SCREENSHOT_DIR");
  if (!screenshots.isEmpty()) {
    QTimer::singleShot(100, &dialog, [&dialog, screenshots] {
      const bool saved = TakeScreenshots(dialog, screenshots);
      dialog.done(saved ? QDialog::Accepted : QDialog::Rejected);
    });
  }

  dialog.DoModal();
  m_pMainWnd = nullptr;
  return false;
}

}  // namespace kartownik

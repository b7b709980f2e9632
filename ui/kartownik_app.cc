/*
 * Runs the main window from start to end, with an automation server beside it that is started for
 * an automation switch.
 */
#include "ui/kartownik_app.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include "ui/automation.h"
#include "ui/kartownik_dlg.h"

namespace kartownik {

CKartownikApp::CKartownikApp(QStringList arguments) : m_arguments(std::move(arguments)) {}

bool CKartownikApp::InitInstance(const StartHook& on_start) {
  const bool automated = IsAutomationStart(m_arguments);
  CKartownikDlg dialog;
  m_pMainWnd = &dialog;

  // Declared after the dialog and so destroyed before it: the window the server points to outlives
  // it.
  AutomationServer server(&dialog);
  if (automated) {
    // Without a session bus the window runs as after an ordinary start.
    server.Start(QDBusConnection::sessionBus());
  } else {
    RegisterAutomationService(QCoreApplication::applicationFilePath());
  }
  if (on_start) on_start(dialog, server, automated);

  dialog.DoModal();
  m_pMainWnd = nullptr;
  return false;
}

}  // namespace kartownik

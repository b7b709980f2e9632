/*
 * Puts the test object on the bus and answers its calls from the window and the server it was
 * given.
 */
#include "tests/ui/test_control.h"

#include <QMetaObject>

#include "ui/automation.h"
#include "ui/kartownik_dlg.h"

namespace kartownik {

TestControl::TestControl(CKartownikDlg* main_window, AutomationServer* server)
    : QObject(server), m_main(main_window), m_server(server) {}

void TestControl::Export(QDBusConnection connection) {
  if (!connection.isConnected()) return;
  // The object goes first, so a client that waits for the name finds it there.
  connection.registerObject(QStringLiteral("/Kartownik/Test"), this,
                            QDBusConnection::ExportScriptableSlots);
  connection.registerService(QStringLiteral("Kartownik.Test"));
}

// Queued, so the window closes from the event loop and not inside the caller's D-Bus call.
void TestControl::Close() { QMetaObject::invokeMethod(m_main, &QWidget::close, Qt::QueuedConnection); }

bool TestControl::Visible() { return m_main->isVisible(); }

bool TestControl::Attached() { return m_server != nullptr && m_server->Attached(); }

}  // namespace kartownik

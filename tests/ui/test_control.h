// A control object for the program's tests, exported by the test host on the
// session bus at /Kartownik/Test under the name Kartownik.Test: it lets a
// test in another process close the main window as its close box does and
// ask whether it is shown and held by a client.
#ifndef KARTOWNIK_TESTS_UI_TEST_CONTROL_H_
#define KARTOWNIK_TESTS_UI_TEST_CONTROL_H_

#include <QDBusConnection>
#include <QObject>

namespace kartownik {

class AutomationServer;
class CKartownikDlg;

class TestControl : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Kartownik.Test")

 public:
  /// A child of server, so that it goes before the server does.
  TestControl(CKartownikDlg* main_window, AutomationServer* server);
  /// Exports the object on connection, when it is connected.
  void Export(QDBusConnection connection);

 public slots:
  /// Closes the main window as its close box does.
  Q_SCRIPTABLE void Close();
  /// True while the main window is shown.
  Q_SCRIPTABLE bool Visible();
  /// True while an automation client holds the window.
  Q_SCRIPTABLE bool Attached();

 private:
  CKartownikDlg* m_main;
  const AutomationServer* m_server;
};

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_UI_TEST_CONTROL_H_

// A control object for the program's own tests, exported on the session bus
// at /Kartownik/Test under the name Kartownik.Test, only when
// KARTOWNIK_TEST_CONTROL is set in the environment: it lets a test in another process close the main window as
// its close box does and ask whether it is shown.
#ifndef KARTOWNIK_UI_TEST_CONTROL_H_
#define KARTOWNIK_UI_TEST_CONTROL_H_

#include <QDBusConnection>
#include <QObject>

namespace kartownik {

class AutomationServer;
class CKartownikDlg;

class TestControl : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "Kartownik.Test")

 public:
  TestControl(CKartownikDlg* main_window, const AutomationServer* server);
  /// Exports the object when the environment asks for it.
  void ExportIfWanted(QDBusConnection connection);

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

#endif  // KARTOWNIK_UI_TEST_CONTROL_H_

// Automation over the D-Bus session bus. An instance started with an
// automation switch owns the name Kartownik.Application and serves an object
// with an empty interface of that name. The first call of a client attaches
// a proxy to the main window, which then only hides when it is closed; when
// that client leaves the bus the proxy is released, and a window that was
// closed meanwhile ends. Once a client is attached the instance gives the
// name up, so that the next client's activation starts an instance of its own.
#ifndef KARTOWNIK_UI_AUTOMATION_H_
#define KARTOWNIK_UI_AUTOMATION_H_

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <memory>

class QDBusServiceWatcher;

namespace kartownik {

class CKartownikDlg;

/// The automation class's name: the bus name and the interface.
inline constexpr char kAutomationName[] = "Kartownik.Application";
/// Where the automation object is exported.
inline constexpr char kAutomationPath[] = "/Kartownik/Application";

/// A client's hold on the main window.
class CKartownikDlgAutoProxy {
 public:
  /// Attaches to the main window (which then hides instead of closing).
  explicit CKartownikDlgAutoProxy(CKartownikDlg* main_window);
  /// Detaches; a main window already closed by the user then ends.
  ~CKartownikDlgAutoProxy();
  CKartownikDlgAutoProxy(const CKartownikDlgAutoProxy&) = delete;
  CKartownikDlgAutoProxy& operator=(const CKartownikDlgAutoProxy&) = delete;

  CKartownikDlg* m_pDialog;  ///< the main window, or null once it is gone; not owned
};

/// True when an argument is /Automation, -Automation, /Embedding or
/// -Embedding, in any letter case.
bool IsAutomationStart(const QStringList& arguments);

/// The activation file of the automation service for a program path.
QString ServiceFileText(const QString& program_path);

/// True when an installed activation file of the automation name, in
/// dbus-1/services of one of $XDG_DATA_DIRS (/usr/local/share:/usr/share
/// when unset or empty), starts program_path.
bool InstalledServiceFileFor(const QString& program_path);

/// Writes Kartownik.Application.service into $XDG_DATA_HOME/dbus-1/services
/// (~/.local/share when unset, empty or relative), naming program_path with
/// the automation switch. When an installed file starts the same program
/// already it writes nothing, and removes a file there that starts another
/// program. False when it could not be written.
bool RegisterAutomationService(const QString& program_path);

/// Serves the automation object for one main window.
class AutomationServer : public QDBusVirtualObject {
  Q_OBJECT

 public:
  explicit AutomationServer(CKartownikDlg* main_window);
  ~AutomationServer() override;

  /// Exports the object and claims the name on connection. False when there
  /// is no bus or the name is taken; nothing is then exported.
  bool Start(const QDBusConnection& connection);
  /// True while a client holds the proxy.
  bool Attached() const { return m_proxy != nullptr; }
  /// The bus name of the attached client, or empty.

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
  QString introspect(const QString& path) const override;

 private:
  void Attach(const QString& client);
  void Release();

  CKartownikDlg* m_main;
  QDBusConnection m_connection;
  std::unique_ptr<CKartownikDlgAutoProxy> m_proxy;
  QString m_client;
  QDBusServiceWatcher* m_watcher = nullptr;
};

}  // namespace kartownik

#endif  // KARTOWNIK_UI_AUTOMATION_H_

#include "ui/automation.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>

#include "ui/kartownik_dlg.h"

namespace kartownik {
namespace {

const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The number of clients holding the program; when it drops to zero and the
// user has closed the main window, the program ends.
int g_locks = 0;

}  // namespace

CKartownikDlgAutoProxy::CKartownikDlgAutoProxy(CKartownikDlg* main_window)
    : m_pDialog(main_window) {
  ++g_locks;
  if (m_pDialog != nullptr) m_pDialog->m_pAutoProxy = this;
}

CKartownikDlgAutoProxy::~CKartownikDlgAutoProxy() {
  --g_locks;
  if (m_pDialog == nullptr) return;
  m_pDialog->m_pAutoProxy = nullptr;
  if (g_locks == 0 && m_pDialog->isHidden()) {
    // Closed while the client held it: end it now, once the current event
    // has been handled.
    QMetaObject::invokeMethod(m_pDialog, &QWidget::close, Qt::QueuedConnection);
  }
}

bool IsAutomationStart(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.size() < 2 || (argument[0] != u'/' && argument[0] != u'-')) continue;
    const QString word = argument.mid(1);
    if (word.compare(u"Automation", Qt::CaseInsensitive) == 0 ||
        word.compare(u"Embedding", Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

QString ServiceFileText(const QString& program_path) {
  // The Exec line is split like a shell's words: quote a path with blanks.
  QString program = program_path;
  if (program.contains(u' ') || program.contains(u'"') || program.contains(u'\\') ||
      program.contains(u'\'')) {
    program.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    program = u'"' + program + u'"';
  }
  return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2 -Automation\n")
      .arg(QString::fromUtf8(kAutomationName), program);
}

namespace {

// The Exec line of an activation file, or empty.
QString ExecLine(const QString& text) {
  for (const QString& line : text.split(u'\n')) {
    if (line.startsWith(QStringLiteral("Exec="))) return line.trimmed();
  }
  return {};
}

}  // namespace

bool InstalledServiceFileFor(const QString& program_path) {
  QString data_dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (data_dirs.isEmpty()) data_dirs = QStringLiteral("/usr/local/share:/usr/share");
  const QString canonical = QFileInfo(program_path).canonicalFilePath();
  QStringList wanted = {ExecLine(ServiceFileText(program_path))};
  if (!canonical.isEmpty()) wanted.append(ExecLine(ServiceFileText(canonical)));
  const QString name = QString::fromUtf8(kAutomationName) + QStringLiteral(".service");
  for (const QString& dir : data_dirs.split(u':', Qt::SkipEmptyParts)) {
    if (QDir::isRelativePath(dir)) continue;
    QFile file(dir + QStringLiteral("/dbus-1/services/") + name);
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (wanted.contains(ExecLine(QString::fromUtf8(file.read(64 * 1024))))) return true;
  }
  return false;
}

bool RegisterAutomationService(const QString& program_path) {
  QString data_home = qEnvironmentVariable("XDG_DATA_HOME");
  if (data_home.isEmpty() || QDir::isRelativePath(data_home)) {
    data_home = QDir::homePath() + QStringLiteral("/.local/share");
  }
  const QString folder = data_home + QStringLiteral("/dbus-1/services");
  if (InstalledServiceFileFor(program_path)) {
    // An installed program is activated through its installed file; one left
    // in the user's folder by another program would take its place.
    QFile own(folder + u'/' + QString::fromUtf8(kAutomationName) + QStringLiteral(".service"));
    if (own.open(QIODevice::ReadOnly)) {
      const QString exec = ExecLine(QString::fromUtf8(own.read(64 * 1024)));
      own.close();
      if (exec != ExecLine(ServiceFileText(program_path))) own.remove();
    }
    return true;
  }
  if (!QDir().mkpath(folder)) return false;
  QSaveFile file(folder + u'/' + QString::fromUtf8(kAutomationName) + QStringLiteral(".service"));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray text = ServiceFileText(program_path).toUtf8();
  if (file.write(text) != text.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

AutomationServer::AutomationServer(CKartownikDlg* main_window)
    : m_main(main_window), m_connection(QStringLiteral("")) {}

AutomationServer::~AutomationServer() {
  // At the end of the program the window is past closing: release the
  // client's hold without ending anything.
  if (m_proxy && m_proxy->m_pDialog != nullptr) {
    m_proxy->m_pDialog->m_pAutoProxy = nullptr;
    m_proxy->m_pDialog = nullptr;
  }
  if (m_connection.isConnected()) {
    m_connection.unregisterObject(QString::fromUtf8(kAutomationPath));
  }
}

bool AutomationServer::Start(const QDBusConnection& connection) {
  if (!connection.isConnected()) return false;
  m_connection = connection;
  const QString path = QString::fromUtf8(kAutomationPath);
  if (!m_connection.registerVirtualObject(path, this)) return false;
  if (!m_connection.registerService(QString::fromUtf8(kAutomationName))) {
    m_connection.unregisterObject(path);
    return false;
  }
  return true;
}

QString AutomationServer::introspect(const QString& path) const {
  if (path != QString::fromUtf8(kAutomationPath)) return {};
  return QStringLiteral("  <interface name=\"%1\">\n  </interface>\n")
      .arg(QString::fromUtf8(kAutomationName));
}

// Every message to the object is a call of a client: the first one attaches
// the proxy. Introspection is answered by Qt from introspect(); the empty
// interface has no methods and no properties.
bool AutomationServer::handleMessage(const QDBusMessage& message,
                                     const QDBusConnection& connection) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  if (!m_proxy && !message.service().isEmpty()) Attach(message.service());

  const QString interface = message.interface();
  if (interface == kIntrospectable || (interface.isEmpty() && message.member() == u"Introspect")) {
    return false;
  }
  if (!message.isReplyRequired()) return true;
  QDBusMessage reply;
  if (interface == kProperties && message.member() == u"GetAll") {
    reply = message.createReply(QVariant::fromValue(QVariantMap()));
  } else if (interface == kProperties) {
    reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                     QStringLiteral("The interface has no properties"));
  } else {
    reply = message.createErrorReply(QDBusError::UnknownMethod,
                                     QStringLiteral("The interface has no methods"));
  }
  connection.send(reply);
  return true;
}

void AutomationServer::Attach(const QString& client) {
  m_client = client;
  m_proxy = std::make_unique<CKartownikDlgAutoProxy>(m_main);
  m_watcher = new QDBusServiceWatcher(client, m_connection,
                                      QDBusServiceWatcher::WatchForUnregistration, this);
  connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &AutomationServer::Release);
  // The next client's activation starts an instance of its own.
  m_connection.unregisterService(QString::fromUtf8(kAutomationName));
  // A client that left before the watch began is gone already.
  QDBusConnectionInterface* bus = m_connection.interface();
  if (bus != nullptr && !bus->isServiceRegistered(client).value()) {
    QMetaObject::invokeMethod(this, &AutomationServer::Release, Qt::QueuedConnection);
  }
}

void AutomationServer::Release() {
  if (!m_proxy) return;
  m_watcher->deleteLater();  // this may run inside the watcher's own signal
  m_watcher = nullptr;
  m_proxy.reset();
  m_client.clear();
}

}  // namespace kartownik

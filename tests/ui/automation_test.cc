// The program as an automation server on a private session bus (run under
// dbus-run-session): a client's call attaches it, closing the window then
// only hides it, and the client's leaving ends it. The program, as the test
// host runs it, is found through KARTOWNIK_PROGRAM; it is driven through the
// host's test control object.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kName = QStringLiteral("Kartownik.Application");
const QString kPath = QStringLiteral("/Kartownik/Application");
const QString kTestName = QStringLiteral("Kartownik.Test");

QDBusConnectionInterface* Bus() { return QDBusConnection::sessionBus().interface(); }

bool Registered(const QString& name) { return Bus()->isServiceRegistered(name).value(); }

// Asks the program's test control object.
QVariant Ask(const QString& method) {
  QDBusInterface control(kTestName, QStringLiteral("/Kartownik/Test"), QStringLiteral("Kartownik.Test"));
  const QDBusMessage reply = control.call(method);
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
             ? reply.arguments().first()
             : QVariant();
}

}  // namespace

class AutomationTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  QString m_program;

  void Start(QProcess& process, const QStringList& arguments, const QString& data_home = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KARTOWNIK_TEST_CONTROL"), QStringLiteral("1"));
    env.insert(QStringLiteral("KARTOWNIK_ETC"), m_dir.filePath(QStringLiteral("etc")));
    env.insert(QStringLiteral("XDG_DATA_HOME"),
               data_home.isEmpty() ? m_dir.filePath(QStringLiteral("data")) : data_home);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_program, arguments);
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Registered(kTestName), 10000);
  }
  QString ServiceFile() const {
    return m_dir.filePath(QStringLiteral("data/dbus-1/services/Kartownik.Application.service"));
  }

 private slots:
  void initTestCase() {
    m_program = qEnvironmentVariable("KARTOWNIK_PROGRAM");
    QVERIFY2(QFileInfo(m_program).isExecutable(), "KARTOWNIK_PROGRAM names no program");
    if (!QDBusConnection::sessionBus().isConnected()) QSKIP("no session bus");
    QVERIFY(m_dir.isValid());
  }

  void clientHoldsTheWindow() {
    QProcess program;
    Start(program, {QStringLiteral("-Automation")});
    QVERIFY(Registered(kName));
    QVERIFY(!QFile::exists(ServiceFile()));  // only an ordinary start writes it
    QCOMPARE(Ask(QStringLiteral("Attached")).toBool(), false);
    const QString owner = Bus()->serviceOwner(kName).value();

    {
      // The client's first call attaches it; the interface is empty.
      QDBusConnection client =
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("client"));
      QVERIFY(client.isConnected());
      const QDBusMessage introspect = QDBusMessage::createMethodCall(
          kName, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
      const QDBusReply<QString> xml = client.call(introspect);
      QVERIFY2(xml.isValid(), qPrintable(xml.error().message()));
      QVERIFY(xml.value().contains(QStringLiteral("<interface name=\"Kartownik.Application\">")));
      const QString ours = xml.value().section(QStringLiteral("<interface name=\"Kartownik.Application\">"), 1);
      QVERIFY(!ours.section(QStringLiteral("</interface>"), 0, 0).contains(QStringLiteral("<method")));
      // Any method of the interface is unknown. The name may be gone by
      // now: the instance is reached by its own bus name.
      const QDBusMessage call =
          QDBusMessage::createMethodCall(owner, kPath, kName, QStringLiteral("Anything"));
      QCOMPARE(client.call(call).errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }
    QCOMPARE(Ask(QStringLiteral("Attached")).toBool(), true);
    // The name is given up for the next client's instance.
    QTRY_VERIFY_WITH_TIMEOUT(!Registered(kName), 5000);

    // Closed while held, the window hides and the program lives on.
    QDBusInterface(kTestName, QStringLiteral("/Kartownik/Test"), QStringLiteral("Kartownik.Test"))
        .call(QStringLiteral("Close"));
    QTRY_COMPARE_WITH_TIMEOUT(Ask(QStringLiteral("Visible")).toBool(), false, 5000);
    QVERIFY(!program.waitForFinished(300));
    QCOMPARE(program.state(), QProcess::Running);

    // The client leaves the bus: the program ends.
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
  }

  void ordinaryStart() {
    QProcess program;
    Start(program, {});
    QVERIFY(!Registered(kName));
    QFile service(ServiceFile());
    QVERIFY(service.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(service.readAll());
    QVERIFY2(text.contains(QStringLiteral("Name=Kartownik.Application\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Exec=") + QFileInfo(m_program).canonicalFilePath() +
                           QStringLiteral(" -Automation\n")),
             qPrintable(text));
    QDBusInterface(kTestName, QStringLiteral("/Kartownik/Test"), QStringLiteral("Kartownik.Test"))
        .call(QStringLiteral("Close"));
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
  }

  // The file an ordinary start writes lets the bus start an instance for a
  // client: the bus searches the XDG_DATA_HOME it was started with.
  void busStartsAnInstance() {
    const QString bus_data_home = qEnvironmentVariable("XDG_DATA_HOME");
    if (bus_data_home.isEmpty()) QSKIP("the bus's XDG_DATA_HOME is unknown");
    QProcess ordinary;
    Start(ordinary, {}, bus_data_home);
    QDBusInterface(kTestName, QStringLiteral("/Kartownik/Test"), QStringLiteral("Kartownik.Test"))
        .call(QStringLiteral("Close"));
    QVERIFY(ordinary.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!Registered(kTestName), 5000);

    {
      QDBusConnection client =
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("activator"));
      const QDBusMessage ping = QDBusMessage::createMethodCall(
          kName, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
      const QDBusMessage reply = client.call(ping, QDBus::Block, 20000);
      QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(Registered(kTestName), 10000);
    QCOMPARE(Ask(QStringLiteral("Attached")).toBool(), true);
    QDBusInterface(kTestName, QStringLiteral("/Kartownik/Test"), QStringLiteral("Kartownik.Test"))
        .call(QStringLiteral("Close"));
    QTRY_COMPARE_WITH_TIMEOUT(Ask(QStringLiteral("Visible")).toBool(), false, 5000);
    QDBusConnection::disconnectFromBus(QStringLiteral("activator"));
    QTRY_VERIFY_WITH_TIMEOUT(!Registered(kTestName), 10000);
  }
};

QTEST_GUILESS_MAIN(AutomationTest)
#include "automation_test.moc"

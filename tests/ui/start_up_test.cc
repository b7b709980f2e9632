// Start-up of the desktop program: the files it is started with, Qt's Polish
// texts, the About box's version, and the activation file left to an
// installed one.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "core/control_ids.h"
#include "platform/build_info.h"
#include "ui/about_dlg.h"
#include "ui/automation.h"
#include "ui/kartownik_dlg.h"
#include "ui/start_up.h"

using namespace kartownik;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// QtTest runs init before each test function and cleanup after it, so each test starts with an
// empty folder of its own and the order of the tests does not matter to the files.
class StartUpTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_dir;

  QString Path(const QString& name) const { return m_dir->filePath(name); }
  // Makes the missing parent folders first, so a name such as site/b.tda works in an empty scratch
  // folder. It returns the full path for use in the caller's next step. A failed open ends the
  // whole run through qFatal, because QVERIFY returns no value and cannot stand in a function that
  // must return one.
  QString Write(const QString& name, const QByteArray& bytes) const {
    QDir().mkpath(QFileInfo(Path(name)).path());
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a fixture");
    file.write(bytes);
    return Path(name);
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before a test makes its window, and set again for each test, as the folder's name
    // changes every time.
    qputenv("KARTOWNIK_ETC", Path(U("etc")).toUtf8());
  }
  void cleanup() { m_dir.reset(); }

  void fileArguments() {
    const QString here = QDir::currentPath();
    // The first argument is the program's own name and is not taken for a file.
    QCOMPARE(FileArguments({U("kartownik")}), QStringList());
    QCOMPARE(FileArguments({U("kartownik"), U("/a/b.tls")}), QStringList{U("/a/b.tls")});
    // Words with a leading dash are dropped, and so is /Embedding, while /d/y.tda with the same
    // leading slash is kept as a path. The relative x.tda comes back joined to the current folder.
    QCOMPARE(FileArguments({U("kartownik"), U("-Automation"), U("x.tda"), U("/Embedding"), U("-q"),
                            U("/d/y.tda")}),
             (QStringList{here + U("/x.tda"), U("/d/y.tda")}));
    // The first -- ends the options: what follows is a file even if it looks like one, so
    // -Automation and the second -- both become paths in the current folder.
    QCOMPARE(FileArguments({U("kartownik"), U("--"), U("-Automation"), U("--")}),
             (QStringList{here + U("/-Automation"), here + U("/--")}));
  }

  // Data files are added as Add files adds them; one list file is read with
  // its template.
  void openFiles() {
    CKartownikDlg window;
    window.Open();
    const QString b = Write(U("site/b.tda"), "<<<1>>>b\r\n");
    const QString a = Write(U("site/a.tda"), "<<<1>>>a\r\n");
    // Given b, a, b, the window must hold two entries, a before b: the repeated file counts once
    // and the order of the arguments is not kept.
    OpenFiles(window, {b, a, b});
    QCOMPARE(window.EntryCount(), 2);
    QCOMPARE(QString::fromStdString(window.EntryText(0)), QDir::toNativeSeparators(a));
    QCOMPARE(QString::fromStdString(window.EntryText(1)), QDir::toNativeSeparators(b));

    const QString twz = Write(U("site/s.twz"), "opis: strona\r\n<<<1>>>\r\n");
    // The list names the template by its full path after a dash, then by its bare name, then one
    // data file. The checks below expect both paths exactly as written here, without a change of
    // separators.
    const QString tls = Write(U("site/l.tls"), "-" + twz.toUtf8() + "\r\ns.twz\r\n" + a.toUtf8() + "\r\n");
    // Emptied first, so that the single entry counted below can come only from the list file.
    window.OnClearList();
    OpenFiles(window, {tls});
    QCOMPARE(window.EntryCount(), 1);
    QCOMPARE(QString::fromStdString(window.EntryText(0)), a);
    QCOMPARE(QString::fromStdString(window.Core().m_strTemplatePath), twz);

    // A template goes where Load template puts it; the data files are added.
    window.OnClearList();
    // A second template under another name, so the checks cannot pass on s.twz left over from the
    // list file.
    const QString other = Write(U("site/inny.twz"), "opis: inny wzorzec\r\n<<<1>>>\r\n");
    OpenFiles(window, {other, b});
    QCOMPARE(window.EntryCount(), 1);
    QCOMPARE(QString::fromStdString(window.Core().m_strTemplatePath), QDir::toNativeSeparators(other));
    QCOMPARE(QString::fromStdString(window.ControlText(IDC_TEMPLATE_NAME)), U("inny.twz"));
    QVERIFY(window.Control(IDC_CONVERT)->isEnabled());
  }

  void polishStandardDialogs() {
    // Loaded before the box is built, because the box sets its buttons' texts as it creates them.
    if (!LoadQtTranslations(*QCoreApplication::instance())) {
      QSKIP("Qt's Polish translations (qt6-translations-l10n) are not installed");
    }
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), U("Anuluj"));
    // The text may carry a mnemonic mark, as in &Tak, which is taken out before comparing.
    QCOMPARE(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), U("Tak"));
  }

  void aboutBoxShowsTheVersion() {
    CAboutDlg about;
    // Found by the object name that the CAboutDlg constructor sets; renaming it there makes this
    // null.
    auto* text = about.findChild<QLabel*>(U("aboutText"));
    QVERIFY(text != nullptr);
    // The full stop after the version pins its end: with 1.2 expected, a text showing 1.20 fails.
    QVERIFY(text->text().startsWith(U("Kartownik stron WWW - wersja ") + U(KARTOWNIK_VERSION) + U(".")));
  }

  // An installed activation file for the same program leaves the user's
  // folder alone; one for another program does not.
  void installedServiceFile() {
    qputenv("XDG_DATA_HOME", Path(U("home")).toUtf8());
    // The search must skip the relative entry, pass over a folder that does not exist and still
    // reach sys.
    qputenv("XDG_DATA_DIRS", (U("relative:") + Path(U("none")) + u':' + Path(U("sys"))).toUtf8());
    const QString user = Path(U("home/dbus-1/services/Kartownik.Application.service"));
    QVERIFY(!InstalledServiceFileFor(U("/opt/k/kartownik")));
    // Written with the same function the search compares against, so the Exec lines match for this
    // program path and differ for /opt/other/kartownik.
    Write(U("sys/dbus-1/services/Kartownik.Application.service"),
          ServiceFileText(U("/opt/k/kartownik")).toUtf8());
    QVERIFY(InstalledServiceFileFor(U("/opt/k/kartownik")));
    QVERIFY(RegisterAutomationService(U("/opt/k/kartownik")));
    QVERIFY(!QFile::exists(user));
    QVERIFY(!InstalledServiceFileFor(U("/opt/other/kartownik")));
    QVERIFY(RegisterAutomationService(U("/opt/other/kartownik")));
    QVERIFY(QFile::exists(user));
    // The other program's file would shadow the installed one: it goes.
    QVERIFY(RegisterAutomationService(U("/opt/k/kartownik")));
    QVERIFY(!QFile::exists(user));
    qunsetenv("XDG_DATA_DIRS");
  }
};

// Makes the QApplication that the windows need before any test runs.
QTEST_MAIN(StartUpTest)
#include "start_up_test.moc"

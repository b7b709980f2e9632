// The main window, the settings dialog and the About box, driven as a user
// would: clicks, typing, the keyboard, with the file dialogs and message
// boxes answered by a script.
#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <functional>
#include <memory>

#include "core/control_ids.h"
#include "files/settings_file.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/about_dlg.h"
#include "ui/automation.h"
#include "ui/dialog_units.h"
#include "ui/file_list.h"
#include "ui/kartownik_dlg.h"
#include "ui/settings_dlg.h"

using namespace kartownik;

namespace {

// Decodes a UTF-8 literal, so that Polish labels compare as characters. Fixture text with
// Windows-1250 bytes such as \xB3 goes to Write as raw bytes instead, because this decoding would
// turn such bytes into replacement characters.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Runs trigger, which opens a modal dialog, and answer on that dialog once it
// is shown. A dialog the answer leaves open is cancelled, so a failing check
// cannot hang the test.
void WithModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& answer) {
  // The timer's lambda holds this flag and answer by reference. That works because it runs inside
  // the event loop of the dialog while trigger, and so this call, is still on the stack.
  bool answered = false;
  // Queued before trigger, since trigger does not return until its dialog has closed. The zero
  // timer fires as soon as the dialog's own event loop runs. With no modal dialog active, answer
  // receives a null pointer, so each answer checks its cast before using the result.
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    answered = true;
    answer(modal);
    // A QVERIFY that fails inside answer returns from answer only and leaves the dialog open.
    // Rejecting it here ends the dialog's loop and lets trigger return.
    if (modal != nullptr && modal->isVisible()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  trigger();
  // A failure here marks the test as failed but returns from this helper only; the calling test
  // goes on with its next line.
  QVERIFY2(answered, "no modal dialog was shown");
}

}  // namespace

// Each test gets a fresh temporary folder, a fresh script of dialog answers and, once it calls
// OpenWindow, a real window. The usual course is to write fixtures and settings, open the window,
// queue answers, click, and then check the controls, the window's core, the files on disk and the
// requests and messages the script recorded. What the window reads as it opens, such as settings
// and environment, must be in place before OpenWindow.
class WindowTest : public QObject {
  Q_OBJECT

 private:
  // The order of these three members matters: the window holds a plain pointer to the dialogs and
  // works on files in the folder. Members are destroyed in reverse order, so the window goes
  // first, as it does in cleanup.
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<ScriptedDialogs> m_dialogs;
  std::unique_ptr<CKartownikDlg> m_window;
  // The current folder from before the test. Some tests change it, directly or through a scripted
  // dialog that follows the chosen file, and cleanup goes back to it.
  QString m_startFolder;

  // Only builds the path, relative to the test's folder. The file need not exist, and the name may
  // have subfolders in it.
  QString Path(const QString& name) const { return m_dir->filePath(name); }
  // Replaces a file that is already there and returns its full path. The folder must exist: a file
  // that cannot be opened aborts the whole test program, because QVERIFY cannot be used in a
  // function that returns a value. Tests with subfolders therefore call mkpath first.
  QString Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write a fixture");
    file.write(bytes);
    return Path(name);
  }
  // A missing file and an empty one both give an empty array. A test that a file was not written
  // needs QFile::exists or a folder listing instead.
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // The settings file inside the folder that init puts into KARTOWNIK_ETC. init does not create
  // that etc folder; tests that call WriteSettings with this path rely on the writer to make it.
  std::string SettingsPath() const { return (m_dir->path() + U("/etc/kartownik.conf")).toStdString(); }

  // Dereferences the pointer without a check, so it may be used only after OpenWindow.
  CKartownikDlg& W() { return *m_window; }
  // Builds the window over the scripted dialogs and waits until it is active, which the focus and
  // keyboard checks depend on. A second call builds the new window before the assignment destroys
  // the old one; rememberedFolders resets m_window first, to have the old one gone before the next
  // start.
  void OpenWindow() {
    m_window = std::make_unique<CKartownikDlg>(m_dialogs.get());
    m_window->Open();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
  }
  // Like the three helpers below, gives null when the control with this id is of another type. The
  // callers use the result unchecked, so the id has to match the helper.
  QAbstractButton* Button(int id) { return qobject_cast<QAbstractButton*>(W().Control(id)); }
  QLineEdit* NameBox() { return qobject_cast<QLineEdit*>(W().Control(IDC_TEMPLATE_NAME)); }
  QLabel* Description() { return qobject_cast<QLabel*>(W().Control(IDC_TEMPLATE_DESCRIPTION)); }
  QProgressBar* Bar(int id) { return qobject_cast<QProgressBar*>(W().Control(id)); }
  // Presses the middle of the control, which is why tests give a point of their own for wide
  // controls with short labels. The extra settings lie below the window's edge at first, so tests
  // click IDC_MORE before they click one of those.
  void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
  /// The entries as the list shows them.
  QStringList Shown() {
    // Read from the model's display role, which holds the whole entry even where the painted row
    // shows a shortened path. longPathShowsItsName checks the painted text through ShownText.
    QStringList shown;
    QAbstractItemModel* model = W().FileList().model();
    for (int row = 0; row < model->rowCount(); ++row) shown << model->index(row, 0).data().toString();
    return shown;
  }
  // The selection of an entry is a role of the list's own model, separate from the view's current
  // row. Clicks and the space key toggle it entry by entry.
  bool ShownSelected(int row) {
    return W().FileList().model()->index(row, 0).data(FileListModel::kSelectedRole).toBool();
  }
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
  // around it. Nothing is scrolled here: the row must already be in sight.
  void ClickEntry(int row) {
    QListView& view = W().FileList();
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  }
  /// Adds files through Add files.
  void AddFiles(const QStringList& paths) {
    // The answer is queued before the click because the click runs the whole request and returns
    // only when the window has dealt with it. One element is used up per dialog. With nothing
    // queued the dialog counts as cancelled, which several tests use on purpose.
    m_dialogs->answers.append(paths);
    Click(IDC_ADD_FILES);
  }
  /// Loads a template through Load template.
  void LoadTemplate(const QString& path) {
    // The dialog for a single file is answered with a list as well, here with one path in it.
    m_dialogs->answers.append(QStringList{path});
    Click(IDC_LOAD_TEMPLATE);
  }
  // The window takes the typed name when the box loses the focus, so the focus moves to the file
  // list at the end. The keys are added to the text already in the box; a test that wants a new
  // name clears the box first.
  void TypeNameAndLeave(const QString& text) {
    NameBox()->setFocus();
    QTest::keyClicks(NameBox(), text);
    W().Control(IDC_FILE_LIST)->setFocus();
  }

 private slots:
  // Qt Test calls this before every test function and, for tests with data, before every row.
  // KARTOWNIK_ETC has to point into the new folder before a window is built, so that the window
  // never reads the settings or macros of the user who runs the tests.
  void init() {
    m_startFolder = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("KARTOWNIK_ETC", (m_dir->path() + U("/etc")).toUtf8());
    m_dialogs = std::make_unique<ScriptedDialogs>();
  }
  // Runs after a failed test too. The current folder is restored first, since it may lie inside
  // the temporary folder, and the temporary folder goes last, after the window that works in it.
  void cleanup() {
    QDir::setCurrent(m_startFolder);
    m_window.reset();
    m_dialogs.reset();
    m_dir.reset();
  }

  // One row per control: its id, its label, its rectangle in window coordinates and whether it
  // starts enabled. An empty label belongs to a control without text. A single & in a label marks
  // the shortcut letter.
  void controls_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("1042 files group") << IDC_FILES_GROUP << U("Pliki do konwersji") << QRect(2, 5, 620, 250) << true;
    QTest::newRow("1009 add files") << IDC_ADD_FILES << U("&Dodaj pliki") << QRect(507, 15, 110, 30) << true;
    QTest::newRow("1014 select all") << IDC_SELECT_ALL << U("&Zaznacz Wszystko") << QRect(507, 60, 110, 20) << true;
    QTest::newRow("1013 clear list") << IDC_CLEAR_LIST << U("Czyść listę") << QRect(507, 85, 110, 20) << true;
    QTest::newRow("1015 invert") << IDC_INVERT_SELECTION << U("&Odwróc Zaznaczenie") << QRect(507, 120, 110, 20) << true;
    QTest::newRow("1010 remove selected") << IDC_REMOVE_SELECTED << U("&Usuń zaznaczone") << QRect(507, 145, 110, 20) << true;
    QTest::newRow("1016 save list") << IDC_SAVE_LIST << U("Zapisz &liste") << QRect(507, 175, 110, 20) << true;
    QTest::newRow("1006 convert") << IDC_CONVERT << U("Konwertuj") << QRect(507, 217, 110, 30) << false;
    QTest::newRow("1028 inner bar") << IDC_FILE_PROGRESS << QString() << QRect(619, 10, 7, 310) << false;
    QTest::newRow("1027 outer bar") << IDC_LIST_PROGRESS << QString() << QRect(627, 10, 7, 310) << false;
    QTest::newRow("1008 file list") << IDC_FILE_LIST << QString() << QRect(7, 17, 495, 230) << true;
    QTest::newRow("1021 settings") << IDC_SETTINGS << U("USTAWIENIA") << QRect(507, 265, 110, 20) << true;
    QTest::newRow("1030 more") << IDC_MORE << U("Więcej >>>") << QRect(507, 300, 110, 20) << true;
    QTest::newRow("1043 template group") << IDC_TEMPLATE_GROUP << U("Szablon") << QRect(2, 255, 500, 65) << true;
    QTest::newRow("1005 load template") << IDC_LOAD_TEMPLATE << U("&Wczytaj szablon") << QRect(7, 272, 100, 20) << true;
    QTest::newRow("1011 template name") << IDC_TEMPLATE_NAME << QString() << QRect(7, 292, 100, 20) << true;
    QTest::newRow("1012 description") << IDC_TEMPLATE_DESCRIPTION << U("Tu sie pojawi opis wzorca") << QRect(112, 265, 385, 50) << true;
    QTest::newRow("1045 extra group") << IDC_EXTRA_GROUP << U("Ustawienia dodatkowe") << QRect(2, 320, 630, 132) << true;
    QTest::newRow("1031 save options") << IDC_SAVE_OPTIONS << U("Zapisz te ustawienia w pliku listy") << QRect(7, 335, 310, 20) << true;
    QTest::newRow("1032 iso2") << IDC_OPT_ISO2 << U("Konwersja do ISO-8859-2") << QRect(7, 362, 310, 20) << true;
    QTest::newRow("1033 iso1") << IDC_OPT_ISO1 << U("Konwersja do ISO-8859-1 (usuwanie polskich znakow)") << QRect(7, 384, 310, 20) << true;
    QTest::newRow("1037 email") << IDC_OPT_EMAIL << U("Zamiana adresów e-mail na postać jan(at)serwer.pl") << QRect(7, 406, 310, 20) << true;
    // The label needs && because Qt would take a single & as a shortcut mark. text() returns the
    // string as it was set, so the expected value keeps both.
    QTest::newRow("1036 nbsp") << IDC_OPT_NBSP << U("Dostawienie &&nbsp; po słowie jednoliterowym") << QRect(7, 428, 310, 20) << true;
    QTest::newRow("1034 replace option") << IDC_OPT_REPLACE_FILE << U("Wykonaj podmianę zapisaną w:") << QRect(317, 428, 170, 20) << true;
    QTest::newRow("1035 replace box") << IDC_REPLACE_FILE << QString() << QRect(487, 428, 140, 20) << true;
    QTest::newRow("1038 utf-8 pages") << IDC_OPT_UTF8 << U("Strony w UTF-8") << QRect(317, 340, 310, 20) << true;
    QTest::newRow("1040 reserved") << IDC_RESERVED3 << U("Jeszcze nie wymyślone") << QRect(317, 362, 310, 20) << false;
    QTest::newRow("1039 reserved") << IDC_RESERVED2 << U("Jeszcze nie wymyślone") << QRect(317, 384, 310, 20) << false;
    QTest::newRow("1041 reserved") << IDC_RESERVED4 << U("Jeszcze nie wymyślone") << QRect(317, 406, 310, 20) << false;
  }
  void controls() {
    QFETCH(int, id);
    QFETCH(QString, label);
    QFETCH(QRect, place);
    QFETCH(bool, enabled);
    OpenWindow();
    QWidget* control = W().Control(id);
    QVERIFY(control != nullptr);
    if (id == IDC_OPT_REPLACE_FILE || id == IDC_REPLACE_FILE) {
      // Their shared edge follows the label's width: replaceLabelReadable.
      QCOMPARE(control->y(), place.y());
      QCOMPARE(control->height(), place.height());
    } else {
      QCOMPARE(control->geometry(), place);
    }
    QCOMPARE(control->isEnabled(), enabled);
    // The control's type picks the check. The types exclude one another, so the order of the casts
    // does not matter. The file list matches none of them and is checked for place and state only.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      QCOMPARE(button->text(), label);
      QCOMPARE(button->isChecked(), false);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      QCOMPARE(group->title(), label);
    } else if (auto* text = qobject_cast<QLabel*>(control)) {
      QCOMPARE(text->text(), label);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QCOMPARE(edit->text(), QString());
    } else if (auto* bar = qobject_cast<QProgressBar*>(control)) {
      QCOMPARE(bar->orientation(), Qt::Vertical);
      QCOMPARE(bar->value(), 0);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      QCOMPARE(combo->count(), 0);
    }
  }

  // The label of 1034 is not cut: the box beside it starts where the label
  // ends and keeps its right edge; the pair keeps its rectangle's ends.
  void replaceLabelReadable() {
    OpenWindow();
    QWidget* option = W().Control(IDC_OPT_REPLACE_FILE);
    QWidget* box = W().Control(IDC_REPLACE_FILE);
    QCOMPARE(option->pos(), QPoint(317, 428));
    QVERIFY(option->width() >= 170);
    QVERIFY(option->width() >= option->sizeHint().width());
    // right() is the last pixel inside a rectangle, so the next control starts at right() + 1. At
    // the least width the option spans 317 to 486 and the box starts at 487. A label that needs
    // 200 pixels ends at 516, so the box starts at 517 and still ends at 626.
    QCOMPARE(box->x(), option->geometry().right() + 1);
    QCOMPARE(box->geometry().right(), 487 + 140 - 1);
  }

  void initialWindow() {
    OpenWindow();
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW"));
    QCOMPARE(W().size(), QSize(kClientWidth, kClientHeight));
    QCOMPARE(W().pos(), QPoint(0, 0));
    QCOMPARE(QApplication::focusWidget(), W().Control(IDC_LOAD_TEMPLATE));
    QCOMPARE(W().FileList().model()->rowCount(), 0);
    QCOMPARE(W().FileList().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // The extra settings lie below the bottom edge until More.
    QVERIFY(W().Control(IDC_SAVE_OPTIONS)->y() >= W().height());
    // Without a settings file: 100000 bytes, list files first, clear after.
    QCOMPARE(W().Core().m_nMaxPageSize, 100000);
    QCOMPARE(W().Core().m_bClearAfter, 1);
    // No answer is queued, so the dialog is cancelled. The click only serves to record the
    // request, which shows the filter order and the default suffix that go with the default
    // settings.
    Click(IDC_ADD_FILES);
    QCOMPARE(m_dialogs->requests.size(), 1);
    QCOMPARE(m_dialogs->requests[0].filters,
             QStringList({U("Lista plików z danymi (*.tls)"), U("Dane dla wzorca HTML (*.tda)")}));
    QCOMPARE(m_dialogs->requests[0].default_suffix, U("tls"));
    QCOMPARE(m_dialogs->requests[0].mode, FileRequest::Mode::kOpenMany);
  }

  void moreKeepsTopLeft() {
    OpenWindow();
    // Moved away from the corner first, so that a resize that put the window back at (0, 0) would
    // show.
    W().move(40, 30);
    Click(IDC_MORE);
    QCOMPARE(W().size(), QSize(kClientWidth, kClientHeightMore));
    QCOMPARE(W().pos(), QPoint(40, 30));
    QCOMPARE(Button(IDC_MORE)->text(), U("Mniej <<<"));
    QVERIFY(W().Control(IDC_EXTRA_GROUP)->geometry().bottom() < W().height());
    Click(IDC_MORE);
    QCOMPARE(W().size(), QSize(kClientWidth, kClientHeight));
    QCOMPARE(W().pos(), QPoint(40, 30));
    QCOMPARE(Button(IDC_MORE)->text(), U("Więcej >>>"));
  }

  void addFiles_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("data files sorted ignoring case")
        << QStringList{"b.tda", "A.tda", "c.TDA"} << QStringList{"A.tda", "b.tda", "c.TDA"};
    // One chosen file ending in a lower-case .tls is loaded as a list, as loadListFile shows. With
    // the ending in capitals, or with two list files chosen at once as in the next row, the files
    // are added as plain entries and the title and the list mode stay as they were.
    QTest::newRow("one list file in capitals is an entry") << QStringList{"x.TLS"} << QStringList{"x.TLS"};
    QTest::newRow("two list files are entries")
        << QStringList{"b.tls", "a.tls"} << QStringList{"a.tls", "b.tls"};
    QTest::newRow("a repeated file stays once") << QStringList{"a.tda", "a.tda"} << QStringList{"a.tda"};
  }
  void addFiles() {
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    OpenWindow();
    QStringList paths;
    for (const QString& name : chosen) paths << Write(name, "<<<1>>>x");
    AddFiles(paths);
    QStringList expected_paths;
    for (const QString& name : expected) expected_paths << Path(name);
    // The list holds full paths, so the expected names are first placed in the test's folder.
    QCOMPARE(Shown(), expected_paths);
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW"));
    QCOMPARE(W().Core().m_bListOfLists, 0);
  }

  void addFilesFollowsSettings() {
    // After the page size the arguments are: data files first, date mode, remember folders, clear
    // after the run. Here the first of them is 1, which turns the two filters round and changes
    // the default suffix from tls to tda.
    QVERIFY(WriteSettings(SettingsPath(), 100000, 1, 0, 0, 1));
    OpenWindow();
    Click(IDC_ADD_FILES);
    QCOMPARE(m_dialogs->requests.size(), 1);
    QCOMPARE(m_dialogs->requests[0].filters,
             QStringList({U("Dane dla wzorca HTML (*.tda)"), U("Lista plików z danymi (*.tls)")}));
    QCOMPARE(m_dialogs->requests[0].default_suffix, U("tda"));
  }

  void loadListFile() {
    const QString tpl = Write("t.twz", "Opis: Strona g\xB3\xF3wna\r\n<html>");
    // The layout of a list file: the template's path after a minus sign, the name to show for it,
    // option lines that start with $, then one entry per line. The three entry lines give two
    // entries, as zeta.tda is there twice. Each name is placed in the list file's folder and the
    // entries are shown sorted.
    const QString list = Write("lista.tls", "-" + tpl.toUtf8() + "\r\nmoj szablon\r\n$ISO2\r\n$NBSP\r\n"
                                            "zeta.tda\r\nAlfa.tda\r\nzeta.tda\r\n");
    OpenWindow();
    AddFiles({list});
    QCOMPARE(Shown(), QStringList({Path("Alfa.tda"), Path("zeta.tda")}));
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW - lista.tls"));
    QCOMPARE(NameBox()->text(), U("moj szablon"));
    QCOMPARE(Description()->text(), U("Strona główna"));
    QVERIFY(W().Control(IDC_CONVERT)->isEnabled());
    // The list file has no line for this box: it is checked because the list carries option lines.
    // The ISO1 and e-mail boxes stay off, as no line names them.
    QCOMPARE(Button(IDC_SAVE_OPTIONS)->isChecked(), true);
    QCOMPARE(Button(IDC_OPT_ISO2)->isChecked(), true);
    QCOMPARE(Button(IDC_OPT_NBSP)->isChecked(), true);
    QCOMPARE(Button(IDC_OPT_ISO1)->isChecked(), false);
    QCOMPARE(Button(IDC_OPT_EMAIL)->isChecked(), false);

    // Cancelling Add files changes nothing; adding data files resets the title.
    Click(IDC_ADD_FILES);
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW - lista.tls"));
    // Data files are added to what the list already holds, so two entries become three. The title
    // drops the list file's name, since the entries are no longer just that list.
    AddFiles({Write("b.tda", "")});
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW"));
    QCOMPARE(Shown().size(), 3);
  }

  void listOfLists() {
    // A first line of + makes this a list of lists: its entries are list files and no template is
    // given for the whole. The template controls are therefore switched off, and Convert is
    // available although no template has been loaded.
    const QString list = Write("grupa.tls", "+\r\na.tls\r\nb.tls\r\n");
    OpenWindow();
    AddFiles({list});
    QCOMPARE(W().Core().m_bListOfLists, 1);
    QCOMPARE(Description()->text(), U("Konwersja grupy list. Opis niedostępny"));
    QCOMPARE(NameBox()->isEnabled(), false);
    QCOMPARE(W().Control(IDC_LOAD_TEMPLATE)->isEnabled(), false);
    QCOMPARE(W().Control(IDC_CONVERT)->isEnabled(), true);
    QCOMPARE(Shown(), QStringList({Path("a.tls"), Path("b.tls")}));
    // Clear list gives the template controls back and keeps the mode.
    Click(IDC_CLEAR_LIST);
    QCOMPARE(Shown(), QStringList());
    QCOMPARE(NameBox()->isEnabled(), true);
    QCOMPARE(W().Control(IDC_LOAD_TEMPLATE)->isEnabled(), true);
    QCOMPARE(W().Control(IDC_CONVERT)->isEnabled(), true);
    QCOMPARE(W().Core().m_bListOfLists, 1);
  }

  void loadTemplate_data() {
    QTest::addColumn<QByteArray>("first_line");
    QTest::addColumn<QString>("description");
    // The literal is split after \xB3 because a hex escape takes in every hex digit that follows
    // it, and the a and d of the next letters are hex digits. The description is what follows the
    // six characters "Opis: " on the first line, and both encodings have to give the same text.
    QTest::newRow("windows-1250") << QByteArray("Opis: Zak\xB3" "adka \x9C" "wiat") << U("Zakładka świat");
    QTest::newRow("utf-8") << QByteArray("Opis: Zakładka świat") << U("Zakładka świat");
    QTest::newRow("six characters") << QByteArray("Opis: ") << QString();
    QTest::newRow("empty file") << QByteArray() << QString();
  }
  void loadTemplate() {
    QFETCH(QByteArray, first_line);
    QFETCH(QString, description);
    // The row for the empty file must write no bytes at all, so the line end and the HTML are left
    // out there. Even such a template counts as loaded: the checks below expect Convert to be
    // enabled in every row.
    const QString tpl = Write("szablon.twz", first_line.isEmpty() ? QByteArray() : first_line + "\r\n<html>");
    OpenWindow();
    LoadTemplate(tpl);
    QCOMPARE(m_dialogs->requests[0].mode, FileRequest::Mode::kOpenOne);
    QCOMPARE(m_dialogs->requests[0].filters, QStringList{U("Wzorzec strony HTML (*.twz)")});
    QCOMPARE(m_dialogs->requests[0].default_suffix, U("twz"));
    QCOMPARE(NameBox()->text(), U("szablon.twz"));
    QCOMPARE(Description()->text(), description);
    QCOMPARE(W().Control(IDC_CONVERT)->isEnabled(), true);
    QCOMPARE(QString::fromStdString(W().Core().m_strTemplatePath), tpl);

    // A cancelled dialog keeps everything.
    Click(IDC_LOAD_TEMPLATE);
    QCOMPARE(NameBox()->text(), U("szablon.twz"));
    QCOMPARE(Description()->text(), description);
    QCOMPARE(W().Control(IDC_CONVERT)->isEnabled(), true);
  }

  void typedTemplateName() {
    const QString tpl = Write("t.twz", "Opis: wpisany\r\n<html>");
    OpenWindow();
    // Leaving the box without typing does nothing.
    NameBox()->setFocus();
    W().Control(IDC_FILE_LIST)->setFocus();
    QCOMPARE(Description()->text(), U("Tu sie pojawi opis wzorca"));

    TypeNameAndLeave(tpl);
    QCOMPARE(Description()->text(), U("wpisany"));
    QCOMPARE(W().Control(IDC_CONVERT)->isEnabled(), true);
    QCOMPARE(QString::fromStdString(W().Core().m_strTemplatePath), tpl);

    // Cleared first, or the new name would be joined to the path typed before.
    NameBox()->clear();
    TypeNameAndLeave(Path("brak.twz"));
    // A name that leads to no file empties the box and the description and undoes the load of the
    // earlier template, so Convert cannot go on with a template the window no longer shows.
    QCOMPARE(NameBox()->text(), QString());
    QCOMPARE(Description()->text(), QString());
    QCOMPARE(W().Control(IDC_CONVERT)->isEnabled(), false);
    QCOMPARE(W().Core().m_bTemplateLoaded, 0);
  }

  void entrySelection() {
    OpenWindow();
    AddFiles({Write("a.tda", ""), Write("b.tda", ""), Write("c.tda", "")});
    ClickEntry(1);
    QCOMPARE(ShownSelected(1), true);
    ClickEntry(1);
    QCOMPARE(ShownSelected(1), false);
    // A double click is two clicks: the entry stays as it was.
    {
      // Through the window, as the window system delivers it.
      QListView& view = W().FileList();
      // The click goes to the native window, so the point is mapped from the viewport to the
      // window. Sent this way, Qt works out the press, release and double-click events itself, as
      // for a real mouse.
      const QRect rect = view.visualRect(view.model()->index(2, 0));
      const QPoint at = view.viewport()->mapTo(&W(), rect.center());
      QTest::mouseDClick(W().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Two toggles cancel out. The double click also leaves row 2 as the current entry, and that is
    // the row the space key below acts on.
    QCOMPARE(ShownSelected(2), false);
    // Space toggles the current entry.
    QTest::keyClick(&W().FileList(), Qt::Key_Space);
    QCOMPARE(ShownSelected(2), true);
    QTest::keyClick(&W().FileList(), Qt::Key_Space);
    QCOMPARE(ShownSelected(2), false);
    Click(IDC_SELECT_ALL);
    QVERIFY(ShownSelected(0) && ShownSelected(1) && ShownSelected(2));
    Click(IDC_INVERT_SELECTION);
    QVERIFY(!ShownSelected(0) && !ShownSelected(1) && !ShownSelected(2));
    Click(IDC_REMOVE_SELECTED);  // nothing selected: nothing removed
    QCOMPARE(Shown().size(), 3);
    // With nothing selected before, the clicks select rows 0 and 2. The first inversion selects
    // row 1 alone, the second gives rows 0 and 2 back, and the removal then leaves b.tda only.
    ClickEntry(0);
    ClickEntry(2);
    Click(IDC_INVERT_SELECTION);
    QCOMPARE(ShownSelected(1), true);
    Click(IDC_INVERT_SELECTION);
    Click(IDC_REMOVE_SELECTED);
    QCOMPARE(Shown(), QStringList{Path("b.tda")});
    QCOMPARE(ShownSelected(0), false);
    Click(IDC_CLEAR_LIST);
    QCOMPARE(Shown(), QStringList());
  }

  // A path too long for the list: its row is no wider than the list and
  // shows the file name, the tool tip shows the whole path, and the entry
  // keeps its text.
  void longPathShowsItsName() {
    // Folder names are appended until the path has at least 300 characters. Neither the folders
    // nor the file are created: adding an entry does not need the file to exist.
    QString folder = m_dir->path();
    while (folder.size() < 300) folder += U("/katalog-o-długiej-nazwie");
    const QString path = folder + U("/strona-główna.tda");
    OpenWindow();
    AddFiles({path, Path("a.tda")});
    QCOMPARE(Shown(), (QStringList{Path("a.tda"), path}));
    // The core sees the entry as UTF-8 and uncut. The shortening below concerns only what is
    // painted.
    QCOMPARE(W().EntryText(1), path.toStdString());

    FileListView& view = W().FileList();
    const QRect row = view.visualRect(view.model()->index(1, 0));
    QCOMPARE(row.width(), view.viewport()->width());
    QCOMPARE(view.ShownText(0), Path("a.tda"));
    const QString shown = view.ShownText(1);
    // 0x2026 is the ellipsis character that stands for the part left out. The file name with its
    // separator must stay whole behind it.
    QVERIFY2(shown.endsWith(U("/strona-główna.tda")) && shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(view.fontMetrics().horizontalAdvance(shown) < row.width());

    // The tool tip event is sent straight to the viewport at the middle of the row, so the test
    // does not have to wait for the hover delay.
    QHelpEvent help(QEvent::ToolTip, row.center(), view.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(view.viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), path);
    QToolTip::hideText();
  }

  void shownPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("ending");  // what must show whole
    QTest::newRow("fits") << U("/dom/jan/a.tda") << 400 << U("/dom/jan/a.tda");
    QTest::newRow("long folders") << U("/dom/jan/") + QString(60, u'k') + U("/strona.tda") << 150 << U("/strona.tda");
    QTest::newRow("Windows folders") << U("C:\\dane\\") + QString(60, u'k') + U("\\strona.tda") << 150 << U("\\strona.tda");
    QTest::newRow("long name") << U("/dom/") + QString(60, u'n') + U(".tda") << 150 << U(".tda");
    QTest::newRow("no folder") << QString(60, u'n') + U(".tda") << 150 << U(".tda");
  }
  void shownPath() {
    QFETCH(QString, path);
    QFETCH(int, width);
    QFETCH(QString, ending);
    const QFontMetrics metrics(DialogFont());
    const QString shown = ShownPath(path, metrics, width);
    QVERIFY2(shown.endsWith(ending), qPrintable(shown));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
    // Checked in both directions: a path that fits is returned unchanged, and a path that does not
    // fit must come back changed.
    QCOMPARE(shown == path, metrics.horizontalAdvance(path) <= width);
  }

  // Layouts of a site's folders. The list is loaded through Add files, whose
  // dialog makes the list's folder current; then another folder, holding
  // same-named decoys, becomes current before Convert.
  void sitePaths_data() {
    QTest::addColumn<QByteArrayList>("files");  // name, then content, CR LF given
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("pages");
    const QByteArray tpl = "Opis: t\r\n[<<<1>>>]\r\n";
    // a.tda and ./a.tda in the list are two spellings of the same file, so one page is expected.
    QTest::newRow("one folder")
        << QByteArrayList{"s/t.twz", tpl, "s/a.tda", "<<<1>>>a", "s/l.tls", "-t.twz\r\nt.twz\r\na.tda\r\n./a.tda\r\n"}
        << U("s/l.tls") << QStringList{"s/a.html"};
    // One entry is written with / and the other with \. Both must lead into the dane folder, and
    // each page is written beside its data file and not beside the list.
    QTest::newRow("data in a subfolder")
        << QByteArrayList{"s/t.twz", tpl, "s/dane/a.tda", "<<<1>>>a", "s/dane/b.tda", "<<<1>>>b",
                          "s/l.tls", "-t.twz\r\nt.twz\r\ndane/a.tda\r\ndane\\b.tda\r\n"}
        << U("s/l.tls") << QStringList{"s/dane/a.html", "s/dane/b.html"};
    // The inner lists lie in s/listy, but their names are relative to s, the folder of the outer
    // list: t.twz stands for s/t.twz and dane/a.tda for s/dane/a.tda. Read against s/listy they
    // would lead to no file.
    QTest::newRow("list of lists in subfolders")
        << QByteArrayList{"s/t.twz", tpl, "s/dane/a.tda", "<<<1>>>a", "s/dane/b.tda", "<<<1>>>b",
                          "s/listy/a.tls", "-t.twz\r\nt\r\ndane/a.tda\r\n",
                          "s/listy/b.tls", "-t.twz\r\nt\r\ndane\\b.tda\r\n",
                          "s/wszystko.tls", "+\r\nlisty/a.tls\r\nlisty\\b.tls\r\n"}
        << U("s/wszystko.tls") << QStringList{"s/dane/a.html", "s/dane/b.html"};
    QTest::newRow("parent folder")
        << QByteArrayList{"s/szablony/t.twz", tpl, "s/dane/a.tda", "<<<1>>>a",
                          "s/listy/l.tls", "-../szablony/t.twz\r\nt\r\n..\\dane\\a.tda\r\n"}
        << U("s/listy/l.tls") << QStringList{"s/dane/a.html"};
  }
  void sitePaths() {
    QFETCH(QByteArrayList, files);
    QFETCH(QString, list);
    QFETCH(QStringList, pages);
    // The entries come in pairs, the name at i and its content at i + 1. The folder is made before
    // Write, which would otherwise abort the test program.
    for (qsizetype i = 0; i + 1 < files.size(); i += 2) {
      QDir().mkpath(QFileInfo(Path(QString::fromUtf8(files[i]))).absolutePath());
      Write(QString::fromUtf8(files[i]), files[i + 1]);
    }
    QDir().mkpath(Path("inne/dane"));
    for (const char* decoy : {"inne/a.tda", "inne/dane/a.tda", "inne/dane/b.tda"}) Write(decoy, "<<<1>>>zly");
    Write("inne/t.twz", "Opis: zly\r\nZLY<<<1>>>\r\n");
    // The scripted dialog then makes the chosen file's folder the current one, as a real file
    // dialog may do; the check after AddFiles confirms it. Some tests leave this off, and their
    // current folder stays put.
    m_dialogs->follows_choice = true;
    OpenWindow();
    AddFiles({Path(list)});
    QCOMPARE(QDir::currentPath(), QFileInfo(Path(list)).absolutePath());
    // From here a path resolved against the current folder would find the decoys: the page would
    // read zly or ZLY, or would land under inne, and the checks below would catch either.
    QDir::setCurrent(Path("inne"));
    Click(IDC_CONVERT);
    for (const QString& page : pages) {
      // Each data file holds its own base name, so a.tda must give "[a]" and a line end. The first
      // line of the template, with the description, is not part of the page.
      QCOMPARE(Read(Path(page)), "[" + QFileInfo(page).completeBaseName().toUtf8() + "]\r\n");
    }
    QCOMPARE(QDir(Path("inne")).entryList({"*.html"}), QStringList());
    QCOMPARE(QDir(Path("inne/dane")).entryList({"*.html"}), QStringList());
    // A run may end with a success message or with none. A warning has another caption and fails
    // here.
    for (const auto& message : m_dialogs->messages) QCOMPARE(message.caption, U("Sukces!"));
  }

  // Load a list of relative entries, add a data file from another folder
  // (whose dialog makes that folder current, and which holds a same-named
  // decoy), type the template's name, convert: each page from its own file,
  // beside it.
  void addingFromAnotherFolderKeepsTheList() {
    QDir().mkpath(Path("site"));
    QDir().mkpath(Path("inne"));
    Write("site/t.twz", "Opis: t\r\n[<<<1>>>]\r\n");
    Write("site/index.tda", "<<<1>>>index");
    Write("site/o-nas.tda", "<<<1>>>o-nas");
    Write("site/strona.tls", "-t.twz\r\nt.twz\r\nindex.tda\r\no-nas.tda\r\n");
    Write("inne/index.tda", "<<<1>>>zly");
    Write("inne/x.tda", "<<<1>>>x");
    m_dialogs->follows_choice = true;
    OpenWindow();
    AddFiles({Path("site/strona.tls")});
    AddFiles({Path("inne/x.tda")});
    QCOMPARE(QDir::currentPath(), Path("inne"));
    // The entries are sorted by full path, so inne comes before site. The two site entries still
    // point to site although the current folder is now inne: the window keeps full paths from the
    // moment the list is loaded.
    QCOMPARE(Shown(), (QStringList{Path("inne/x.tda"), Path("site/index.tda"), Path("site/o-nas.tda")}));
    NameBox()->clear();
    TypeNameAndLeave(U("t.twz"));
    QCOMPARE(Description()->text(), U("t"));
    // The bare name t.twz is looked up in the folder of the loaded list. The current folder, inne,
    // has no such file.
    QCOMPARE(QString::fromStdString(W().Core().m_strTemplatePath), Path("site/t.twz"));
    Click(IDC_CONVERT);
    QVERIFY(m_dialogs->messages.isEmpty());
    QCOMPARE(Read(Path("site/index.html")), QByteArray("[index]\r\n"));
    QCOMPARE(Read(Path("site/o-nas.html")), QByteArray("[o-nas]\r\n"));
    QCOMPARE(Read(Path("inne/x.html")), QByteArray("[x]\r\n"));
    QVERIFY(!QFile::exists(Path("inne/index.html")));
    QCOMPARE(Shown(), QStringList());
  }

  // A list saved on Windows names files in Windows-1250; the window shows
  // them, and saves them back so, or whole in UTF-8 when a name needs it.
  void windowsNames() {
    const QString tpl = Write("t.twz", "Opis: t\r\n");
    // The entry reads źródła.tda: \x9F is ź, \xF3 is ó and \xB3 is ł. The literal is split where a
    // letter that is also a hex digit follows an escape. The data file itself is never made, as
    // loading a list does not open its entries.
    Write("lista.tls", "-t.twz\r\nSzablon g\xB3\xF3wny\r\n\x9Fr\xF3" "d\xB3" "a.tda\r\n");
    OpenWindow();
    AddFiles({Path("lista.tls")});
    QCOMPARE(Shown(), QStringList{Path(U("źródła.tda"))});
    QCOMPARE(NameBox()->text(), U("Szablon główny"));
    const QByteArray folder = m_dir->path().toUtf8();
    m_dialogs->answers.append(QStringList{Path("zapis.tls")});
    Click(IDC_SAVE_LIST);
    // Every character fits Windows-1250, so the name and the entry come back in the bytes they
    // were read from. The entry now carries its full path.
    QCOMPARE(Read(Path("zapis.tls")), "-" + tpl.toUtf8() + "\r\nSzablon g\xB3\xF3wny\r\n" + folder +
                                          "/\x9Fr\xF3" "d\xB3" "a.tda\r\n");
    // The letter ñ does not exist in Windows-1250. One such name moves the whole file to UTF-8,
    // including the lines that could have stayed as they were, so that a list never mixes two
    // encodings.
    AddFiles({Path(U("mañana.tda"))});
    m_dialogs->answers.append(QStringList{Path("zapis.tls")});
    Click(IDC_SAVE_LIST);
    // Entries are saved from the last to the first: the window shows mañana.tda above źródła.tda
    // and the file has them the other way round. Loading sorts them again.
    QCOMPARE(Read(Path("zapis.tls")), "-" + tpl.toUtf8() + "\r\nSzablon główny\r\n" + folder +
                                          "/źródła.tda\r\n" + folder + "/mañana.tda\r\n");
    Click(IDC_CLEAR_LIST);
    AddFiles({Path("zapis.tls")});
    QCOMPARE(Shown(), (QStringList{Path(U("mañana.tda")), Path(U("źródła.tda"))}));
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  void convertWritesPages() {
    const QString tpl = Write("t.twz", "Opis: strona\r\n<p><<<1>>></p>\r\n");
    const QString a = Write("a.tda", "<<<1>>>Alfa");
    const QString b = Write("b.tda", "<<<1>>>Beta");
    OpenWindow();
    LoadTemplate(tpl);
    AddFiles({a, b});
    Click(IDC_CONVERT);
    QVERIFY(Read(Path("a.html")).contains("Alfa"));
    QVERIFY(Read(Path("b.html")).contains("Beta"));
    QCOMPARE(Shown(), QStringList());  // cleared after conversion
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW"));
    // After the run the inner bar keeps its last state: a range of two files with both of them
    // done.
    QCOMPARE(Bar(IDC_FILE_PROGRESS)->maximum(), 2);
    QCOMPARE(Bar(IDC_FILE_PROGRESS)->value(), 2);
    QCOMPARE(Bar(IDC_LIST_PROGRESS)->value(), Bar(IDC_LIST_PROGRESS)->maximum());
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  // While a run shows a message, the window shows the run: its title and
  // bars, and it has repainted.
  void convertShowsItsProgress() {
    const QString tpl = Write("t.twz", "Opis: strona\r\n<p><<<1>>></p>\r\n");
    QStringList data;
    for (int i = 0; i < 5; ++i) data << Write(QStringLiteral("d%1.tda").arg(i), "<<<1>>>x");
    OpenWindow();
    LoadTemplate(tpl);
    AddFiles(data);
    // Removed only after it was added, so the list still holds it and the run meets a file it
    // cannot open. Files are converted from the end of the list, d4 down to d0, so four are done
    // when the message appears.
    QFile::remove(data[0]);  // the last one converted

    int bar_paints = 0;
    // Counts the paint events of the bar. Returning false passes every event on, so the bar still
    // paints.
    struct PaintCounter : QObject {
      int* count;
      explicit PaintCounter(int* c) : count(c) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++*count;
        return false;
      }
    } counter(&bar_paints);
    Bar(IDC_FILE_PROGRESS)->installEventFilter(&counter);

    QString title_meanwhile;
    int bar_max = -1;
    int bar_value = -1;
    // The state is only copied here and compared after the run, since a failing QCOMPARE would
    // leave this function and not the test. By the time Click returns, the window has its usual
    // title back.
    m_dialogs->on_message = [&] {
      title_meanwhile = W().windowTitle();
      bar_max = Bar(IDC_FILE_PROGRESS)->maximum();
      bar_value = Bar(IDC_FILE_PROGRESS)->value();
    };
    Click(IDC_CONVERT);
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->messages[0].text, U("Nie mogę otworzyć pliku danych ") + data[0] + U("\nOmijam plik"));
    QCOMPARE(m_dialogs->messages[0].caption, U("Uwaga!"));
    QCOMPARE(title_meanwhile, U("...Trwa konwersja..."));
    QCOMPARE(bar_max, 5);
    QCOMPARE(bar_value, 4);
    QVERIFY(bar_paints > 0);
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW"));
  }

  // The bars take the whole count, past the 16 bits of old progress bars,
  // and bring a position outside the range into it.
  void progressTakesTheWholeCount() {
    OpenWindow();
    W().SetProgressRange(IDC_FILE_PROGRESS, 100000);
    W().SetProgressPos(IDC_FILE_PROGRESS, 70000);
    QCOMPARE(Bar(IDC_FILE_PROGRESS)->maximum(), 100000);
    QCOMPARE(Bar(IDC_FILE_PROGRESS)->value(), 70000);
    W().SetProgressRange(IDC_FILE_PROGRESS, 10);
    // The position was 70000. Narrowing the range to 10 has to pull it down to 10.
    QCOMPARE(Bar(IDC_FILE_PROGRESS)->value(), 10);
    // An empty range shows an empty bar, not a busy one.
    W().SetProgressRange(IDC_LIST_PROGRESS, 0);
    W().SetProgressPos(IDC_LIST_PROGRESS, 0);
    // A QProgressBar whose minimum and maximum are both 0 shows a moving busy indicator. For a
    // count of 0 the window must therefore keep a range with some width and leave the position at
    // 0.
    QVERIFY(Bar(IDC_LIST_PROGRESS)->maximum() > Bar(IDC_LIST_PROGRESS)->minimum());
    QCOMPARE(Bar(IDC_LIST_PROGRESS)->value(), 0);
  }

  // A disabled bar draws its fill as an enabled one does, in the highlight
  // colour, not greyed.
  void progressFillWhenDisabled() {
    OpenWindow();
    QProgressBar* bar = Bar(IDC_FILE_PROGRESS);
    QVERIFY(!bar->isEnabled());
    W().SetProgressRange(IDC_FILE_PROGRESS, 10);
    W().SetProgressPos(IDC_FILE_PROGRESS, 0);
    const QImage empty = bar->grab().toImage();
    W().SetProgressPos(IDC_FILE_PROGRESS, 10);
    const QImage full = bar->grab().toImage();
    bar->setEnabled(true);
    const QImage enabled = bar->grab().toImage();
    // The bar is grabbed at the same position twice, disabled and then enabled. The pictures must
    // match in every pixel, so a style that greys the disabled fill fails here.
    QCOMPARE(full, enabled);
    const QPoint middle = full.rect().center();
    QVERIFY(full.pixelColor(middle) != empty.pixelColor(middle));
    // Taken from the active colour group, because the palette may hold a greyed highlight for
    // disabled widgets. Only the hue is compared, within 20 degrees, which leaves the style free
    // to shade the fill lighter or darker.
    const QColor highlight = bar->palette().color(QPalette::Active, QPalette::Highlight);
    QVERIFY2(qAbs(full.pixelColor(middle).hsvHue() - highlight.hsvHue()) < 20,
             qPrintable(full.pixelColor(middle).name() + U(" is no shade of ") + highlight.name()));
  }

  // While a run removes the converted entries, the list's repaints show the
  // entries that remain, from the top, fewer each time. Each message keeps
  // the run waiting longer than the repaint interval, so that the next
  // removal repaints.
  void listShownDuringRun() {
    const QString tpl = Write("t.twz", "Opis: strona\r\n<p><<<1>>></p>\r\n");
    QStringList data;
    for (int i = 0; i < 120; ++i) {
      // Three digits with leading zeros make the sorted order the same as the order of numbers,
      // d000.tda to d119.tda.
      const QString name = QStringLiteral("d%1.tda").arg(i, 3, 10, QLatin1Char('0'));
      // The files numbered 15, 45, 75 and 105 are not written. Each of them makes the run stop
      // with a message, which gives four messages spread over the run.
      data << (i % 30 == 15 ? Path(name) : Write(name, "<<<1>>>x"));  // 4 missing
    }
    OpenWindow();
    LoadTemplate(tpl);
    AddFiles(data);
    QListView& view = W().FileList();
    QCOMPARE(view.model()->rowCount(), 120);

    // Every paint of the list during the run: the rows it held and the rows
    // its delegate drew.
    struct Paint {
      int rows = 0;
      QList<int> drawn;
    };
    QList<Paint> paints;
    struct Watch : QObject {
      CKartownikDlg* window;
      QList<Paint>* paints;
      // A paint during the run opens a new record with the number of rows at that moment. The
      // delegate below then adds the rows it draws to that last record. Paints outside a run open
      // no record.
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && window->Converting()) {
          paints->append(Paint{window->FileList().model()->rowCount(), {}});
        }
        return false;
      }
    } watch;
    watch.window = &W();
    watch.paints = &paints;
    view.viewport()->installEventFilter(&watch);
    // Stands in front of the list's own delegate and passes every call on, so the rows look as
    // they always do while their numbers are noted.
    struct Recorder : QStyledItemDelegate {
      QAbstractItemDelegate* shown = nullptr;
      QList<Paint>* paints = nullptr;
      void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        if (!paints->isEmpty()) paints->last().drawn << i.row();
        shown->paint(p, o, i);
      }
      QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        return shown->sizeHint(o, i);
      }
    } recorder;
    recorder.shown = view.itemDelegate();
    recorder.paints = &paints;
    // The view does not own its delegate. The recorder is a local object, so the original must be
    // put back after the run, before the recorder is destroyed.
    view.setItemDelegate(&recorder);
    m_dialogs->on_message = [] { QTest::qSleep(60); };

    Click(IDC_CONVERT);
    view.setItemDelegate(recorder.shown);
    view.viewport()->removeEventFilter(&watch);
    QCOMPARE(m_dialogs->messages.size(), 4);
    QCOMPARE(view.model()->rowCount(), 0);

    QList<int> shown_rows;
    for (const Paint& paint : paints) {
      // A paint of the emptied list has no rows to draw, so there is nothing to check in it.
      if (paint.rows == 0) continue;
      QVERIFY2(!paint.drawn.isEmpty(), qPrintable(QStringLiteral("a paint with %1 entries drew none").arg(paint.rows)));
      QCOMPARE(paint.drawn.front(), 0);
      // No row may be drawn that the model no longer holds, which a repaint based on an old row
      // count would do.
      QVERIFY(paint.drawn.back() < paint.rows);
      shown_rows << paint.rows;
    }
    // Read backwards the counts must not fall, which means that from first to last they never
    // grow.
    QVERIFY(std::is_sorted(shown_rows.rbegin(), shown_rows.rend()));
    // One paint after each message at least, each with fewer entries.
    shown_rows.removeAll(120);
    // Equal neighbours are merged, which is enough because the counts are in order. For example
    // 120, 120, 90, 90, 60 becomes 90, 60 once the paints with all 120 rows are taken out: two
    // paints with fewer entries.
    shown_rows.erase(std::unique(shown_rows.begin(), shown_rows.end()), shown_rows.end());
    QVERIFY2(shown_rows.size() >= 4, qPrintable(QStringLiteral("%1 paints with fewer entries").arg(shown_rows.size())));
  }

  void saveList() {
    const QString tpl = Write("t.twz", "Opis: strona\r\n");
    const QString a = Write("a.tda", "");
    const QString b = Write("b.tda", "");
    OpenWindow();
    LoadTemplate(tpl);
    AddFiles({a, b});
    Click(IDC_MORE);
    Click(IDC_SAVE_OPTIONS);
    Click(IDC_OPT_ISO1);

    // A new name is accepted.
    const QString saved = Path("nowa.tls");
    m_dialogs->answers.append(QStringList{saved});
    Click(IDC_SAVE_LIST);
    // A reference into the list of requests. It is used before the next dialog opens, since a
    // further request may move the elements.
    const FileRequest& request = m_dialogs->requests.last();
    QCOMPARE(request.mode, FileRequest::Mode::kSave);
    QCOMPARE(request.filters, QStringList{U("Lista plików z danymi (*.tls)")});
    QCOMPARE(request.default_suffix, U("tls"));
    // The options stand between the template's name and the entries, and the entries are written
    // from the last to the first, so b comes before a.
    QCOMPARE(Read(saved), "-" + tpl.toUtf8() + "\r\nt.twz\r\n$ISO1\r\n" + b.toUtf8() + "\r\n" +
                              a.toUtf8() + "\r\n");
    QVERIFY(m_dialogs->messages.isEmpty());

    // Loaded back it gives the same list.
    Click(IDC_CLEAR_LIST);
    // Both boxes are switched off again, so that finding them checked after the load proves the
    // values came from the file.
    Click(IDC_SAVE_OPTIONS);
    Click(IDC_OPT_ISO1);
    AddFiles({saved});
    QCOMPARE(Shown(), QStringList({a, b}));
    QCOMPARE(Button(IDC_OPT_ISO1)->isChecked(), true);
    QCOMPARE(Button(IDC_SAVE_OPTIONS)->isChecked(), true);
    QCOMPARE(NameBox()->text(), U("t.twz"));

    // A cancelled dialog writes nothing.
    Click(IDC_SAVE_LIST);
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  // Strony w UTF-8 and a section of the user's own: the box lists the macro
  // file's own sections (a Windows-1250 name shown in Polish letters), the
  // chosen one runs after the options, and both go into a saved list.
  void utf8PagesAndOwnSection() {
    QDir().mkpath(Path("etc"));
    // A section of the macro file is a line with its name, then lines with a quoted text and its
    // quoted replacement, and a line with an empty pair of quotes to end it. UTF8 belongs to one
    // of the program's own options, so the box offers only the other two sections. The file is
    // written before the window opens, because the box is checked straight after that.
    Write("etc/default.makro",
          "UTF8\r\n\"windows-1250\" \"utf-8\"\r\n\"\"\r\n"
          "KRESKI\r\n\" -- \" \" &ndash; \"\r\n\"\"\r\n"
          "ZAMIANA \xa3\xd3\xa5\r\n\"&ndash;\" \"&#8211;\"\r\n\"\"\r\n");
    const QString tpl = Write("t.twz", "Opis: strona\r\n<meta charset=\"windows-1250\"><p><<<1>>></p>\r\n");
    const QString a = Write("a.tda", "<<<1>>>G\xB3\xF3wna -- strona");
    OpenWindow();
    auto* combo = qobject_cast<QComboBox*>(W().Control(IDC_REPLACE_FILE));
    QVERIFY(combo != nullptr);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), U("KRESKI"));
    QCOMPARE(combo->itemText(1), U("ZAMIANA ŁÓĄ"));
    QVERIFY(!Button(IDC_OPT_UTF8)->toolTip().isEmpty());

    LoadTemplate(tpl);
    AddFiles({a});
    Click(IDC_MORE);
    // On the box itself: a short label leaves the middle of the control empty.
    QTest::mouseClick(Button(IDC_OPT_UTF8), Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
    Click(IDC_OPT_REPLACE_FILE);
    combo->setCurrentIndex(1);
    // The box shows Unicode text, but ControlText gives the name in the Windows-1250 bytes of the
    // macro file, the form in which the section is found there.
    QCOMPARE(W().ControlText(IDC_REPLACE_FILE), std::string("ZAMIANA \xa3\xd3\xa5"));
    combo->setCurrentIndex(0);
    Click(IDC_SAVE_OPTIONS);
    const QString saved = Path("nowa.tls");
    m_dialogs->answers.append(QStringList{saved});
    Click(IDC_SAVE_LIST);
    QVERIFY2(Read(saved).contains("\r\n$UTF8\r\n$SEKCJA=KRESKI\r\n"), Read(saved).constData());

    Click(IDC_CONVERT);
    // Each part of the page shows one step: the charset name is replaced by the UTF8 section, \xB3
    // and \xF3 become the UTF-8 letters ł and ó, and " -- " becomes " &ndash; " through KRESKI.
    // Had ZAMIANA ŁÓĄ run as well, the entity would read &#8211;.
    QCOMPARE(Read(Path("a.html")),
             QByteArray("<meta charset=\"utf-8\"><p>G\xC5\x82\xC3\xB3wna &ndash; strona</p>\r\n"));
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  void saveListFailure() {
    OpenWindow();
    AddFiles({Write("a.tda", "")});
    // The folder brak does not exist, so the file cannot be created, and saving does not make the
    // folder.
    const QString unwritable = Path("brak/lista.tls");
    m_dialogs->answers.append(QStringList{unwritable});
    Click(IDC_SAVE_LIST);
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->messages[0].text, U("Nie mogę zapisać pliku listy ") + unwritable);
    QCOMPARE(m_dialogs->messages[0].caption, U("Uwaga!"));
    QVERIFY(!QFile::exists(unwritable));
  }

  void settingsOk() {
    // The drive map lines after the settings survive the dialog.
    QVERIFY(WriteSettingsFile(SettingsPath(), Settings{}, {{'C', "/home/jan/strony"}}));
    OpenWindow();
    QCOMPARE(W().Core().m_drives.at('C'), std::string("/home/jan/strony"));
    WithModal([&] { Click(IDC_SETTINGS); },
              [&](QWidget* modal) {
                auto* settings = qobject_cast<CSettingsDlg*>(modal);
                QVERIFY(settings != nullptr);
                QCOMPARE(settings->windowTitle(), U("Ustawienia kartownika"));
                // These are the choices that go with default settings: list files first, clear
                // after the run, always write pages, forget the folders.
                for (int id : {IDC_FILTER_LISTS, IDC_LIST_CLEAR, IDC_DATE_ALWAYS, IDC_DIRS_FORGET}) {
                  QVERIFY2(settings->Control(id)->isChecked(), qPrintable(QString::number(id)));
                }
                for (int id : {IDC_DATE_ALWAYS, IDC_DATE_NEWER, IDC_DATE_DIFFERENT, IDC_DIRS_REMEMBER,
                               IDC_DIRS_FORGET}) {
                  QVERIFY(settings->Control(id)->isEnabled());
                }
                QTest::mouseClick(settings->Control(IDC_FILTER_DATA), Qt::LeftButton);
                QTest::mouseClick(settings->Control(IDC_LIST_KEEP), Qt::LeftButton);
                QTest::mouseClick(settings->Control(IDC_DATE_DIFFERENT), Qt::LeftButton);
                // On its label: a short one leaves the middle of the button empty.
                QTest::mouseClick(settings->Control(IDC_DIRS_REMEMBER), Qt::LeftButton, Qt::NoModifier,
                                  QPoint(10, 5));
                // Each click took the mark from the other choice of its group. The groups are
                // independent, or a later click would have undone an earlier one.
                QCOMPARE(settings->Control(IDC_FILTER_LISTS)->isChecked(), false);
                QCOMPARE(settings->Control(IDC_LIST_CLEAR)->isChecked(), false);
                QCOMPARE(settings->Control(IDC_DATE_ALWAYS)->isChecked(), false);
                QCOMPARE(settings->Control(IDC_DIRS_FORGET)->isChecked(), false);
                QTest::mouseClick(settings->Control(kIdOk), Qt::LeftButton);
                QVERIFY(!settings->isVisible());
              });
    // The window has reread the file just written.
    QCOMPARE(W().Core().m_bDataFilesFirst, 1);
    QCOMPARE(W().Core().m_bClearAfter, 0);
    // The window started from default settings, where the size is 100000. After being written and
    // read back it is 99328, that is 97 * 1024, the largest multiple of 1024 not above 100000.
    QCOMPARE(W().Core().m_nMaxPageSize, 99328);
    Settings on_disk;
    DriveMap drives;
    QVERIFY(ReadSettingsFile(SettingsPath(), on_disk, &drives));
    QCOMPARE(on_disk.data_files_first, 1);
    QCOMPARE(on_disk.clear_after, 0);
    // The date choice is stored as a number: 1 is the choice IDC_DATE_DIFFERENT made here, and 2
    // is IDC_DATE_NEWER, as the next test shows.
    QCOMPARE(on_disk.date_mode, 1);
    QCOMPARE(on_disk.remember_dirs, 1);
    QCOMPARE(W().Core().m_nDateMode, 1);
    QVERIFY(drives == (DriveMap{{'C', "/home/jan/strony"}}));
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  void settingsEnterKeepsTheValues() {
    QVERIFY(WriteSettings(SettingsPath(), 100000, 0, 2, 1, 1));
    OpenWindow();
    WithModal([&] { Click(IDC_SETTINGS); },
              [&](QWidget* modal) {
                auto* settings = qobject_cast<CSettingsDlg*>(modal);
                QVERIFY(settings != nullptr);
                QVERIFY(settings->Control(IDC_DATE_NEWER)->isChecked());
                QVERIFY(settings->Control(IDC_DIRS_REMEMBER)->isChecked());
                // The key goes to the dialog itself and acts as OK. Nothing was changed in
                // between, so the values shown must be written back as they were, and not replaced
                // by defaults.
                QTest::keyClick(settings, Qt::Key_Return);
                QVERIFY(!settings->isVisible());
              });
    Settings on_disk;
    QVERIFY(ReadSettingsFile(SettingsPath(), on_disk));
    QCOMPARE(on_disk.date_mode, 2);
    QCOMPARE(on_disk.remember_dirs, 1);
    QCOMPARE(W().Core().m_nDateMode, 2);
  }

  void settingsCancelRereads() {
    QVERIFY(WriteSettings(SettingsPath(), 100000, 0, 0, 0, 1));
    OpenWindow();
    QCOMPARE(W().Core().m_bClearAfter, 1);
    // Only the last value differs, clear after the run, from 1 to 0. The window still holds 1, so
    // finding 0 after the cancel proves that it read the file again.
    QVERIFY(WriteSettings(SettingsPath(), 100000, 0, 0, 0, 0));  // changed by hand meanwhile
    const QByteArray before = Read(QString::fromStdString(SettingsPath()));
    WithModal([&] { Click(IDC_SETTINGS); },
              [&](QWidget* modal) {
                QVERIFY(qobject_cast<CSettingsDlg*>(modal) != nullptr);
                QTest::mouseClick(static_cast<CSettingsDlg*>(modal)->Control(IDC_FILTER_DATA),
                                  Qt::LeftButton);
                QTest::keyClick(modal, Qt::Key_Escape);
                QVERIFY(!modal->isVisible());
              });
    // The click on the filter choice must leave no trace: the file keeps its exact bytes, and the
    // core keeps list files first.
    QCOMPARE(Read(QString::fromStdString(SettingsPath())), before);
    QCOMPARE(W().Core().m_bClearAfter, 0);
    QCOMPARE(W().Core().m_bDataFilesFirst, 0);
  }

  // A run takes the macro file as it is then: with none in the user's folder
  // when the window opened, the one of $XDG_CONFIG_DIRS is used, and one put
  // in the user's folder while the window is open is used by the next run.
  void macroFileChosenForEachRun() {
    // Takes the two variables when it is built and puts them back when it is destroyed. A failing
    // check returns early from the test, and the destructor still runs then.
    struct Env {
      QByteArray home = qgetenv("XDG_CONFIG_HOME"), dirs = qgetenv("XDG_CONFIG_DIRS");
      ~Env() {
        qputenv("XDG_CONFIG_HOME", home);
        qputenv("XDG_CONFIG_DIRS", dirs);
      }
    } restore;
    // While this variable is set the program uses its folder, so it must go for the XDG folders to
    // be searched. The next init sets it again.
    qunsetenv("KARTOWNIK_ETC");
    qputenv("XDG_CONFIG_HOME", Path("home").toUtf8());
    qputenv("XDG_CONFIG_DIRS", Path("xdg").toUtf8());
    QDir().mkpath(Path("xdg/kartownik"));
    // The rule adds a hard space after a lone w: "dom w lesie" becomes "dom w&nbsp;lesie".
    Write("xdg/kartownik/default.makro", "NBSP\r\n\" w \" \" w&nbsp;\"\r\n\"\"\r\n");
    const QString tpl = Write("t.twz", "Opis: strona\r\n<p><<<1>>></p>\r\n");
    const QString a = Write("a.tda", "<<<1>>>dom w lesie");
    OpenWindow();
    LoadTemplate(tpl);
    Click(IDC_MORE);
    Click(IDC_OPT_NBSP);
    AddFiles({a});
    Click(IDC_CONVERT);
    QCOMPARE(Read(Path("a.html")), QByteArray("<p>dom w&nbsp;lesie</p>\r\n"));

    QDir().mkpath(Path("home/kartownik"));
    // The same rule with the entity written as a number, so the page tells which of the two macro
    // files was used.
    Write("home/kartownik/default.makro", "NBSP\r\n\" w \" \" w&#160;\"\r\n\"\"\r\n");
    // The first run cleared the list, so the entry is added again. The template and the checked
    // option are still in place.
    AddFiles({a});
    Click(IDC_CONVERT);
    QCOMPARE(Read(Path("a.html")), QByteArray("<p>dom w&#160;lesie</p>\r\n"));
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  void settingsWriteFailure() {
    // The settings folder cannot be made: a file stands in its way.
    Write("plik", "");
    // Replaces the folder from init and must come before OpenWindow, where the window takes its
    // settings path. The path leads through an ordinary file, so no folder can be made there.
    qputenv("KARTOWNIK_ETC", Path("plik/etc").toUtf8());
    OpenWindow();
    const QString settings_path = QString::fromStdString(W().Core().m_strSettingsFile);
    bool closed = false;
    WithModal([&] { Click(IDC_SETTINGS); },
              [&](QWidget* modal) {
                auto* settings = qobject_cast<CSettingsDlg*>(modal);
                QVERIFY(settings != nullptr);
                QTest::mouseClick(settings->Control(IDC_FILTER_DATA), Qt::LeftButton);
                QTest::mouseClick(settings->Control(kIdOk), Qt::LeftButton);
                closed = !settings->isVisible();
              });
    QVERIFY(closed);
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->messages[0].text, U("Nie mogę zapisać pliku ustawień ") + settings_path);
    QCOMPARE(m_dialogs->messages[0].caption, U("Uwaga!"));
    // The dialog closes in spite of the failure, but the choice is not taken over: the window goes
    // by the file, and as nothing was written it keeps the default 0.
    QCOMPARE(W().Core().m_bDataFilesFirst, 0);
  }

  void dateCheckFromTheWindow() {
    // NOWSZA from the settings file: a second Convert finds every page up
    // to date and says so; a changed data file is the one page written.
    QVERIFY(WriteSettings(SettingsPath(), 100000, 0, 2, 0, 0));
    const QString tpl = Write("t.twz", "Opis\r\n[<<<1>>>]\r\n");
    const QString a = Write("a.tda", "<<<1>>>a");
    const QString b = Write("b.tda", "<<<1>>>b");
    // With sources an hour old, the pages written now are newer beyond doubt, however coarse the
    // file times are.
    const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& f : {tpl, a, b}) {
      // Qt can set the times of an open file only. ReadWrite is used because it keeps the content.
      QFile file(f);
      QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(hour_ago, QFileDevice::FileModificationTime));
    }
    OpenWindow();
    LoadTemplate(tpl);
    AddFiles({a, b});
    Click(IDC_CONVERT);
    QVERIFY(m_dialogs->messages.isEmpty());
    // Other content with a fresh time: the page still counts as up to date, and if the run built
    // it anyway, the word would be gone.
    Write("a.html", "stara");
    Click(IDC_CONVERT);
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->messages[0].caption, U("Sukces!"));
    QCOMPARE(m_dialogs->messages[0].text,
             U("Wszystkie strony są aktualne\nŻadnej nie trzeba było budować ponownie"));
    QCOMPARE(Read(Path("a.html")), QByteArray("stara"));
    {
      // The data file gets a time one minute ahead, so it is newer than a.html, which was written
      // only a moment ago.
      QFile file(a);
      QVERIFY(file.open(QIODevice::ReadWrite) &&
              file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    Click(IDC_CONVERT);
    // The count is still that of the second run: a run that writes a page shows no such message.
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(Read(Path("a.html")), QByteArray("[a]\r\n"));
    QCOMPARE(W().Core().LastRun().pages_written, std::size_t{1});
    QCOMPARE(W().Core().LastRun().up_to_date, std::size_t{1});
  }

  void rememberedFolders_data() {
    QTest::addColumn<int>("remember");
    QTest::newRow("PAMIETAJ") << 1;
    QTest::newRow("ZAPOMNIJ") << 0;
  }
  void rememberedFolders() {
    QFETCH(int, remember);
    QVERIFY(WriteSettings(SettingsPath(), 100000, 1, 0, remember, 0));
    QVERIFY(QDir().mkpath(Path("dane")) && QDir().mkpath(Path("wzorce")) && QDir().mkpath(Path("listy")));
    const QString data = Write("dane/a.tda", "<<<1>>>a");
    const QString tpl = Write("wzorce/t.twz", "Opis\r\n<<<1>>>\r\n");
    OpenWindow();
    AddFiles({data});
    LoadTemplate(tpl);
    m_dialogs->answers.append(QStringList{Path("listy/l.tls")});
    Click(IDC_SAVE_LIST);
    // At the first start nothing has been remembered yet, so each dialog is asked to open without
    // a folder, whichever setting is in force.
    for (const FileRequest& request : m_dialogs->requests) QCOMPARE(request.directory, QString());
    // The next start opens each dialog in its own folder, or all in the
    // current folder.
    m_window.reset();
    m_dialogs->requests.clear();
    OpenWindow();
    // None of the three dialogs has an answer. They are cancelled, and only the folder each was
    // asked to open in matters.
    Click(IDC_ADD_FILES);
    Click(IDC_LOAD_TEMPLATE);
    Click(IDC_SAVE_LIST);
    QCOMPARE(m_dialogs->requests.size(), 3);
    const QStringList expected = remember ? QStringList{Path("dane"), Path("wzorce"), Path("listy")}
                                          : QStringList{QString(), QString(), QString()};
    for (int i = 0; i < 3; ++i) QCOMPARE(m_dialogs->requests[i].directory, expected[i]);
    Settings on_disk;
    QVERIFY(ReadSettingsFile(SettingsPath(), on_disk));
    // The fields are the page size, data files first, date mode, remember folders and clear after.
    // The 100000 written above comes back as 99328, which is 97 * 1024. The other values pass
    // through the window and its dialogs unchanged.
    QCOMPARE(on_disk, (Settings{99328, 1, 0, remember, 0}));
  }

  void driveQuestion() {
    // A list made on Windows: its template and data on drive C:.
    QVERIFY(QDir().mkpath(Path("kopia/strony")));
    Write("kopia/strony/t.twz", "Opis: z Windows\r\n[<<<1>>>]\r\n");
    Write("kopia/strony/a.tda", "<<<1>>>a");
    const QString list = Write("lista.tls", "-C:\\strony\\t.twz\r\nt.twz\r\nC:\\strony\\a.tda\r\n");
    OpenWindow();
    // Cancelled: the list is loaded as it is, and Convert's message says
    // what to do in the window.
    AddFiles({list});
    QCOMPARE(m_dialogs->folder_titles, QStringList{U("Który katalog zastępuje dysk C:\\ listy z Windows?")});
    // The template lies on the same unknown drive and could not be loaded, so Convert has nothing
    // to work with.
    QVERIFY(!W().Control(IDC_CONVERT)->isEnabled());
    QCOMPARE(Shown(), QStringList{U("C:\\strony\\a.tda")});
    Click(IDC_CLEAR_LIST);
    // Answered: the drive is mapped and stored, and the list loads whole.
    m_dialogs->folder_answers = QStringList{Path("kopia")};
    AddFiles({list});
    // The count includes the cancelled question, so this load asked once, although both the
    // template and the data file are on drive C:.
    QCOMPARE(m_dialogs->folder_titles.size(), 2);
    QCOMPARE(Shown(), QStringList{Path("kopia/strony/a.tda")});
    QCOMPARE(Description()->text(), U("z Windows"));
    QVERIFY(W().Control(IDC_CONVERT)->isEnabled());
    Settings on_disk;
    DriveMap drives;
    QVERIFY(ReadSettingsFile(SettingsPath(), on_disk, &drives));
    QVERIFY(drives == (DriveMap{{'C', Path("kopia").toStdString()}}));
    // Known now: no question.
    Click(IDC_CLEAR_LIST);
    AddFiles({list});
    QCOMPARE(m_dialogs->folder_titles.size(), 2);
    QVERIFY(m_dialogs->messages.isEmpty());
  }

  void unmappedDriveMessageNamesTheWindow() {
    Write("t.twz", "Opis\r\n[<<<1>>>]\r\n");
    // The template is relative and loads, so Convert is enabled; only the data file is on a drive
    // without a folder. The question asked on loading has no answer queued and is cancelled.
    const QString list = Write("lista.tls", "-t.twz\r\nt.twz\r\nD:\\b.tda\r\n");
    OpenWindow();
    AddFiles({list});
    Click(IDC_CONVERT);
    QCOMPARE(m_dialogs->messages.size(), 1);
    QCOMPARE(m_dialogs->messages[0].text,
             U("Nie mogę otworzyć pliku danych D:\\b.tda\nDysk D: nie jest przypisany do żadnego "
               "katalogu. Wczytaj listę ponownie przyciskiem\nDodaj pliki i wskaż katalog, który "
               "zastępuje ten dysk\nOmijam plik"));
  }

  void settingsRemoveDrive_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
  }
  void settingsRemoveDrive() {
    QFETCH(bool, confirm);
    // The remembered folder is written along with the drives because the settings dialog rewrites
    // the file, and the folder must still be there afterwards.
    QVERIFY(WriteSettingsFile(SettingsPath(), Settings{}, {{'C', "/c"}, {'D', "/d"}},
                              DialogDirs{"/dane", "", ""}));
    OpenWindow();
    WithModal([&] { Click(IDC_SETTINGS); },
              [&](QWidget* modal) {
                auto* settings = qobject_cast<CSettingsDlg*>(modal);
                QVERIFY(settings != nullptr);
                QListWidget* list = settings->DriveList();
                QVERIFY(list != nullptr);
                QCOMPARE(list->count(), 2);
                QCOMPARE(list->item(0)->text(), U("C:\\  /c"));
                QVERIFY(!settings->Control(IDC_DRIVE_REMOVE)->isEnabled());
                // The remove button stays disabled until a drive is chosen. After the removal the
                // row for D: has moved up to index 0.
                list->setCurrentRow(0);
                QTest::mouseClick(settings->Control(IDC_DRIVE_REMOVE), Qt::LeftButton);
                QCOMPARE(list->count(), 1);
                QCOMPARE(list->item(0)->text(), U("D:\\  /d"));
                QTest::mouseClick(settings->Control(confirm ? kIdOk : kIdCancel), Qt::LeftButton);
              });
    Settings on_disk;
    DriveMap drives;
    DialogDirs dirs;
    QVERIFY(ReadSettingsFile(SettingsPath(), on_disk, &drives, &dirs));
    // The row leaves the dialog's list at once, but the file and the window's own map change only
    // with OK. After Cancel both still hold the two drives.
    const DriveMap left = confirm ? DriveMap{{'D', "/d"}} : DriveMap{{'C', "/c"}, {'D', "/d"}};
    QVERIFY(drives == left);
    QVERIFY(W().Core().m_drives == left);
    QVERIFY(dirs == (DialogDirs{"/dane", "", ""}));
  }

  void aboutBox_data() {
    QTest::addColumn<unsigned>("command");
    QTest::newRow("about") << 0x10u;
    // Windows keeps the low four bits of a system command for itself, so they have to be masked
    // off before the comparison: 0x1F without them is 0x10, the command of the row above.
    QTest::newRow("about with low bits set") << 0x1Fu;
  }
  void aboutBox() {
    QFETCH(unsigned, command);
    OpenWindow();
    WithModal([&] { W().OnSysCommand(command, 0); },
              [&](QWidget* modal) {
                auto* about = qobject_cast<CAboutDlg*>(modal);
                QVERIFY(about != nullptr);
                QCOMPARE(about->windowTitle(), U("About Kartownik"));
                QCOMPARE(about->findChild<QLabel*>("aboutText")->text(),
                         U("Kartownik stron WWW - wersja 1.1.0.0 :)\nProgram do generacji serwisów WWW\n"
                           "na podstawie plików z danymi i pliku wzorca"));
                auto* ok = about->findChild<QPushButton*>();
                QCOMPARE(ok->text(), U("OK"));
                QTest::mouseClick(ok, Qt::LeftButton);
                QVERIFY(!about->isVisible());
              });
    QVERIFY(W().isVisible());
    QCOMPARE(W().windowTitle(), U("Kartownik stron WWW"));
  }

  void systemMenu() {
    OpenWindow();
    QMenu* menu = W().SystemMenu();
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions[0]->data().toUInt(), kSysCommandMinimize);
    QCOMPARE(actions[1]->data().toUInt(), kSysCommandClose);
    QVERIFY(actions[2]->isSeparator());
    QCOMPARE(actions[3]->text(), U("&About Kartownik..."));
    // 16 is 0x10, the command that aboutBox passes to OnSysCommand.
    QCOMPARE(actions[3]->data().toUInt(), 16u);

    QTest::keyClick(&W(), Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();

    // A right click on a button opens nothing; on the background the menu.
    QWidget* settings_button = W().Control(IDC_SETTINGS);
    const QPoint on_button = settings_button->rect().center();
    // A context menu event that a widget ignores goes on to its parent, so this one can reach the
    // window, which must then not open the menu.
    QContextMenuEvent on_control(QContextMenuEvent::Mouse, on_button,
                                 settings_button->mapToGlobal(on_button));
    QApplication::sendEvent(W().Control(IDC_SETTINGS), &on_control);
    QVERIFY(!menu->isVisible());
    const QPoint background(504, 300);
    // Guards the chosen point: it lies in the gap between the template group, which ends at x 501,
    // and the buttons, which start at 507. If the layout changes and a control covers it, this
    // check fails and not the menu check below.
    QCOMPARE(W().childAt(background), nullptr);
    QContextMenuEvent on_background(QContextMenuEvent::Mouse, background, W().mapToGlobal(background));
    QApplication::sendEvent(&W(), &on_background);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();

    QSignalSpy finished(&W(), &QDialog::finished);
    actions[1]->trigger();
    QCOMPARE(finished.size(), 1);
  }

  void closing_data() {
    QTest::addColumn<bool>("by_escape");
    QTest::newRow("escape") << true;
    QTest::newRow("close box") << false;
  }
  void closing() {
    QFETCH(bool, by_escape);
    OpenWindow();
    // Both ways of closing must behave alike, so the whole test runs once with each.
    auto close = [&] {
      if (by_escape) {
        QTest::keyClick(&W(), Qt::Key_Escape);
      } else {
        W().close();
      }
    };
    QSignalSpy finished(&W(), &QDialog::finished);
    {
      // While a client holds the window, closing only hides it...
      CKartownikDlgAutoProxy proxy(&W());
      QCOMPARE(W().m_pAutoProxy, &proxy);
      close();
      QVERIFY(W().isHidden());
      QCOMPARE(finished.size(), 0);
    }
    // ...and its release ends the closed window.
    QCOMPARE(W().m_pAutoProxy, nullptr);
    // The end comes through the event loop after the release, not inside the destructor, so the
    // test has to wait for it.
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), int(QDialog::Rejected));

    // A window still shown when the client lets go lives on until closed.
    OpenWindow();
    // OpenWindow has replaced the window, so a new spy is needed; the first one watched the old
    // window.
    QSignalSpy finished_again(&W(), &QDialog::finished);
    { CKartownikDlgAutoProxy proxy(&W()); }
    // A call queued after the release runs after whatever the release queued.
    bool handled = false;
    QMetaObject::invokeMethod(&W(), [&handled] { handled = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(handled);
    QVERIFY(W().isVisible());
    QCOMPARE(finished_again.size(), 0);
    close();
    QCOMPARE(finished_again.size(), 1);
  }

  void enterPressesAddFiles() {
    OpenWindow();
    NameBox()->setFocus();
    // Enter in the name box acts on the default button, which is Add files. No answer is queued,
    // so only the request is counted.
    QTest::keyClick(NameBox(), Qt::Key_Return);
    QCOMPARE(m_dialogs->requests.size(), 1);
    QCOMPARE(m_dialogs->requests[0].mode, FileRequest::Mode::kOpenMany);
    // A push button with the focus takes Enter itself.
    W().Control(IDC_SELECT_ALL)->setFocus();
    QTest::keyClick(W().Control(IDC_SELECT_ALL), Qt::Key_Return);
    QCOMPARE(m_dialogs->requests.size(), 1);
  }

  // The Qt dialogs behind the seam: the save dialog takes a new name and
  // asks before it replaces a file; a message has its caption and one OK.
  void qtDialogs() {
    OpenWindow();
    const QString cwd = QDir::currentPath();
    // The implementation that shows real Qt dialogs. The window itself still runs on the scripted
    // ones and serves only as the parent here.
    QtUserDialogs dialogs;
    FileRequest request;
    request.mode = FileRequest::Mode::kSave;
    request.filters = {U("Lista plików z danymi (*.tls)")};
    request.default_suffix = U("tls");
    QStringList chosen;
    WithModal([&] { chosen = dialogs.ChooseFiles(&W(), request); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog != nullptr);
                QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                QCOMPARE(dialog->testOption(QFileDialog::DontConfirmOverwrite), false);
                QCOMPARE(dialog->nameFilters(), request.filters);
                // The name is given without an extension; the default suffix of the request
                // completes it to nowa.tls.
                dialog->selectFile(Path("nowa"));
                // accept is protected in QFileDialog, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
              });
    QCOMPARE(chosen, QStringList{Path("nowa.tls")});

    const QString existing = Write("stara.tls", "x");
    QString question;
    WithModal([&] { chosen = dialogs.ChooseFiles(&W(), request); },
              [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(dialog != nullptr);
                dialog->selectFile(existing);
                // accept asks about the existing file in a message box with an event loop of its
                // own and returns only after the answer. The click on Yes must therefore be queued
                // before accept is called.
                QTimer::singleShot(0, [&] {
                  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                  // Without a question the text stays empty, and the check after the dialog fails
                  // instead of this lambda crashing.
                  if (box == nullptr) return;
                  question = box->text();
                  box->button(QMessageBox::Yes)->click();
                });
                QMetaObject::invokeMethod(dialog, "accept");
              });
    QVERIFY2(question.contains(U("stara.tls")), qPrintable(question));
    QCOMPARE(chosen, QStringList{existing});
    QDir::setCurrent(cwd);

    WithModal([&] { dialogs.ShowMessage(&W(), U("Nie mogę zapisać pliku listy x"), U("Uwaga!")); },
              [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box != nullptr);
                QCOMPARE(box->windowTitle(), U("Uwaga!"));
                QCOMPARE(box->text(), U("Nie mogę zapisać pliku listy x"));
                QCOMPARE(box->buttons().size(), 1);
                box->button(QMessageBox::Ok)->click();
              });
  }

  // The first argument is the program's name. A switch counts at any later place, in any mix of
  // capitals and with - or / before it, but it must be the whole word.
  void automationSwitches_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("automated");
    QTest::newRow("none") << QStringList{"kartownik"} << false;
    QTest::newRow("-Automation") << QStringList{"kartownik", "-Automation"} << true;
    QTest::newRow("/automation") << QStringList{"kartownik", "/automation"} << true;
    QTest::newRow("-EMBEDDING") << QStringList{"kartownik", "-EMBEDDING"} << true;
    QTest::newRow("/Embedding after another") << QStringList{"kartownik", "x", "/Embedding"} << true;
    QTest::newRow("no switch mark") << QStringList{"kartownik", "Automation"} << false;
    QTest::newRow("longer word") << QStringList{"kartownik", "-Automation2"} << false;
  }
  void automationSwitches() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, automated);
    QCOMPARE(IsAutomationStart(arguments), automated);
  }

  void serviceFile() {
    qputenv("XDG_DATA_HOME", m_dir->path().toUtf8());
    QVERIFY(RegisterAutomationService(U("/opt/k/kartownik")));
    QCOMPARE(Read(Path("dbus-1/services/Kartownik.Application.service")),
             QByteArray("[D-BUS Service]\nName=Kartownik.Application\nExec=/opt/k/kartownik -Automation\n"));
    // A path with a space is put in quotes, as the Exec line would otherwise be split into two
    // arguments. The path without a space above stays bare.
    QCOMPARE(ServiceFileText(U("/opt/mój katalog/kartownik")),
             U("[D-BUS Service]\nName=Kartownik.Application\nExec=\"/opt/mój katalog/kartownik\" -Automation\n"));
    // Without XDG_DATA_HOME the file goes under the home folder.
    qputenv("XDG_DATA_HOME", "");
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_dir->path().toUtf8());
    const bool written = RegisterAutomationService(U("/opt/k/kartownik"));
    // HOME is put back before the result is checked, because a failing QVERIFY would return at
    // once and leave the later tests with the temporary home.
    qputenv("HOME", home);
    QVERIFY(written);
    QVERIFY(QFile::exists(Path(".local/share/dbus-1/services/Kartownik.Application.service")));
  }

  void noSessionBus() {
    OpenWindow();
    AutomationServer server(&W());
    // The address leads to no bus, so the connection is not connected and Start must report that.
    QVERIFY(!server.Start(QDBusConnection::connectToBus(U("unix:path=/nonexistent/bus"), U("none"))));
    QCOMPARE(server.Attached(), false);
    QSignalSpy finished(&W(), &QDialog::finished);
    W().close();
    // With no client attached nothing holds the window, so closing it ends it at once instead of
    // hiding it.
    QCOMPARE(finished.size(), 1);
  }
};

// Creates the QApplication the widgets need and runs the private slots. The class with Q_OBJECT is
// defined in this .cc file, so the moc output has to be included after it.
QTEST_MAIN(WindowTest)
#include "kartownik_dlg_test.moc"

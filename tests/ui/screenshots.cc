#include "tests/ui/screenshots.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "core/control_ids.h"
#include "ui/about_dlg.h"
#include "ui/kartownik_dlg.h"
#include "ui/settings_dlg.h"
#include "ui/user_dialogs.h"

namespace kartownik {
namespace {

// Pictures are kept in the repository, so they are made small: a palette of
// their 256 commonest colours, each rarer one (edges of letters) drawn in the
// nearest of those, and the strongest compression.
bool SavePicture(QWidget& widget, const QString& path) {
  const QImage picture = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> counts;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y)];
  }
  QList<std::pair<int, QRgb>> by_count;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) by_count.append({it.value(), it.key()});
  std::sort(by_count.begin(), by_count.end(), std::greater<>());
  QList<QRgb> palette;
  for (const auto& [count, colour] : by_count) {
    if (palette.size() == 256) break;
    palette.append(colour);
  }
  return picture.convertToFormat(QImage::Format_Indexed8, palette).save(path, "PNG", 0);
}

bool Save(QWidget& widget, const QString& path) {
  widget.show();
  QCoreApplication::processEvents();
  return SavePicture(widget, path);
}

// File dialogs answered from a list; a message runs a hook instead of
// showing.
class ShotDialogs : public UserDialogs {
 public:
  QList<QStringList> answers;
  std::function<void()> on_message;

  QStringList ChooseFiles(QWidget*, const FileRequest&) override {
    return answers.isEmpty() ? QStringList() : answers.takeFirst();
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  void ShowMessage(QWidget*, const QString&, const QString&) override {
    if (on_message) on_message();
  }
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small site in the current folder: its template and the data files, named
// relative to it, so that the pictures show no folder of this machine.
QStringList WriteSite(const QStringList& names) {
  WriteFile(QStringLiteral("strona/szablon.twz"),
            "Opis: Podstrona serwisu Pracowni Lamp - nagłówek, treść i stopka\r\n"
            "<html><body><h1><<<1>>></h1><p><<<2>>></p></body></html>\r\n");
  QStringList paths;
  for (const QString& name : names) {
    const QString path = QStringLiteral("strona/") + name;
    WriteFile(path, "<<<1>>>Tytuł<<<2>>>Treść strony.\r\n");
    paths << path;
  }
  return paths;
}

bool Shoot(const QString& out) {
  ShotDialogs dialogs;
  CKartownikDlg window(&dialogs);
  window.Open();

  const QStringList pages = WriteSite({
      QStringLiteral("index.tda"),
      QStringLiteral("o-nas.tda"),
      QStringLiteral("kontakt.tda"),
      QStringLiteral("oferta/kinkiety.tda"),
      QStringLiteral("oferta/lampy-stolowe.tda"),
      QStringLiteral("oferta/lampy-wiszace.tda"),
      QStringLiteral("archiwum/2019/wiadomosci-z-pracowni/renowacja-lamp-naftowych/"
                     "galeria-zdjec-z-warsztatow/relacja-z-warsztatow-renowacji-lamp.tda"),
  });
  dialogs.answers << QStringList{QStringLiteral("strona/szablon.twz")} << pages;
  window.OnLoadTemplate();
  window.OnAddFiles();
  window.SetEntrySelected(2, true);
  bool ok = Save(window, out + QStringLiteral("/main.png"));

  auto* more = static_cast<QAbstractButton*>(window.Control(IDC_MORE));
  more->click();
  // UTF-8 pages and a section of the user's own, from a macro file that has
  // some.
  WriteFile(QString::fromStdString(window.Core().m_strMacroFile),
            "NBSP\r\n\" w \" \" w&nbsp;\"\r\n\"\"\r\n"
            "CUDZYSLOWY\r\n\",,\" \"&bdquo;\"\r\n\"\"\r\n"
            "PAUZY\r\n\" -- \" \" &ndash; \"\r\n\"\"\r\n");
  window.Core().FillUserSections();
  window.SetCheckState(IDC_OPT_NBSP, true);
  window.SetCheckState(IDC_OPT_UTF8, true);
  window.Core().ChooseUserSection("PAUZY");
  ok = Save(window, out + QStringLiteral("/more.png")) && ok;
  window.SetCheckState(IDC_OPT_NBSP, false);
  window.SetCheckState(IDC_OPT_UTF8, false);
  window.SetCheckState(IDC_OPT_REPLACE_FILE, false);
  more->click();

  // A conversion that clears the list: a data file in the middle is missing,
  // its message keeps the run waiting as a reader would, and the picture is
  // taken at the run's next repaint.
  window.OnClearList();
  QStringList names;
  for (int i = 1; i <= 60; ++i) {
    names << QStringLiteral("artykuly/artykul-%1.tda").arg(i, 2, 10, QLatin1Char('0'));
  }
  const QStringList articles = WriteSite(names);
  QFile::remove(articles[30]);
  dialogs.answers << articles;
  window.OnAddFiles();
  bool run_taken = false;
  dialogs.on_message = [&] {
    QThread::msleep(60);
    QTimer::singleShot(0, &window, [&] {
      run_taken = SavePicture(window, out + QStringLiteral("/run.png"));
    });
  };
  window.OnConvert();
  dialogs.on_message = nullptr;
  ok = run_taken && ok;

  CSettingsDlg settings(&window, dialogs, window.Core().m_strSettingsFile);
  const WindowState& core = window.Core();
  settings.SetValues(core.m_bDataFilesFirst, core.m_nDateMode, core.m_bRememberDirs,
                     core.m_bClearAfter, core.m_nMaxPageSize);
  // A drive of lists made on Windows, so that its group shows an entry.
  settings.SetDrives({{'C', "/home/jan/strony"}});
  settings.DoDataExchange();
  ok = Save(settings, out + QStringLiteral("/settings.png")) && ok;
  settings.hide();

  CAboutDlg about(&window);
  ok = Save(about, out + QStringLiteral("/about.png")) && ok;
  about.hide();
  window.hide();
  return ok;
}

}  // namespace

bool TakeScreenshots(const QString& folder) {
  QDir().mkpath(folder);
  const QString out = QDir(folder).absolutePath();
  // The list shows full paths: a folder given for the site (one that reads
  // like a user's) makes better pictures than a scratch folder's name.
  const QString given = qEnvironmentVariable("KARTOWNIK_SCREENSHOT_SITE");
  std::unique_ptr<QTemporaryDir> scratch;
  if (given.isEmpty()) {
    scratch = std::make_unique<QTemporaryDir>();
    if (!scratch->isValid()) return false;
  }
  const QString site = given.isEmpty() ? scratch->path() : given;
  if (!QDir().mkpath(site)) return false;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(site);
  const bool ok = Shoot(out);
  QDir::setCurrent(previous);
  return ok;
}

}  // namespace kartownik

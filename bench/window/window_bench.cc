// Loads a list file of many entries through Add files and converts them in
// the real main window (offscreen), and reports how long each took and how
// responsive the window stayed: the longest gap between two ticks of a 5 ms
// timer, and how often the list and the bars were repainted.
//
//   window_bench [entries]     (default 100000; QT_QPA_PLATFORM=offscreen is set)
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "core/control_ids.h"
#include "ui/file_list.h"
#include "ui/kartownik_dlg.h"

using namespace kartownik;

namespace {

class BenchDialogs : public UserDialogs {
 public:
  QStringList next;
  int messages = 0;
  QStringList ChooseFiles(QWidget*, const FileRequest&) override {
    QStringList chosen = next;
    next.clear();
    return chosen;
  }
  QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
  void ShowMessage(QWidget*, const QString& text, const QString&) override {
    if (messages++ == 0) std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
};

// Records the longest time between two ticks of a fast timer, which only
// ticks when the window processes its events.
class GapMeter : public QObject {
 public:
  GapMeter() {
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
  }
  void Start() {
    m_longest = 0;
    m_ticks = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }
  void Stop() {
    Tick();
    m_timer.stop();
  }
  qint64 Longest() const { return m_longest; }
  int Ticks() const { return m_ticks; }

 private:
  void Tick() {
    const qint64 now = m_clock.elapsed();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
    ++m_ticks;
  }
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longest = 0;
  int m_ticks = 0;
};

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  QTemporaryDir dir;
  qputenv("KARTOWNIK_ETC", (dir.path() + "/etc").toUtf8());

  // A template, the data files and a list naming them in reverse order, as
  // Save list writes them.
  QElapsedTimer clock;
  clock.start();
  const QString tpl = dir.filePath("strona.twz");
  WriteBytes(tpl, "Opis: strona testowa\r\n<html><body><h1><<<1>>></h1><p><<<2>>></p></body></html>\r\n");
  QByteArray list = "-" + QFile::encodeName(tpl) + "\r\nstrona.twz\r\n";
  for (int i = entries - 1; i >= 0; --i) {
    const QString data = dir.filePath(QStringLiteral("d%1.tda").arg(i, 6, 10, QChar('0')));
    WriteBytes(data, "<<<1>>>Tytul " + QByteArray::number(i) + "\r\n<<<2>>>Tresc strony\r\n");
    list += QFile::encodeName(data) + "\r\n";
  }
  const QString list_path = dir.filePath("lista.tls");
  WriteBytes(list_path, list);
  std::printf("fixture: %d data files in %lld ms\n", entries, static_cast<long long>(clock.elapsed()));

  BenchDialogs dialogs;
  CKartownikDlg window(&dialogs);
  window.Open();
  QApplication::processEvents();

  PaintCounter list_paints;
  PaintCounter bar_paints;
  window.FileList().viewport()->installEventFilter(&list_paints);
  window.Control(IDC_FILE_PROGRESS)->installEventFilter(&bar_paints);
  GapMeter gaps;

  // Add files with the list file, then let the window show the result.
  dialogs.next = {list_path};
  gaps.Start();
  clock.restart();
  static_cast<QAbstractButton*>(window.Control(IDC_ADD_FILES))->click();
  const qint64 add_ms = clock.elapsed();
  QApplication::processEvents();
  const qint64 add_shown_ms = clock.elapsed();
  gaps.Stop();
  std::printf("add files (list file): %d entries in %lld ms, shown after %lld ms\n",
              window.Entries().Count(), static_cast<long long>(add_ms),
              static_cast<long long>(add_shown_ms));

  // Select all and invert on the full list.
  clock.restart();
  static_cast<QAbstractButton*>(window.Control(IDC_SELECT_ALL))->click();
  static_cast<QAbstractButton*>(window.Control(IDC_INVERT_SELECTION))->click();
  QApplication::processEvents();
  std::printf("select all + invert: %lld ms\n", static_cast<long long>(clock.elapsed()));

  // Convert; the window should keep repainting meanwhile.
  list_paints.paints = 0;
  bar_paints.paints = 0;
  gaps.Start();
  clock.restart();
  static_cast<QAbstractButton*>(window.Control(IDC_CONVERT))->click();
  const qint64 convert_ms = clock.elapsed();
  gaps.Stop();
  const int written = static_cast<int>(window.Core().LastRun().pages_written);
  std::printf("convert: %d pages in %lld ms (%.1f us a page), %d entries left\n", written,
              static_cast<long long>(convert_ms), 1000.0 * static_cast<double>(convert_ms) / std::max(written, 1),
              window.Entries().Count());
  std::printf("during convert: longest gap between events %lld ms, %d timer ticks, "
              "%d list repaints, %d bar repaints, %d messages\n",
              static_cast<long long>(gaps.Longest()), gaps.Ticks(), list_paints.paints,
              bar_paints.paints, dialogs.messages);
  return written == entries ? 0 : 1;
}

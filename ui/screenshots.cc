/*
 * Makes four PNG pictures in turn, showing each window and running the event loop once before the
 * grab. The main window is taken before and after a click on its More button; the two dialogs are
 * shown without a modal loop, so control comes straight back here.
 */
#include "ui/screenshots.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include "core/control_ids.h"
#include "ui/about_dlg.h"
#include "ui/kartownik_dlg.h"
#include "ui/settings_dlg.h"

namespace kartownik {
namespace {

bool Save(QWidget& widget, const QString& folder, const QString& name) {
  widget.show();
  // Handles the events that showing the widget has queued, so that the grab comes after them.
  QCoreApplication::processEvents();
  return widget.grab().save(folder + u'/' + name, "PNG");
}

// Quietly declines every file dialog; the pictures need none.
class NoDialogs : public UserDialogs {
 public:
  QStringList ChooseFiles(QWidget*, const FileRequest&) override { return {}; }
  void ShowMessage(QWidget*, const QString&, const QString&) override {}
};

}  // namespace

bool TakeScreenshots(CKartownikDlg& window, const QString& folder) {
  QDir().mkpath(folder);
  bool ok = Save(window, folder, QStringLiteral("main.png"));

  auto* more = static_cast<QAbstractButton*>(window.Control(IDC_MORE));
  more->click();
  // Save stands left of && so that an earlier failure does not skip this picture.
  ok = Save(window, folder, QStringLiteral("more.png")) && ok;
  more->click();

  NoDialogs dialogs;
  CSettingsDlg settings(&window, dialogs, window.Core().m_strSettingsFile);
  const WindowState& core = window.Core();
  settings.SetValues(core.m_bDataFilesFirst, core.m_nDateMode, core.m_bRememberDirs,
                     core.m_bClearAfter, core.m_nMaxPageSize);
  // DoModal would tick the buttons too, but would then wait in exec().
  settings.DoDataExchange();
  ok = Save(settings, folder, QStringLiteral("settings.png")) && ok;
  settings.hide();

  CAboutDlg about(&window);
  ok = Save(about, folder, QStringLiteral("about.png")) && ok;
  about.hide();
  return ok;
}

}  // namespace kartownik

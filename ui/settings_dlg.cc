/*
 * Builds a fixed-size modal dialog for the settings: radio buttons in exclusive groups and, where
 * drive letters are not native, a list of drive mappings that can be removed. The caller hands in
 * the state with SetValues and SetDrives; DoModal turns the values into ticks and runs the dialog.
 * The settings file is left alone until OnOK, which reads the ticks back and updates the file with
 * them and with the drives removed meanwhile. Cancelling writes nothing.
 */
#include "ui/settings_dlg.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "core/texts.h"
#include "files/settings_file.h"
#include "res/ui_texts.h"
#include "ui/classic_style.h"
#include "ui/dialog_units.h"
#include "ui/settings_choice.h"
#include "ui/shown_text.h"

namespace kartownik {
namespace {

QString Qs(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

CSettingsDlg::CSettingsDlg(QWidget* parent, UserDialogs& dialogs, std::string settings_path)
    : QDialog(parent), m_dialogs(dialogs), m_strSettingsFile(std::move(settings_path)) {
  // A caption and a frame, no system menu and no close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(Qs(ui_texts::kSettingsCaption));
  setFont(DialogFont());
  const DialogUnits du;

  auto group = [&](const char* title, int x, int y, int w, int h, bool enabled) {
    auto* box = new QGroupBox(Qs(title), this);
    box->setGeometry(du.ToPixels(x, y, w, h));
    box->setEnabled(enabled);
  };
  // Each enabled pair is one choice of two; so is each disabled group.
  QButtonGroup* choice = nullptr;
  // A radio button reaches to the inner edge of its group (right_edge): this
  // style's indicator is wider than the one the widths were measured with.
  int right_edge = 0;
  // The radio buttons are children of the dialog, not of the group boxes, so their exclusivity
  // comes from the QButtonGroup in choice. choice and right_edge are captured by reference and
  // must be set before the calls that use them; choice starts out null. The larger width wins: in
  // the first group 148 - 10 = 138 replaces 75.
  auto radio = [&](int id, const char* text, int x, int y, int w, int h, bool enabled) {
    auto* button = new QRadioButton(Qs(text), this);
    button->setGeometry(du.ToPixels(x, y, std::max(w, right_edge - x), h));
    button->setEnabled(enabled);
    button->setAutoExclusive(false);
    choice->addButton(button, id);
    m_controls[id] = button;
  };
  auto push = [&](int id, const char* text, int x, int y, int w, int h) {
    auto* button = new QPushButton(Qs(text), this);
    button->setGeometry(du.ToPixels(x, y, w, h));
    m_controls[id] = button;
    return button;
  };

  // Group boxes first, so that they lie behind the buttons they frame.
  group(ui_texts::kDefaultFilesGroup, 5, 5, 145, 35, true);
  group(ui_texts::kDateGroup, 5, 85, 210, 45, true);
  group(ui_texts::kDirsGroup, 5, 135, 210, 35, true);
  // Where drive letters are not the system's own, the drives of lists made
  // on Windows below the template's groups.
  const bool drives = !DriveLettersAreNative();
  if (drives) group(ui_texts::kDrivesGroup, 5, 175, 210, 55, true);
  group(ui_texts::kListGroup, 5, 45, 210, 35, true);

  choice = new QButtonGroup(this);
  right_edge = 148;
  radio(IDC_FILTER_LISTS, ui_texts::kFilterLists, 10, 15, 75, 10, true);
  radio(IDC_FILTER_DATA, ui_texts::kFilterData, 10, 25, 75, 10, true);
  choice = new QButtonGroup(this);
  // Serves the folder and list groups below as well, whose frames also end at 5 + 210 = 215.
  right_edge = 213;
  radio(IDC_DATE_ALWAYS, ui_texts::kDateAlways, 10, 95, 115, 10, true);
  radio(IDC_DATE_NEWER, ui_texts::kDateNewer, 10, 105, 193, 10, true);
  radio(IDC_DATE_DIFFERENT, ui_texts::kDateDifferent, 10, 115, 200, 10, true);
  choice = new QButtonGroup(this);
  radio(IDC_DIRS_REMEMBER, ui_texts::kDirsRemember, 10, 145, 69, 9, true);
  radio(IDC_DIRS_FORGET, ui_texts::kDirsForget, 10, 155, 66, 11, true);
  QPushButton* ok = push(kIdOk, ui_texts::kOk, 155, 9, 60, 15);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CSettingsDlg::OnOK);
  connect(push(kIdCancel, ui_texts::kCancel, 155, 25, 60, 14), &QPushButton::clicked, this,
          &CSettingsDlg::OnCancel);
  choice = new QButtonGroup(this);
  radio(IDC_LIST_CLEAR, ui_texts::kListClear, 10, 55, 102, 10, true);
  radio(IDC_LIST_KEEP, ui_texts::kListKeep, 10, 65, 102, 10, true);

  if (drives) {
    m_driveList = new QListWidget(this);
    m_driveList->setGeometry(du.ToPixels(10, 185, 140, 40));
    m_removeDrive = push(IDC_DRIVE_REMOVE, ui_texts::kRemoveDrive, 155, 185, 55, 14);
    m_removeDrive->setEnabled(false);
    connect(m_removeDrive, &QPushButton::clicked, this, &CSettingsDlg::OnRemoveDrive);
    // Row -1 means that no drive is current.
    connect(m_driveList, &QListWidget::currentRowChanged, this,
            [this](int row) { m_removeDrive->setEnabled(row >= 0); });
  }

  UseClassicStyle(this);
  // Leaves 5 units below the lowest group, which ends at 175 + 55 = 230 with the drives and at 135
  // + 35 = 170 without.
  setFixedSize(du.X(222), du.Y(drives ? 235 : 175));
}

void CSettingsDlg::SetDrives(const DriveMap& drives) {
  m_drives = drives;
  // Removals noted during an earlier showing must not be applied to the new map.
  m_removedDrives.clear();
  if (m_driveList == nullptr) return;
  m_driveList->clear();
  for (const auto& [drive, folder] : m_drives) {
    auto* item = new QListWidgetItem(QString(QChar(drive)) + QStringLiteral(":\\  ") + PathText(folder),
                                     m_driveList);
    // Keeps the letter apart from the shown text, so that OnRemoveDrive need not parse the line.
    item->setData(Qt::UserRole, QChar(drive));
  }
}

void CSettingsDlg::OnRemoveDrive() {
  if (m_driveList == nullptr) return;
  QListWidgetItem* item = m_driveList->currentItem();
  if (item == nullptr) return;
  const char drive = static_cast<char>(item->data(Qt::UserRole).toChar().toLatin1());
  m_drives.erase(drive);
  // Noted for OnOK, which takes the drive out of the file.
  m_removedDrives.push_back(drive);
  // Deleting the item also takes it out of the list widget; another row may become current, so the
  // button's state is set again.
  delete item;
  m_removeDrive->setEnabled(m_driveList->currentRow() >= 0);
}

// Changes no button: the ticks follow in DoDataExchange, so call this before DoModal.
void CSettingsDlg::SetValues(int bDataFilesFirst, int nDateMode, int bRememberDirs, int bClearAfter,
                             int nMaxPageSize) {
  m_bDataFilesFirst = bDataFilesFirst;
  m_nDateMode = nDateMode;
  m_bRememberDirs = bRememberDirs;
  m_bClearAfter = bClearAfter;
  m_nMaxPageSize = nMaxPageSize;
}

QAbstractButton* CSettingsDlg::Control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

int CSettingsDlg::DoModal() {
  DoDataExchange();
  return exec();
}

// Ticks one button per group, and the group unticks its other ones. Values 1, 2, 0, 1 tick
// IDC_FILTER_DATA, IDC_DATE_NEWER, IDC_DIRS_FORGET and IDC_LIST_CLEAR, which OnOK reads back as
// the same four.
void CSettingsDlg::DoDataExchange() {
  for (int id : TickedButtons(m_bDataFilesFirst, m_nDateMode, m_bRememberDirs, m_bClearAfter)) {
    Control(id)->setChecked(true);
  }
}

// The id must be one the constructor registered, since the null that Control gives for others is
// not checked.
bool CSettingsDlg::Ticked(int id) const { return Control(id)->isChecked(); }

void CSettingsDlg::OnOK() {
  // The drives and dialog folders on disk stay, but for the drives removed
  // here; another program's changes to them meanwhile are kept.
  const Settings chosen = ChosenSettings([this](int id) { return Ticked(id); }, m_nMaxPageSize);
  // Only noted removals are erased, rather than m_drives written whole: if D is removed here while
  // another program adds E, E stays.
  if (!UpdateSettingsFile(m_strSettingsFile, chosen, [&](Settings& settings, DriveMap& drives, DialogDirs&) {
        settings = chosen;
        for (const char drive : m_removedDrives) drives.erase(drive);
      })) {
    m_dialogs.ShowMessage(this, ProgramText(texts::kCannotWriteSettings + m_strSettingsFile),
                          Qs(texts::kCaptionWarning));
  }
  // Reached after a failed write too, so the dialog then still ends as accepted, once the message
  // has been shown.
  QDialog::accept();
}

void CSettingsDlg::OnCancel() { QDialog::reject(); }

}  // namespace kartownik

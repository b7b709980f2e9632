/*
 * Builds the main window, passes its commands to m_core and, through the window operations at the
 * end, lets the core read and change the controls by id. The constructor creates the controls;
 * Open fills and places them before showing the window, and DoModal then waits until it finishes.
 * m_bConverting is set for the length of a conversion: it blocks closing and the template name's
 * focus handling, and turns on the repaints of KeepPainted. Each way of closing passes MayClose,
 * which only hides the window while an automation proxy holds it. Texts that came as bytes are
 * kept beside their shown form, so that ControlText can return them unchanged.
 */
#include "ui/kartownik_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

#include "core/control_ids.h"
#include "core/texts.h"
#include "files/list_paths.h"
#include "platform/etc_dir.h"
#include "res/ui_texts.h"
#include "ui/about_dlg.h"
#include "ui/automation.h"
#include "ui/classic_style.h"
#include "ui/dialog_units.h"
#include "ui/file_list.h"
#include "ui/main_layout.h"
#include "ui/settings_dlg.h"
#include "ui/shown_text.h"
#include "ui/system_menu.h"

namespace kartownik {
namespace {

// The shortest time between two repaints during a conversion.
constexpr qint64 kPaintIntervalMs = 40;

QString Qs(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// The dialogs object passed in stays the caller's and must outlive the window; with null the
// window makes and owns a QtUserDialogs.
CKartownikDlg::CKartownikDlg(UserDialogs* dialogs, QWidget* parent)
    : QDialog(parent),
      m_hIcon(ProgramIcon()),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<QtUserDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()),
      m_core(*this),
      m_strTitle(texts::kTitle) {
  m_core.m_bWindow = true;
  // A window of its own with a caption, a system menu and a minimise box; it
  // cannot be maximised or resized.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(Qs(texts::kTitle));
  setFont(DialogFont());
  CreateControls();
  // After CreateControls: a style set on a widget does not pass to its children, so the controls
  // must exist when it is given to each of them.
  UseClassicStyle(this);
  setFixedSize(kClientWidth, kClientHeight);
}

// A proxy that outlives the window learns that it is gone.
CKartownikDlg::~CKartownikDlg() {
  if (m_pAutoProxy != nullptr) m_pAutoProxy->m_pDialog = nullptr;
  // The name box loses the focus as the window goes; that is no command.
  Control(IDC_TEMPLATE_NAME)->removeEventFilter(this);
}

// The map only finds the widgets; the window owns them as their Qt parent. An unknown id gives
// null, which some callers, such as Place, do not test for.
QWidget* CKartownikDlg::Control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// The controls in the order of the dialog template, which is their tab order.
void CKartownikDlg::CreateControls() {
  auto group = [this](int id, const char* title) {
    auto* box = new QGroupBox(Qs(title), this);
    m_controls[id] = box;
  };
  auto button = [this](int id, const char* label) {
    auto* b = new QPushButton(Qs(label), this);
    m_controls[id] = b;
    return b;
  };
  auto check = [this](int id, const char* label) {
    auto* c = new QCheckBox(Qs(label), this);
    m_controls[id] = c;
    return c;
  };
  // Bars stay disabled, which the classic style allows for by drawing the fill in the highlight
  // colour all the same. The range 0 to 100 holds until SetProgressRange.
  auto progress = [this](int id) {
    auto* bar = new QProgressBar(this);
    bar->setOrientation(Qt::Vertical);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setEnabled(false);
    m_controls[id] = bar;
  };

  // All controls are direct children of the window, and later siblings lie on top: a group box
  // created after a control it overlaps would cover it and take its clicks.
  group(IDC_FILES_GROUP, ui_texts::kFilesGroup);
  group(IDC_TEMPLATE_GROUP, ui_texts::kTemplateGroup);
  auto* description = new QLabel(Qs(ui_texts::kTemplateDescription), this);
  // Without this a label guesses the format, and a description containing tags would be shown as
  // rich text.
  description->setTextFormat(Qt::PlainText);
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_controls[IDC_TEMPLATE_DESCRIPTION] = description;
  connect(button(IDC_LOAD_TEMPLATE, ui_texts::kLoadTemplate), &QPushButton::clicked, this,
          &CKartownikDlg::OnLoadTemplate);
  QPushButton* convert = button(IDC_CONVERT, ui_texts::kConvert);
  // Starts disabled; EnableControl switches it on.
  convert->setEnabled(false);
  connect(convert, &QPushButton::clicked, this, &CKartownikDlg::OnConvert);

  m_entries = new FileListModel(this);
  m_pFileList = new FileListView(this);
  m_pFileList->SetEntries(m_entries);
  m_controls[IDC_FILE_LIST] = m_pFileList;

  QPushButton* add = button(IDC_ADD_FILES, ui_texts::kAddFiles);
  add->setDefault(true);
  connect(add, &QPushButton::clicked, this, &CKartownikDlg::OnAddFiles);
  connect(button(IDC_REMOVE_SELECTED, ui_texts::kRemoveSelected), &QPushButton::clicked, this,
          &CKartownikDlg::OnRemoveSelected);
  auto* name = new QLineEdit(this);
  // The line edit receives its own focus events, so the window sees the loss of focus only through
  // eventFilter.
  name->installEventFilter(this);
  m_controls[IDC_TEMPLATE_NAME] = name;
  connect(button(IDC_CLEAR_LIST, ui_texts::kClearList), &QPushButton::clicked, this,
          &CKartownikDlg::OnClearList);
  connect(button(IDC_SELECT_ALL, ui_texts::kSelectAll), &QPushButton::clicked, this,
          &CKartownikDlg::OnSelectAll);
  connect(button(IDC_INVERT_SELECTION, ui_texts::kInvertSelection), &QPushButton::clicked, this,
          &CKartownikDlg::OnInvertSelection);
  connect(button(IDC_SAVE_LIST, ui_texts::kSaveList), &QPushButton::clicked, this,
          &CKartownikDlg::OnSaveList);
  connect(button(IDC_SETTINGS, ui_texts::kSettings), &QPushButton::clicked, this,
          &CKartownikDlg::OnSettings);
  progress(IDC_LIST_PROGRESS);
  progress(IDC_FILE_PROGRESS);
  // A check box drawn as a push button: Enter on it still presses Add files.
  QPushButton* more = button(IDC_MORE, ui_texts::kMore);
  more->setCheckable(true);
  more->setAutoDefault(false);
  connect(more, &QPushButton::clicked, this, &CKartownikDlg::OnMore);

  group(IDC_EXTRA_GROUP, ui_texts::kExtraGroup);
  check(IDC_SAVE_OPTIONS, ui_texts::kSaveOptions);
  check(IDC_OPT_ISO2, ui_texts::kOptIso2)->setToolTip(Qs(ui_texts::kOptIso2Tip));
  check(IDC_OPT_ISO1, ui_texts::kOptIso1);
  check(IDC_OPT_NBSP, ui_texts::kOptNbsp);
  check(IDC_OPT_EMAIL, ui_texts::kOptEmail);
  QCheckBox* replace = check(IDC_OPT_REPLACE_FILE, ui_texts::kOptReplaceFile);
  replace->setToolTip(Qs(ui_texts::kOptReplaceFileTip));
  // The sections of the macro file as it is when the box is ticked.
  connect(replace, &QCheckBox::toggled, this, [this](bool on) {
    // toggled fires also when SetCheckState ticks the box, not only on a click. During a
    // conversion the macro file chosen in OnConvert stays as it is.
    if (on && !m_bConverting) {
      m_core.m_strMacroFile = MacroFilePath();
      m_core.FillUserSections();
    }
  });
  auto* replace_file = new QComboBox(this);
  replace_file->setEditable(true);
  // Typed names must not become items: ControlText takes an item to be a name set by
  // SetControlItems, with its bytes as data.
  replace_file->setInsertPolicy(QComboBox::NoInsert);
  replace_file->setToolTip(Qs(ui_texts::kOptReplaceFileTip));
  m_controls[IDC_REPLACE_FILE] = replace_file;
  check(IDC_OPT_UTF8, ui_texts::kOptUtf8)->setToolTip(Qs(ui_texts::kOptUtf8Tip));
  for (int id : {IDC_RESERVED2, IDC_RESERVED3, IDC_RESERVED4}) {
    check(id, ui_texts::kReserved)->setEnabled(false);
  }

  // The window's own system menu: Alt+Space, or a right click on the
  // window's background.
  m_sysMenu = new QMenu(this);
  // Where the platform has a system menu of its own, Alt+Space is left to it.
  if (!HasNativeSystemMenu()) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this,
            [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
  }
}

// Returns at once. The controls are filled and placed before show(), so the window never appears
// half set up.
void CKartownikDlg::Open() {
  OnInitDialog();
  show();
  activateWindow();
}

int CKartownikDlg::DoModal() {
  Open();
  // QDialog::exec() would return as soon as the window is hidden. This loop waits for finished,
  // which hide() does not emit, so a window that MayClose hid for a client goes on running until
  // it really closes.
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  loop.exec();
  return result();
}

void CKartownikDlg::OnInitDialog() {
  static_cast<QPushButton*>(Control(IDC_MORE))->setChecked(m_bMore != 0);

  // Emptied first, since another Open would otherwise add the entries a second time.
  m_sysMenu->clear();
  auto add_command = [this](const char* label, unsigned id) {
    QAction* action = m_sysMenu->addAction(Qs(label));
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnSysCommand(id, 0); });
  };
  add_command(ui_texts::kSysMinimise, kSysCommandMinimize);
  add_command(ui_texts::kSysClose, kSysCommandClose);
  // An empty label leaves About out of both this menu and the platform's.
  if (*ui_texts::kSysAbout != '\0') {
    m_sysMenu->addSeparator();
    add_command(ui_texts::kSysAbout, IDM_ABOUTBOX);
    AppendToNativeSystemMenu(this, IDM_ABOUTBOX, Qs(ui_texts::kSysAbout));
  }

  setWindowIcon(m_hIcon);
  m_core.ReadSettings();
  m_core.FillUserSections();
  ArrangeControls();
  Control(IDC_LOAD_TEMPLATE)->setFocus(Qt::OtherFocusReason);
}

// The id must have been registered by CreateControls: Control's null for an unknown one would be
// dereferenced. The same holds for each id in kMainLayout.
void CKartownikDlg::Place(int id, int x, int y, int width, int height) {
  Control(id)->setGeometry(x, y, width, height);
}

void CKartownikDlg::ArrangeControls() {
  for (const ControlPlace& place : kMainLayout) {
    Place(place.id, place.x, place.y, place.width, place.height);
  }
  // The label of 1034 is read whole: where this font needs more than its
  // 170 pixels, the box 1035 beside it gives them up, keeping its right edge.
  const QRect option = Control(IDC_OPT_REPLACE_FILE)->geometry();
  const QRect box = Control(IDC_REPLACE_FILE)->geometry();
  // Never narrower than the layout says; a label that fits leaves both controls where they were.
  const int replace_width = std::max(option.width(), Control(IDC_OPT_REPLACE_FILE)->sizeHint().width());
  Place(IDC_OPT_REPLACE_FILE, option.x(), option.y(), replace_width, option.height());
  // QRect::right() is the last pixel inside, hence the + 1. With the option at x 10 needing 190
  // pixels and the box at 180, 100 wide, the edge is 280: the box moves to 200 and gets 280 - 10 -
  // 190 = 80 pixels, still ending at 280.
  Place(IDC_REPLACE_FILE, option.x() + replace_width, box.y(), box.right() + 1 - option.x() - replace_width,
        box.height());
  setFixedSize(kClientWidth, kClientHeight);
  move(0, 0);
}

void CKartownikDlg::OnMore() {
  const QPoint top_left = pos();
  // A checkable button has changed its state before clicked arrives, so this is the new state. The
  // label then names what the next click does.
  const bool more = CheckState(IDC_MORE);
  setFixedSize(kClientWidth, more ? kClientHeightMore : kClientHeight);
  move(top_left);
  SetControlText(IDC_MORE, more ? ui_texts::kLess : ui_texts::kMore);
}

void CKartownikDlg::OnLoadTemplate() {
  FileRequest request;
  request.mode = FileRequest::Mode::kOpenOne;
  request.filters = {Qs(ui_texts::kTemplateFiles)};
  request.default_suffix = QStringLiteral("twz");
  request.directory = PathText(m_core.DialogFolder(WindowState::Dialog::kLoadTemplate));
  const QStringList chosen = m_dialogs->ChooseFiles(this, request);
  // Cancelling gives an empty list and leaves the template, the name box and the remembered folder
  // as they were.
  if (chosen.isEmpty()) return;
  m_core.m_strTemplatePath = PathBytes(QDir::toNativeSeparators(chosen.front()));
  m_core.RememberDialogFolder(WindowState::Dialog::kLoadTemplate, m_core.m_strTemplatePath);
  // Clears the box's modified flag too, so that leaving the box later does not count the program's
  // own text as an edit.
  SetControlText(IDC_TEMPLATE_NAME, PathBytes(QFileInfo(chosen.front()).fileName()));
  m_core.LoadTemplateDescription();
}

void CKartownikDlg::OnKillFocusTemplateName() {
  if (m_bConverting) return;  // the box keeps its modified flag for later
  m_core.OnKillFocusTemplateName();
}

void CKartownikDlg::OnAddFiles() {
  FileRequest request;
  request.mode = FileRequest::Mode::kOpenMany;
  // Decides which filter is offered first; the default suffix goes with it.
  if (m_core.m_bDataFilesFirst == 1) {
    request.filters = {Qs(ui_texts::kDataFiles), Qs(ui_texts::kListFiles)};
    request.default_suffix = QStringLiteral("tda");
  } else {
    request.filters = {Qs(ui_texts::kListFiles), Qs(ui_texts::kDataFiles)};
    request.default_suffix = QStringLiteral("tls");
  }
  request.directory = PathText(m_core.DialogFolder(WindowState::Dialog::kAddFiles));
  const QStringList chosen = m_dialogs->ChooseFiles(this, request);
  if (chosen.isEmpty()) return;
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(chosen.size()));
  for (const QString& path : chosen) paths.push_back(PathBytes(QDir::toNativeSeparators(path)));
  m_core.RememberDialogFolder(WindowState::Dialog::kAddFiles, paths.front());
  // Only a single chosen list is asked about, and before AddFiles, so that the list is loaded with
  // the folders just given.
  if (paths.size() == 1 && QFileInfo(chosen.front()).suffix() == QStringLiteral("tls")) {
    AskForDrives(paths.front());
  }
  m_core.AddFiles(paths);
  // Closes the model reset that the adds opened, so the rows are there at once.
  m_entries->ShowPending();
}

void CKartownikDlg::AskForDrives(const std::string& list_path) {
  // Mapping a drive can make more of a list of lists readable, naming more
  // drives: each drive is asked once.
  std::vector<char> asked;
  for (;;) {
    char drive = 0;
    // The core is asked anew each round. If it names D and E, D is asked first; if mapping D
    // reveals F, the next round sees E and F and asks E, then F. Every round either ends the loop
    // or adds a letter to asked, so cancelled questions and failed mappings cannot keep it going.
    for (const char unmapped : m_core.UnmappedDrives(list_path)) {
      if (std::find(asked.begin(), asked.end(), unmapped) == asked.end()) {
        drive = unmapped;
        break;
      }
    }
    if (drive == 0) return;
    asked.push_back(drive);
    const std::string question =
        texts::kWhichFolderForDrive1 + std::string(1, drive) + texts::kWhichFolderForDrive2;
    const QString folder =
        m_dialogs->ChooseFolder(this, Qs(question.c_str()), PathText(FolderOf(FullPath(list_path))));
    if (folder.isEmpty()) continue;  // the list is loaded as it is; its messages tell the rest
    if (!m_core.MapDrive(drive, PathBytes(QDir::toNativeSeparators(folder)))) {
      // A mapping that cannot be written is reported, and the remaining drives are still asked.
      ShowMessage(texts::kCannotWriteSettings + m_core.m_strSettingsFile, texts::kCaptionWarning);
    }
  }
}

void CKartownikDlg::OnRemoveSelected() { m_core.OnRemoveSelected(); }

void CKartownikDlg::OnClearList() { m_core.OnClearList(); }

void CKartownikDlg::OnSelectAll() {
  m_core.OnSelectAll();
  m_entries->ShowPending();
}

void CKartownikDlg::OnInvertSelection() {
  m_core.OnInvertSelection();
  m_entries->ShowPending();
}

void CKartownikDlg::OnConvert() {
  // Must be set before the core starts: KeepPainted does nothing without it, and closing would be
  // allowed in the middle of the work.
  m_bConverting = true;
  // An invalid timer makes the first KeepPainted repaint without waiting for the interval.
  m_lastPaint.invalidate();
  // The macro file as it is now: one the user put in place while the window
  // was open (in the user's folder, over the bundled one) is used.
  m_core.m_strMacroFile = MacroFilePath();
  m_core.OnConvert();
  m_bConverting = false;
  m_entries->ShowPending();
}

void CKartownikDlg::OnSaveList() {
  FileRequest request;
  request.mode = FileRequest::Mode::kSave;
  request.filters = {Qs(ui_texts::kListFiles)};
  request.default_suffix = QStringLiteral("tls");
  request.directory = PathText(m_core.DialogFolder(WindowState::Dialog::kSaveList));
  const QStringList chosen = m_dialogs->ChooseFiles(this, request);
  if (chosen.isEmpty()) return;
  const std::string path = PathBytes(QDir::toNativeSeparators(chosen.front()));
  // The folder is remembered even when writing the list fails below.
  m_core.RememberDialogFolder(WindowState::Dialog::kSaveList, path);
  if (!m_core.SaveListFile(path)) {
    ShowMessage(texts::kCannotWriteList + path, texts::kCaptionWarning);
  }
}

void CKartownikDlg::OnSettings() {
  CSettingsDlg settings(this, *m_dialogs, m_core.m_strSettingsFile);
  settings.SetValues(m_core.m_bDataFilesFirst, m_core.m_nDateMode, m_core.m_bRememberDirs,
                     m_core.m_bClearAfter, m_core.m_nMaxPageSize);
  settings.SetDrives(m_core.m_drives);
  settings.DoModal();
  // The dialog's result is not looked at: the core reads its settings again however the dialog
  // ended.
  m_core.ReadSettings();
}

void CKartownikDlg::OnSysCommand(unsigned nID, long /*lParam*/) {
  // Windows uses the low four bits of a system command itself, so they are masked off: 0xF063 is
  // treated as 0xF060. An id handled here must have those bits zero or its case is never reached.
  switch (nID & 0xFFF0) {
    case IDM_ABOUTBOX: {
      CAboutDlg about(this);
      about.DoModal();
      break;
    }
    case kSysCommandMinimize:
      showMinimized();
      break;
    case kSysCommandClose:
      close();
      break;
    default:
      break;
  }
}

void CKartownikDlg::ShowSystemMenu(const QPoint& global) { m_sysMenu->popup(global); }

// More than a question: when a proxy holds the window, this hides it and refuses. The hidden state
// is what the proxy's destructor looks for when it queues the real close. Callers test
// m_bConverting first, so that a running conversion does not get its window hidden.
bool CKartownikDlg::MayClose() {
  if (m_pAutoProxy == nullptr) return true;
  hide();
  return false;
}

void CKartownikDlg::OnOK() {
  if (m_bConverting || !MayClose()) return;
  // Kept for the next OnInitDialog, which sets the button from it. Cancel does not store it.
  m_bMore = CheckState(IDC_MORE) ? 1 : 0;
  QDialog::accept();
}

void CKartownikDlg::OnCancel() {
  if (m_bConverting || !MayClose()) return;
  QDialog::reject();
}

// The close box and the system menu's Close: the default processing ends the
// window as Cancel does, unless a client holds it.
void CKartownikDlg::closeEvent(QCloseEvent* event) {
  if (m_bConverting || !MayClose()) {
    event->ignore();
    return;
  }
  // As Cancel, also for a window that is hidden already.
  OnCancel();
  // OnCancel has gone through QDialog::reject by now, whose finished signal ends the loop in
  // DoModal.
  event->accept();
}

// Only the About entry needs handling: the platform does the rest itself.
bool CKartownikDlg::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
  unsigned id = 0;
  long parameter = 0;
  if (NativeSystemCommand(message, &id, &parameter) && (id & 0xFFF0) == IDM_ABOUTBOX) {
    OnSysCommand(id, parameter);
    *result = 0;
    // With the result 0 this tells Qt that the message is dealt with and needs no default
    // processing.
    return true;
  }
  return QDialog::nativeEvent(type, message, result);
}

void CKartownikDlg::contextMenuEvent(QContextMenuEvent* event) {
  if (HasNativeSystemMenu()) {
    QDialog::contextMenuEvent(event);
    return;
  }
  QWidget* under = childAt(event->pos());
  // A group box counts as background, being only a frame; a right click on another control keeps
  // its default handling.
  if (under == nullptr || qobject_cast<QGroupBox*>(under) != nullptr) {
    ShowSystemMenu(event->globalPos());
    event->accept();
    return;
  }
  QDialog::contextMenuEvent(event);
}

// A minimised window that is painted at all shows the icon in its middle.
void CKartownikDlg::paintEvent(QPaintEvent* event) {
  if (!isMinimized()) {
    QDialog::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const int icon_width = style()->pixelMetric(QStyle::PM_LargeIconSize);
  const int icon_height = icon_width;
  // The added 1 rounds an odd remainder up: a width of 101 with an icon of 32 gives 70 / 2 = 35,
  // leaving 34 on the right.
  const int x = (width() - icon_width + 1) / 2;
  const int y = (height() - icon_height + 1) / 2;
  m_hIcon.paint(&painter, x, y, icon_width, icon_height);
}

bool CKartownikDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Control(IDC_TEMPLATE_NAME) && event->type() == QEvent::FocusOut) {
    OnKillFocusTemplateName();
  }
  // The event is only observed: the line edit must still get it to end its own editing state.
  return QDialog::eventFilter(watched, event);
}

void CKartownikDlg::KeepPainted(bool force) {
  if (!m_bConverting) return;
  // Keeps repaints from slowing the work: calls 10 and 39 ms after the last one return here, one
  // after 40 ms paints. force skips the wait.
  if (!force && m_lastPaint.isValid() && m_lastPaint.elapsed() < kPaintIntervalMs) return;
  m_entries->ShowPending();
  // The list lays its rows out from a zero-length timer, which a repaint
  // from here would run only after painting: it would paint no rows.
  m_pFileList->LayOutNow();
  // Runs paints and timers but leaves clicks and keys in the queue, so no button handler starts in
  // the middle of a conversion.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  m_lastPaint.start();
}

// Window operations.

int CKartownikDlg::EntryCount() { return m_entries->Count(); }

std::string CKartownikDlg::EntryText(int index) { return m_entries->Text(index); }
void CKartownikDlg::EntryTextInto(int index, std::string& text) { m_entries->TextInto(index, text); }

std::vector<int> CKartownikDlg::RepeatedEntries() { return m_entries->Repeated(); }

void CKartownikDlg::RemoveEntry(int index) {
  m_entries->Remove(index);
  // Removing one by one may take long, so each removal offers a repaint; RemoveEntries makes its
  // change in one call and does not.
  KeepPainted(false);
}

void CKartownikDlg::RemoveEntries(const std::vector<int>& ascending) {
  m_entries->RemoveIndices(ascending);
}

void CKartownikDlg::AddEntry(std::string text) { m_entries->Add(std::move(text)); }

bool CKartownikDlg::EntrySelected(int index) { return m_entries->Selected(index); }

void CKartownikDlg::SetEntrySelected(int index, bool selected) {
  m_entries->SetSelected(index, selected);
}

// Works for check boxes and for the checkable More button alike; an unknown id or another kind of
// control reads as unchecked.
bool CKartownikDlg::CheckState(int control) {
  auto* button = qobject_cast<QAbstractButton*>(Control(control));
  return button != nullptr && button->isChecked();
}

void CKartownikDlg::SetCheckState(int control, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(control))) button->setChecked(checked);
}

void CKartownikDlg::EnableControl(int control, bool enabled) {
  if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

void CKartownikDlg::SetControlText(int control, const std::string& text) {
  QWidget* widget = Control(control);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // The window has one line edit and one combo box, so one remembered string for each is enough;
    // a second control of either kind would overwrite it.
    m_strTemplateName = text;
    edit->setText(PathText(text));  // clears the modified flag
    edit->setModified(false);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(FileText(text));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(ProgramText(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // The bytes are kept because the shown text may not convert back to them; ControlText returns
    // them while the shown text is unchanged.
    m_strUserSection = text;
    combo->setEditText(FileText(text));
  }
}

void CKartownikDlg::SetControlItems(int control, const std::vector<std::string>& items) {
  auto* combo = qobject_cast<QComboBox*>(Control(control));
  if (combo == nullptr) return;
  // clear() empties the edit field along with the items, so what the user typed or the program set
  // is saved and put back.
  const QString kept = combo->currentText();
  combo->clear();
  for (const std::string& item : items) {
    // The item shows converted text and carries the original bytes as its data. QByteArray makes
    // its own copy, so items need not outlive the call.
    combo->addItem(FileText(item), QByteArray(item.data(), static_cast<qsizetype>(item.size())));
  }
  combo->setEditText(kept);
}

std::string CKartownikDlg::ControlText(int control) {
  if (auto* combo = qobject_cast<QComboBox*>(Control(control))) {
    // A name shown as it is in the macro file gives its bytes back.
    const QString shown = combo->currentText();
    // Tried in order: an item's bytes, then the string last set by SetControlText, and last the
    // typed text as UTF-8. If two items look the same, the first one's bytes are returned.
    const int index = combo->findText(shown, Qt::MatchExactly);
    if (index >= 0) return combo->itemData(index).toByteArray().toStdString();
    if (shown == FileText(m_strUserSection)) return m_strUserSection;
    return shown.toStdString();
  }
  auto* edit = qobject_cast<QLineEdit*>(Control(control));
  if (edit == nullptr) return {};
  // Untouched text gives back the bytes the program set, even those the
  // file system's names could not show.
  return edit->isModified() ? PathBytes(edit->text()) : m_strTemplateName;
}

// Typing sets the flag and SetControlText clears it, so true means the user has changed the text
// since the program last set it.
bool CKartownikDlg::TextModified(int control) {
  auto* edit = qobject_cast<QLineEdit*>(Control(control));
  return edit != nullptr && edit->isModified();
}

void CKartownikDlg::SetProgressRange(int control, int upper) {
  if (auto* bar = qobject_cast<QProgressBar*>(Control(control))) {
    // An empty range would make the bar a busy indicator; 0..1 shows the
    // same empty bar.
    // A position outside the new range is brought into it.
    const int kept = bar->value();
    // The value is read before this, because a range that excludes it makes the bar reset itself.
    // A position of 80 under a new upper end of 50 becomes 50; a bar not yet started, at -1, goes
    // to 0.
    bar->setRange(0, std::max(upper, 1));
    bar->setValue(std::clamp(kept, 0, bar->maximum()));
  }
  KeepPainted(false);
}

void CKartownikDlg::SetProgressPos(int control, int pos) {
  if (auto* bar = qobject_cast<QProgressBar*>(Control(control))) {
    // QProgressBar ignores a value outside its range, so one past the end is clamped to show a
    // full bar instead of leaving the old position.
    bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
  }
  KeepPainted(false);
}

// Gives back the string as it was set, not the window's converted caption.
std::string CKartownikDlg::Title() { return m_strTitle; }

void CKartownikDlg::SetTitle(const std::string& title) {
  m_strTitle = title;
  setWindowTitle(ProgramText(title));
  // Forced, so that a title changed during a conversion shows at once; outside one KeepPainted
  // returns immediately.
  KeepPainted(true);
}

void CKartownikDlg::ShowMessage(const std::string& text, const std::string& caption) {
  // Brings the list up to date before the message opens, so that the rows behind it match what it
  // reports.
  m_entries->ShowPending();
  m_dialogs->ShowMessage(this, ProgramText(text), ProgramText(caption));
}

}  // namespace kartownik

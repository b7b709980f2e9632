/*
 * Window messages arrive here and become calls on m_core, which reads and changes the controls
 * through the WindowOps overrides below. The entry texts live in m_entries and their selection in
 * the list box. While m_adding is set, m_entries holds both and the list box lags behind until
 * ShowEntries refills it, so handlers call ShowEntries before working on the entries. A conversion
 * runs on this thread inside OnConvert. Meanwhile m_bConverting blocks commands and closing,
 * progress positions wait in m_pendingPos, and KeepPainted repaints the window from within the
 * callbacks of the run.
 */
#include "ui/win32/kartownik_dlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "core/control_ids.h"
#include "core/texts.h"
#include "res/resource.h"
#include "res/ui_texts.h"
#include "ui/main_layout.h"
#include "ui/win32/about_dlg.h"
#include "ui/win32/automation.h"
#include "ui/win32/file_dialogs.h"
#include "ui/win32/settings_dlg.h"
#include "ui/win32/wide_text.h"

namespace kartownik {
namespace {

// Sent to the window by itself once it is shown: open the named files.
constexpr UINT kOpenFilesMessage = WM_APP + 1;
// The shortest time between two repaints during a conversion.
constexpr DWORD kPaintIntervalMs = 40;
// The progress bars, in the order of CKartownikDlg::m_pendingPos.
constexpr int kProgressBars[] = {IDC_LIST_PROGRESS, IDC_FILE_PROGRESS};

}  // namespace

// Members are built in the order of their declaration, so m_core receives this window before
// m_files, m_entries and the texts exist. A call back from the constructor of WindowState would
// reach members not yet constructed.
CKartownikDlg::CKartownikDlg(std::vector<std::string> files)
    : m_core(*this), m_files(std::move(files)), m_strTitle(texts::kTitle) {
  m_core.m_bWindow = true;
  // As kartownik-cli builds: the pages are prepared by a thread a core, and
  // written, and shown, in the run's order on this one.
  m_core.m_build.jobs = DefaultJobs();
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Loaded without LR_SHARED, both icons belong to this object, and the destructor destroys them.
  m_hIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXICON),
                                            ::GetSystemMetrics(SM_CYICON), 0));
  m_hSmallIcon = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                 IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));
}

// A proxy that outlives the window learns that it is gone.
CKartownikDlg::~CKartownikDlg() {
  if (m_pAutoProxy != nullptr) m_pAutoProxy->m_pDialog = nullptr;
  if (m_hIcon != nullptr) ::DestroyIcon(m_hIcon);
  if (m_hSmallIcon != nullptr) ::DestroyIcon(m_hSmallIcon);
}

INT_PTR CKartownikDlg::DoModal() {
  // The pointer to this object travels as the LPARAM of WM_INITDIALOG, where DialogProc picks it
  // up. The call returns when EndDialog is called, with the value given there.
  return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_MAIN_DIALOG), nullptr,
                           &CKartownikDlg::DialogProc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CKartownikDlg::DialogProc(HWND window, UINT message, WPARAM wparam,
                                           LPARAM lparam) {
  // The object is tied to the window here, and m_hWnd is set before OnMessage runs, since
  // OnInitDialog already needs it to find the controls.
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    reinterpret_cast<CKartownikDlg*>(lparam)->m_hWnd = window;
  }
  auto* self = reinterpret_cast<CKartownikDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
  // Some messages, WM_SETFONT for one, come before WM_INITDIALOG. The pointer is still null then,
  // and FALSE leaves them to the default processing.
  return self == nullptr ? FALSE : self->OnMessage(message, wparam, lparam);
}

// TRUE tells the dialog manager that the message is dealt with, FALSE asks for its default
// processing. WM_INITDIALOG and WM_QUERYDRAGICON are exceptions, whose return value has a meaning
// of its own.
INT_PTR CKartownikDlg::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case kOpenFilesMessage:
      if (!m_files.empty()) {
        m_core.OpenFiles(m_files);
        // Emptied after use, so that a second such message would open nothing again. Entries added
        // by the core wait in m_entries until the call below shows them.
        m_files.clear();
        ShowEntries();
      }
      return TRUE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so they are masked off: 0x0013
      // still compares as 0x0010. The number of an own entry must therefore have these bits clear.
      if ((wparam & 0xFFF0) == IDM_ABOUTBOX) {
        OnSysCommand(static_cast<UINT>(wparam), lparam);
        return TRUE;
      }
      return FALSE;  // the default processing: move, minimise, close
    case WM_PAINT:
      // The dialog paints itself as usual unless it is minimised. OnPaint calls BeginPaint, so the
      // default painting must not follow it.
      if (!::IsIconic(m_hWnd)) return FALSE;
      OnPaint();
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_CLOSE:
      // The default processing ends the window as Cancel does.
      OnCancel();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL CKartownikDlg::OnInitDialog() {
  CheckDlgButton(m_hWnd, IDC_MORE, m_bMore ? BST_CHECKED : BST_UNCHECKED);

  // With FALSE the call gives this window its own copy of the system menu, which may be changed
  // without touching other windows.
  if (HMENU menu = ::GetSystemMenu(m_hWnd, FALSE)) {
    wchar_t about[128] = {};
    if (::LoadStringW(::GetModuleHandleW(nullptr), IDS_ABOUTBOX, about, 128) > 0) {
      ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

  HDC screen = ::GetDC(nullptr);
  // The resolution must be known before ArrangeControls, which scales by it. Values below 96 count
  // as 96, so the layout is never made smaller than its own numbers.
  m_dpi = std::max(96, ::GetDeviceCaps(screen, LOGPIXELSX));
  ::ReleaseDC(nullptr, screen);

  m_core.ReadSettings();
  m_core.FillUserSections();
  ArrangeControls();
  // Posted, not sent: the message waits until this function has returned and the dialog's message
  // loop runs, so messages about the files appear over a finished window.
  if (!m_files.empty()) ::PostMessageW(m_hWnd, kOpenFilesMessage, 0, 0);
  return TRUE;  // the focus goes to the first control that takes it, 1005
}

// Layout numbers are for 96 dots an inch, and MulDiv rounds to the nearest pixel. At 120 dots, 7
// becomes 9 (8.75 rounded); at 144, 100 becomes 150.
int CKartownikDlg::Scaled(int pixels) const { return ::MulDiv(pixels, m_dpi, 96); }

void CKartownikDlg::ArrangeControls() {
  for (const ControlPlace& place : kMainLayout) {
    ::MoveWindow(Item(place.id), Scaled(place.x), Scaled(place.y), Scaled(place.width),
                 Scaled(place.height), TRUE);
  }
  ::MoveWindow(m_hWnd, 0, 0, Scaled(kWindowWidth), Scaled(kWindowHeight), TRUE);
}

void CKartownikDlg::OnCommand(int id, int code) {
  if (m_bConverting) return;  // a message box of the run is open
  if (id == IDOK) return OnOK();
  if (id == IDCANCEL) return OnCancel();
  if (id == IDC_TEMPLATE_NAME) {
    // The name box also reports each change and the gain of focus. Just the loss of focus matters
    // here, and the return keeps the others from the button codes below.
    if (code == EN_KILLFOCUS) OnKillFocusTemplateName();
    return;
  }
  if (code != BN_CLICKED) return;
  // The list commands call ShowEntries first: the core then finds the list box in step with
  // m_entries and reads the selection from the control.
  switch (id) {
    case IDC_LOAD_TEMPLATE: return OnLoadTemplate();
    case IDC_REMOVE_SELECTED: ShowEntries(); return m_core.OnRemoveSelected();
    case IDC_CONVERT: return OnConvert();
    case IDC_ADD_FILES: return OnAddFiles();
    case IDC_CLEAR_LIST: ShowEntries(); return m_core.OnClearList();
    case IDC_SELECT_ALL: ShowEntries(); return m_core.OnSelectAll();
    case IDC_INVERT_SELECTION: ShowEntries(); return m_core.OnInvertSelection();
    case IDC_SAVE_LIST: return OnSaveList();
    case IDC_SETTINGS: return OnSettings();
    case IDC_MORE: return OnMore();
    case IDC_OPT_REPLACE_FILE:
      // The sections of the macro file as it is when the box is ticked.
      if (CheckState(IDC_OPT_REPLACE_FILE)) m_core.FillUserSections();
      return;
    default:
      return;
  }
}

void CKartownikDlg::OnSysCommand(UINT nID, LPARAM /*lparam*/) {
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal(m_hWnd);
  }
}

// A minimised window that is painted at all shows the icon in its middle.
void CKartownikDlg::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  // The added 1 rounds an odd remainder up: a client width of 37 with a 32 pixel icon gives (37 -
  // 32 + 1) / 2 = 3.
  const int x = (client.right - client.left - icon_width + 1) / 2;
  const int y = (client.bottom - client.top - icon_height + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
  ::EndPaint(m_hWnd, &paint);
}

void CKartownikDlg::OnMore() {
  RECT rect;
  ::GetWindowRect(m_hWnd, &rect);
  // The check box has already changed when its click arrives, so its state is the one wanted now.
  // The window keeps its place and width, and the button text names the opposite action.
  const bool more = CheckState(IDC_MORE);
  ::MoveWindow(m_hWnd, rect.left, rect.top, Scaled(kWindowWidth),
               Scaled(more ? kWindowHeightMore : kWindowHeight), TRUE);
  SetControlText(IDC_MORE, more ? ui_texts::kLess : ui_texts::kMore);
}

void CKartownikDlg::OnLoadTemplate() {
  const std::vector<std::string> chosen =
      ChooseFiles(m_hWnd, FileDialogKind::kOpenOne, {ui_texts::kTemplateFiles}, L"twz",
                  m_core.DialogFolder(WindowState::Dialog::kLoadTemplate));
  // After a cancel both the template and the remembered folder stay as they were.
  if (chosen.empty()) return;
  m_core.RememberDialogFolder(WindowState::Dialog::kLoadTemplate, chosen.front());
  m_core.SetTemplatePath(chosen.front());
}

void CKartownikDlg::OnKillFocusTemplateName() { m_core.OnKillFocusTemplateName(); }

void CKartownikDlg::OnAddFiles() {
  // The setting decides which filter comes first, and so which one the dialog opens with. The
  // default extension has to follow the same choice.
  const bool data_first = m_core.m_bDataFilesFirst == 1;
  const std::vector<std::string> chosen = ChooseFiles(
      m_hWnd, FileDialogKind::kOpenMany,
      data_first ? std::vector<const char*>{ui_texts::kDataFiles, ui_texts::kListFiles}
                 : std::vector<const char*>{ui_texts::kListFiles, ui_texts::kDataFiles},
      data_first ? L"tda" : L"tls", m_core.DialogFolder(WindowState::Dialog::kAddFiles));
  if (chosen.empty()) return;
  // The first path is enough, as the files picked together in one dialog lie in one folder.
  m_core.RememberDialogFolder(WindowState::Dialog::kAddFiles, chosen.front());
  // Adds still waiting are shown first, so that AddFiles starts from a list box that matches
  // m_entries. The second call shows what it added.
  ShowEntries();
  m_core.AddFiles(chosen);
  ShowEntries();
}

// While the run goes the list box and the progress bars are shown anew only
// when the window is repainted (KeepPainted): a list box that takes each
// removal at once redraws its scroll bar every time, and a progress bar
// repaints itself on every position.
void CKartownikDlg::OnConvert() {
  ShowEntries();
  m_bConverting = true;
  // Zero means that nothing has been painted in this run, so the first KeepPainted repaints
  // without waiting.
  m_lastPaint = 0;
  ::SendMessageW(Item(IDC_FILE_LIST), WM_SETREDRAW, FALSE, 0);
  m_core.OnConvert();
  // Must come while m_bConverting is still set: it delivers the last waiting positions and turns
  // the redrawing of the list box on again. Without it the list would stay frozen after the run.
  ShowPending(true);
  m_bConverting = false;
  ShowEntries();
}

void CKartownikDlg::OnSaveList() {
  const std::vector<std::string> chosen =
      ChooseFiles(m_hWnd, FileDialogKind::kSave, {ui_texts::kListFiles}, L"tls",
                  m_core.DialogFolder(WindowState::Dialog::kSaveList));
  if (chosen.empty()) return;
  m_core.RememberDialogFolder(WindowState::Dialog::kSaveList, chosen.front());
  ShowEntries();
  if (!m_core.SaveListFile(chosen.front())) {
    ShowMessage(texts::kCannotWriteList + chosen.front(), texts::kCaptionWarning);
  }
}

void CKartownikDlg::OnSettings() {
  CSettingsDlg settings(m_core.m_strSettingsFile);
  settings.SetValues(m_core.m_bDataFilesFirst, m_core.m_nDateMode, m_core.m_bRememberDirs,
                     m_core.m_bClearAfter, m_core.m_nMaxPageSize);
  settings.DoModal(m_hWnd);
  // Reread whatever the dialog returned, because the settings file is the way its values come
  // back. After a cancel this just reads the file as it stands.
  m_core.ReadSettings();
}

bool CKartownikDlg::MayClose() {
  // With a client attached the window is hidden and its dialog goes on running, so the client
  // keeps a live object. OnProxyReleased ends it later.
  if (m_pAutoProxy == nullptr) return true;
  ::ShowWindow(m_hWnd, SW_HIDE);
  return false;
}

void CKartownikDlg::OnOK() {
  // The run is tested first: MayClose hides the window when a client holds it, which must not
  // happen in the middle of a conversion.
  if (m_bConverting || !MayClose()) return;
  // Read before EndDialog, as the check box goes away with the window.
  m_bMore = CheckState(IDC_MORE) ? 1 : 0;
  ::EndDialog(m_hWnd, IDOK);
}

void CKartownikDlg::OnCancel() {
  if (m_bConverting || !MayClose()) return;
  ::EndDialog(m_hWnd, IDCANCEL);
}

void CKartownikDlg::OnProxyReleased() {
  // A window still visible is in the user's hands and stays open when the client leaves.
  if (m_hWnd != nullptr && !::IsWindowVisible(m_hWnd)) ::EndDialog(m_hWnd, IDCANCEL);
}

void CKartownikDlg::KeepPainted(bool force) {
  if (!m_bConverting) return;
  const DWORD now = ::GetTickCount();
  // The unsigned difference stays right when the tick count wraps round: from 0xFFFFFFF0 to 0x10
  // gives 32 ms, below the 40, so no repaint yet.
  if (!force && m_lastPaint != 0 && now - m_lastPaint < kPaintIntervalMs) return;
  // The order matters. RedrawWindow is called without RDW_INVALIDATE and paints just what is
  // already invalid, so the entries, positions and list box must be brought up to date before it.
  // Afterwards the list box is frozen again.
  ShowEntries();
  ShowPending(true);
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  ShowPending(false);
  // A tick count of exactly 0 is stored as 1, since 0 stands for no repaint yet.
  m_lastPaint = now == 0 ? 1 : now;
}

void CKartownikDlg::ShowPending(bool shown) {
  HWND list = Item(IDC_FILE_LIST);
  if (shown) {
    for (std::size_t i = 0; i < m_pendingPos.size(); ++i) {
      // With {-1, 40} waiting, the first bar is passed over and the second gets 40. Its slot then
      // returns to -1, so the same position is not sent twice.
      if (m_pendingPos[i] < 0) continue;
      ::SendMessageW(Item(kProgressBars[i]), PBM_SETPOS, static_cast<WPARAM>(m_pendingPos[i]), 0);
      m_pendingPos[i] = -1;
    }
    ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(list, nullptr, TRUE);
  } else {
    ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  }
}

// The list box shows what the entry list holds: after a run of adds it is
// filled afresh, once, with each entry's selection.
void CKartownikDlg::ShowEntries() {
  // Without waiting adds the list box is already in step, which makes this cheap to call from any
  // handler.
  if (!m_adding) return;
  m_adding = false;
  HWND list = Item(IDC_FILE_LIST);
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // Room is asked for in one go, at 64 characters an entry: 100 entries ask for 12,800 bytes. It
  // is an estimate; longer texts still fit, as the list box grows when needed.
  const int count = m_entries.Count();
  ::SendMessageW(list, LB_INITSTORAGE, static_cast<WPARAM>(count),
                 static_cast<LPARAM>(count) * 64 * sizeof(wchar_t));
  for (int i = 0; i < count; ++i) {
    // Not LB_ADDSTRING: the list box would sort by its own rules; the
    // entries are in the order of the entry list, which the runs follow.
    ::SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(Wide(m_entries.Text(i)).c_str()));
    // The refill has dropped the selection of the control, so it is put back from m_entries, which
    // from here on no longer holds the valid one.
    if (m_entries.Selected(i)) ::SendMessageW(list, LB_SETSEL, TRUE, i);
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

// Window operations.

int CKartownikDlg::EntryCount() { return m_entries.Count(); }

std::string CKartownikDlg::EntryText(int index) {
  return m_entries.Valid(index) ? m_entries.Text(index) : std::string();
}

void CKartownikDlg::EntryTextInto(int index, std::string& text) {
  if (m_entries.Valid(index)) {
    m_entries.TextInto(index, text);
  } else {
    text.clear();
  }
}

void CKartownikDlg::RemoveEntry(int index) {
  if (!m_entries.Valid(index)) return;
  m_entries.Remove(index);
  // The same index fits both lists because they are in step while m_adding is false. During a run
  // of adds the control is left alone, as ShowEntries will refill it.
  if (!m_adding) ::SendMessageW(Item(IDC_FILE_LIST), LB_DELETESTRING, static_cast<WPARAM>(index), 0);
  KeepPainted(false);
}

void CKartownikDlg::RemoveEntries(const std::vector<int>& ascending) {
  m_entries.RemoveIndices(ascending);
  if (m_adding) return;
  HWND list = Item(IDC_FILE_LIST);
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Deleted from the end, so that the indices still to come stay right. For {1, 3} entry 3 goes
  // first; were 1 deleted first, the old entry 3 would have moved to 2. The indices must be
  // ascending, without duplicates.
  for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) {
    ::SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(*it), 0);
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

// The first add of a run saves the selection and sets m_adding; later ones just append to
// m_entries. Adding many files thus costs one refill of the list box, not a redraw for each.
void CKartownikDlg::AddEntry(std::string text) {
  if (!m_adding) {
    // The selection the list box holds goes into the entry list, which
    // keeps it across the adds.
    HWND list = Item(IDC_FILE_LIST);
    // Old flags are cleared before the current ones are copied. With three entries, of which 0 and
    // 2 are selected, all three are reset and then 0 and 2 set. This must precede Add, while the
    // indices of both lists agree.
    const int count = m_entries.Count();
    for (int i = 0; i < count; ++i) m_entries.SetSelected(i, false);
    const LRESULT selected = ::SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (selected > 0) {
      std::vector<int> indices(static_cast<std::size_t>(selected));
      ::SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(indices.data()));
      for (int i : indices) {
        if (m_entries.Valid(i)) m_entries.SetSelected(i, true);
      }
    }
    m_adding = true;
  }
  m_entries.Add(std::move(text));
}

bool CKartownikDlg::EntrySelected(int index) {
  if (m_adding) return m_entries.Valid(index) && m_entries.Selected(index);
  // LB_GETSEL answers LB_ERR, which is negative, for an index outside the list; such an entry
  // counts as not selected.
  return ::SendMessageW(Item(IDC_FILE_LIST), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void CKartownikDlg::SetEntrySelected(int index, bool selected) {
  // The change goes to whichever side holds the selection now. Set in the list box during a run of
  // adds, it would be lost at the next refill.
  if (m_adding) {
    if (m_entries.Valid(index)) m_entries.SetSelected(index, selected);
    return;
  }
  ::SendMessageW(Item(IDC_FILE_LIST), LB_SETSEL, selected ? TRUE : FALSE, index);
}

bool CKartownikDlg::CheckState(int control) {
  return ::IsDlgButtonChecked(m_hWnd, control) == BST_CHECKED;
}

void CKartownikDlg::SetCheckState(int control, bool checked) {
  ::CheckDlgButton(m_hWnd, control, checked ? BST_CHECKED : BST_UNCHECKED);
}

void CKartownikDlg::EnableControl(int control, bool enabled) {
  if (HWND item = Item(control)) ::EnableWindow(item, enabled ? TRUE : FALSE);
}

void CKartownikDlg::SetControlText(int control, const std::string& text) {
  HWND item = Item(control);
  if (item == nullptr) return;
  // The bytes are kept beside the shown text, so that ControlText can return them unchanged
  // instead of converting the wide text back.
  if (control == IDC_TEMPLATE_NAME) m_strTemplateName = text;
  if (control == IDC_REPLACE_FILE) m_strUserSection = text;
  ::SetWindowTextW(item, Wide(text).c_str());
  // The cleared flag marks the text as set by the program; once the user types, ControlText takes
  // the text from the box instead.
  if (control == IDC_TEMPLATE_NAME) ::SendMessageW(item, EM_SETMODIFY, FALSE, 0);
}

namespace {

std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  // One character more than the length, for the NUL that GetWindowTextW writes. The reported
  // length may be too large, so the text is then cut to the number really copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int n = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(n, 0)));
  return text;
}

}  // namespace

std::string CKartownikDlg::ControlText(int control) {
  HWND item = Item(control);
  if (item == nullptr) return std::string();
  const std::wstring shown = WindowText(item);
  if (control == IDC_REPLACE_FILE) {
    // A name shown as it is in the macro file gives its bytes back.
    for (const std::string& section : m_sections) {
      // When two sections look the same as wide text, the first in the list is returned. A text
      // that matches neither a section nor the last one set was typed, and is converted to UTF-8.
      if (Wide(section) == shown) return section;
    }
    if (shown == Wide(m_strUserSection)) return m_strUserSection;
    return Utf8(shown);
  }
  if (control == IDC_TEMPLATE_NAME && !TextModified(control)) return m_strTemplateName;
  return Utf8(shown);
}

void CKartownikDlg::SetControlItems(int control, const std::vector<std::string>& items) {
  if (control != IDC_REPLACE_FILE) return;
  HWND combo = Item(control);
  // Emptying a combo box clears its edit field too, so the text is saved here and put back after
  // the refill.
  const std::wstring kept = WindowText(combo);
  ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    // Appended in the order given, which CB_ADDSTRING would sort.
    ::SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(Wide(item).c_str()));
  }
  ::SetWindowTextW(combo, kept.c_str());
  m_sections = items;
}

bool CKartownikDlg::TextModified(int control) {
  HWND item = Item(control);
  return item != nullptr && ::SendMessageW(item, EM_GETMODIFY, 0, 0) != 0;
}

void CKartownikDlg::SetProgressRange(int control, int upper) {
  if (m_bConverting) ShowPending(true);  // a position waiting belongs to the old range
  // The whole count, not only its low 16 bits; an empty range shows the
  // same empty bar as 0..1.
  ::SendMessageW(Item(control), PBM_SETRANGE32, 0, std::max(upper, 1));
  // The list box was let free to deliver the old positions and is frozen again, as the run goes
  // on.
  if (m_bConverting) ShowPending(false);
  KeepPainted(false);
}

void CKartownikDlg::SetProgressPos(int control, int pos) {
  for (std::size_t i = 0; i < m_pendingPos.size(); ++i) {
    if (kProgressBars[i] == control && m_bConverting) {
      // A newer position replaces the one waiting, so positions between two repaints are skipped.
      // Negative ones become 0, because a value below 0 means that none waits.
      m_pendingPos[i] = std::max(pos, 0);
      KeepPainted(false);
      return;
    }
  }
  ::SendMessageW(Item(control), PBM_SETPOS, static_cast<WPARAM>(pos), 0);
}

std::string CKartownikDlg::Title() { return m_strTitle; }

void CKartownikDlg::SetTitle(const std::string& title) {
  m_strTitle = title;
  ::SetWindowTextW(m_hWnd, Wide(title).c_str());
  // Forced, so a new title during a run shows at once together with the progress so far. Outside a
  // run KeepPainted does nothing.
  KeepPainted(true);
}

void CKartownikDlg::ShowMessage(const std::string& text, const std::string& caption) {
  // The message box runs its own message loop, in which this window may be repainted. The list is
  // therefore filled and, during a run, redrawing is turned on until the box is closed.
  ShowEntries();
  // The window behind the box is drawn as it stands.
  if (m_bConverting) ShowPending(true);
  ::MessageBoxW(m_hWnd, Wide(text).c_str(), Wide(caption).c_str(), MB_OK);
  if (m_bConverting) ShowPending(false);
}

}  // namespace kartownik

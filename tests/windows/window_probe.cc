// Drives kartownik.exe from outside, as a user would, under Wine: finds its
// windows, reads their children (number, class, label, enabled) and works
// them by control number (BM_CLICK, WM_SETTEXT, list box messages,
// WM_SYSCOMMAND). Each command is one part of a session with the running
// window; the script window_windows_test.sh runs them in turn.
//
//   window_probe link-classes
//       links HKCU\Software\Classes to HKLM\Software\Classes, where this
//       Wine's COM looks for classes (once per fresh prefix)
//   window_probe main SHOTS TEMPLATE
//       the window of an ordinary start: its controls against dialog 102,
//       More/Less, the About box from system commands 16 and 0x13, the
//       settings dialog (each group changed and confirmed, then reopened and
//       cancelled), a typed template name (TEMPLATE, then a missing one);
//       then closes the window. Screenshots into the folder SHOTS.
//   window_probe convert SHOTS|- COUNT
//       the window of a start with a list file: COUNT entries, Convert, every
//       message box printed ("caption: text") and closed, the list emptied;
//       then closes the window
//   window_probe time-convert COUNT
//       the window of a start with a list file of COUNT entries and no
//       message to show: prints how long Convert took, in milliseconds (for
//       comparisons with kartownik-cli.exe; no check of time)
//   window_probe dialogs FOLDER
//       the window of an ordinary start, worked through its file dialogs in
//       FOLDER (a copy of the example site): Load template, Add files with
//       two files chosen at once and one again, Select all, Invert
//       selection, Remove selected, Save list (zapis.tls), Clear list, and
//       Add files with the saved list; then closes the window
//   window_probe automation CREATED RELEASE
//       the window of an automation start, once the client has made the
//       file CREATED (it holds the object): closing the window hides it and
//       the program lives on; then creates the file RELEASE, on which the
//       client lets go, and waits for the program to end
//
// Exit status: 0 when every check held, 1 when one failed (each failure on
// standard error), 2 for a wrong command line.
#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/build_info.h"

namespace {

int g_failures = 0;

std::wstring W(const char* utf8) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  if (n > 1) ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  return out;
}

std::string U(const std::wstring& wide) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

void Fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("FAIL ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  va_end(args);
  ++g_failures;
}

// Waits until done() holds, polling; false after timeout_ms.
bool WaitFor(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start > timeout_ms) return false;
    ::Sleep(50);
  }
  return true;
}

// The text of a window of another process, through WM_GETTEXT; "\x01busy"
// when the window does not answer within the time.
std::wstring Text(HWND window, UINT timeout_ms = 2000) {
  wchar_t buffer[1024] = {};
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, timeout_ms, &length)) {
    return L"\x01" L"busy";
  }
  return std::wstring(buffer, length);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  ::GetClassNameW(window, name, 256);
  return name;
}

// A visible dialog window whose title begins with prefix; with owner given,
// only one it owns.
HWND FindDialog(const std::wstring& prefix, HWND owner = nullptr) {
  struct Search {
    std::wstring prefix;
    HWND owner;
    HWND found;
  } search{prefix, owner, nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        if (!::IsWindowVisible(window) || ClassOf(window) != L"#32770") return TRUE;
        if (s->owner != nullptr && ::GetWindow(window, GW_OWNER) != s->owner) return TRUE;
        wchar_t title[512] = {};
        ::GetWindowTextW(window, title, 512);
        if (std::wstring(title).rfind(s->prefix, 0) != 0) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(const std::wstring& prefix, HWND owner = nullptr, DWORD timeout_ms = 20000) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindDialog(prefix, owner)) != nullptr; }, timeout_ms);
  return found;
}

// The main window: the program's dialog with the title of one.
HWND WaitForMain(DWORD timeout_ms = 30000) {
  return WaitForDialog(W("Kartownik stron WWW"), nullptr, timeout_ms);
}

HANDLE ProcessOf(HWND window) {
  DWORD pid = 0;
  ::GetWindowThreadProcessId(window, &pid);
  return ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
}

bool Ended(HANDLE process, DWORD timeout_ms) {
  return ::WaitForSingleObject(process, timeout_ms) == WAIT_OBJECT_0;
}

void Click(HWND dialog, int id) { ::PostMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool Checked(HWND dialog, int id) {
  DWORD_PTR state = 0;
  ::SendMessageTimeoutW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
  return state == BST_CHECKED;
}

// A screenshot of a window, as a 24-bit BMP file (window_windows_test.sh
// makes a PNG of it).
void Shot(HWND window, const std::string& folder, const char* name) {
  if (folder.empty() || folder == "-") return;
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  ::Sleep(400);
  RECT rect;
  ::GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  ::SelectObject(memory, old);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof(info);
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const int stride = (width * 3 + 3) & ~3;
  std::vector<char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  const std::string path = folder + "\\windows-" + name + ".bmp";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return Fail("screenshot %s: cannot write", path.c_str());
  std::fwrite(&file, sizeof(file), 1, out);
  std::fwrite(&info, sizeof(info), 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  std::fclose(out);
}

// Closes the main window, which must end its program: the status of the
// session.
int CloseMain(HWND main, HANDLE process) {
  ::PostMessageW(main, WM_CLOSE, 0, 0);
  if (!Ended(process, 10000)) Fail("the program did not end when its window was closed");
  return g_failures == 0 ? 0 : 1;
}

// A dialog's children as the template gives them: number, class, label (null:
// not compared) and whether the control starts enabled.
struct Control {
  int id;
  const char* kind;
  const char* label;
  bool enabled;
};

void CheckControls(HWND dialog, const char* what, const std::vector<Control>& expected) {
  std::vector<HWND> children;
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  if (children.size() != expected.size()) {
    Fail("%s: %zu controls, expected %zu", what, children.size(), expected.size());
  }
  for (std::size_t i = 0; i < children.size() && i < expected.size(); ++i) {
    const Control& want = expected[i];
    HWND child = children[i];
    const int id = static_cast<int>(static_cast<WORD>(::GetDlgCtrlID(child)));
    const int want_id = want.id < 0 ? 0xFFFF : want.id;
    if (id != want_id) Fail("%s: control %zu is %d, expected %d", what, i + 1, id, want_id);
    if (_wcsicmp(ClassOf(child).c_str(), W(want.kind).c_str()) != 0) {
      Fail("%s: control %d is a %s, expected %s", what, want.id, U(ClassOf(child)).c_str(), want.kind);
    }
    if (want.label != nullptr && Text(child) != W(want.label)) {
      Fail("%s: control %d reads [%s], expected [%s]", what, want.id, U(Text(child)).c_str(),
           want.label);
    }
    if ((::IsWindowEnabled(child) != FALSE) != want.enabled) {
      Fail("%s: control %d is %s", what, want.id, want.enabled ? "disabled" : "enabled");
    }
  }
}

void CheckStyle(HWND dialog, int id, LONG_PTR bits, const char* what) {
  const LONG_PTR style = ::GetWindowLongPtrW(::GetDlgItem(dialog, id), GWL_STYLE);
  if ((style & bits) != bits) Fail("control %d lacks %s", id, what);
}

const std::vector<Control> kMainControls = {
    {1042, "Button", "Pliki do konwersji", true},
    {1043, "Button", "Szablon", true},
    {1012, "Static", "Tu sie pojawi opis wzorca", true},
    {1005, "Button", "&Wczytaj szablon", true},
    {1006, "Button", "Konwertuj", false},
    {1008, "ListBox", "", true},
    {1009, "Button", "&Dodaj pliki", true},
    {1010, "Button", "&Usuń zaznaczone", true},
    {1011, "Edit", "", true},
    {1013, "Button", "Czyść listę", true},
    {1014, "Button", "&Zaznacz Wszystko", true},
    {1015, "Button", "&Odwróc Zaznaczenie", true},
    {1016, "Button", "Zapisz &liste", true},
    {1021, "Button", "USTAWIENIA", true},
    {1027, "msctls_progress32", "", false},
    {1028, "msctls_progress32", "", false},
    {1030, "Button", "Więcej >>>", true},
    {1045, "Button", "Ustawienia dodatkowe", true},
    {1031, "Button", "Zapisz te ustawienia w pliku listy", true},
    {1032, "Button", "Konwersja do ISO-8859-2", true},
    {1033, "Button", "Konwersja do ISO-8859-1 (usuwanie polskich znakow)", true},
    {1036, "Button", "Dostawienie &&nbsp; po słowie jednoliterowym", true},
    {1037, "Button", "Zamiana adresów e-mail na postać jan(at)serwer.pl", true},
    // What the window on Linux added: the user's own section and UTF-8 pages.
    {1034, "Button", "Wykonaj podmianę zapisaną w:", true},
    {1035, "ComboBox", nullptr, true},
    {1038, "Button", "Strony w UTF-8", true},
    {1039, "Button", "Jeszcze nie wymyślone", false},
    {1040, "Button", "Jeszcze nie wymyślone", false},
    {1041, "Button", "Jeszcze nie wymyślone", false},
};

const std::vector<Control> kSettingsControls = {
    {1018, "Button", "Pliki list (*.tls)", true},
    {1019, "Button", "Pliki danych (*.tda)", true},
    {1020, "Button", "Generuj wszystkie wybrane pliki", true},
    {1021, "Button", "Generuj jeśli data pliku danych jest nowsza niż pliku html", true},
    {1022, "Button", "Generuj pliki o dacie innej niż data ostatniej generacji", true},
    {1023, "Button", "Pamiętaj katalogi", true},
    {1024, "Button", "Zapomnij o nich", true},
    {1, "Button", "OK", true},
    {2, "Button", "Cancel", true},
    {-1, "Button", "Domyślnie przeszukiwane pliki:", true},
    {-1, "Button", "Sprawdzanie daty ostatniej aktualizacji pliku html", true},
    {-1, "Button", "Katalogi", true},
    {-1, "Button", "Lista plików", true},
    {1025, "Button", "Po konwersji czyść listę", true},
    {1026, "Button", "Po konwersji zachowaj listę", true},
};

const std::vector<Control> kAboutControls = {
    {-1, "Static", nullptr, true},
    {-1, "Static",
     "Kartownik stron WWW - wersja " KARTOWNIK_VERSION_FOUR " :)\n"
     "Program do generacji serwisów WWW\nna podstawie plików z danymi i pliku wzorca",
     true},
    {-1, "Static", "Wydanie Win32", true},
    {1, "Button", "OK", true},
};

void CheckWindowRect(HWND window, int width, int height, const char* what) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  if (rect.right - rect.left != width || rect.bottom - rect.top != height) {
    Fail("%s: window %ldx%ld, expected %dx%d", what, rect.right - rect.left,
         rect.bottom - rect.top, width, height);
  }
}

// The About box from a system command, checked, closed with its OK button.
void About(HWND main, WPARAM command, const std::string& shots, const char* shot) {
  ::PostMessageW(main, WM_SYSCOMMAND, command, 0);
  HWND about = WaitForDialog(L"About Kartownik", main, 10000);
  if (about == nullptr) return Fail("system command 0x%x opened no About box", unsigned(command));
  CheckControls(about, "About box", kAboutControls);
  if (shot != nullptr) Shot(about, shots, shot);
  Click(about, IDOK);
  if (!WaitFor([&] { return !::IsWindow(about); }, 10000)) Fail("OK left the About box open");
}

int MainSession(const std::string& shots, const std::string& template_path) {
  HWND main = WaitForMain();
  if (main == nullptr) {
    Fail("no main window");
    return 1;
  }
  HANDLE process = ProcessOf(main);
  if (Text(main) != L"Kartownik stron WWW") Fail("title [%s]", U(Text(main)).c_str());
  CheckControls(main, "main window", kMainControls);
  CheckStyle(main, 1008, LBS_SORT | LBS_MULTIPLESEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, "list styles");
  CheckStyle(main, 1009, BS_DEFPUSHBUTTON, "BS_DEFPUSHBUTTON");
  CheckStyle(main, 1030, BS_PUSHLIKE | BS_AUTOCHECKBOX, "BS_PUSHLIKE");
  CheckStyle(main, 1027, PBS_VERTICAL, "PBS_VERTICAL");
  RECT rect;
  ::GetWindowRect(main, &rect);
  if (rect.left != 0 || rect.top != 0) Fail("window at %ld,%ld", rect.left, rect.top);
  CheckWindowRect(main, 640, 347, "start");
  RECT list;
  ::GetWindowRect(::GetDlgItem(main, 1008), &list);
  if (list.right - list.left != 495 || list.bottom - list.top != 230) Fail("file list's size");
  Shot(main, shots, "main");

  // More and Less keep the window's top left corner.
  ::SetWindowPos(main, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SendMessageW(::GetDlgItem(main, 1030), BM_CLICK, 0, 0);
  CheckWindowRect(main, 640, 480, "More");
  if (Text(::GetDlgItem(main, 1030)) != L"Mniej <<<") Fail("More's label after More");
  ::GetWindowRect(main, &rect);
  if (rect.left != 40 || rect.top != 30) Fail("More moved the window to %ld,%ld", rect.left, rect.top);
  Shot(main, shots, "more");
  ::SendMessageW(::GetDlgItem(main, 1030), BM_CLICK, 0, 0);
  CheckWindowRect(main, 640, 347, "Less");
  if (Text(::GetDlgItem(main, 1030)) != W("Więcej >>>")) Fail("More's label after Less");

  // The About entry of the system menu; the low four bits are ignored.
  About(main, 0x10, shots, "about");
  About(main, 0x13, shots, nullptr);

  // Settings: the defaults shown, the file type and the list choice changed
  // and confirmed; reopened, the dialog shows what the file now holds.
  Click(main, 1021);
  HWND settings = WaitForDialog(W("Ustawienia kartownika"), main, 10000);
  if (settings == nullptr) {
    Fail("USTAWIENIA opened no settings dialog");
  } else {
    CheckControls(settings, "settings dialog", kSettingsControls);
    for (int id : {1018, 1020, 1024, 1025}) {
      if (!Checked(settings, id)) Fail("settings: %d not ticked at first", id);
    }
    Shot(settings, shots, "settings");
    // Each group is one choice: the list pair must not clear the folders
    // pair before it in the template.
    for (int id : {1019, 1022, 1023, 1026}) Click(settings, id);
    WaitFor([&] { return Checked(settings, 1026); }, 5000);
    for (int id : {1018, 1020, 1021, 1024, 1025}) {
      if (Checked(settings, id)) Fail("settings: %d kept its tick", id);
    }
    if (!Checked(settings, 1023)) Fail("settings: the list choice cleared the folders choice");
    Click(settings, IDOK);
    if (!WaitFor([&] { return !::IsWindow(settings); }, 10000)) Fail("OK left the settings open");
    Click(main, 1021);
    settings = WaitForDialog(W("Ustawienia kartownika"), main, 10000);
    if (settings == nullptr) {
      Fail("settings did not open again");
    } else {
      for (int id : {1019, 1022, 1023, 1026}) {
        if (!Checked(settings, id)) Fail("settings: %d not ticked as the file says", id);
      }
      Click(settings, IDCANCEL);
      if (!WaitFor([&] { return !::IsWindow(settings); }, 10000)) Fail("Cancel left the settings open");
    }
  }

  // A typed template name, read when the box is left; a missing one clears
  // the name and the description and disables Convert.
  HWND name = ::GetDlgItem(main, 1011);
  auto type_name = [&](const std::wstring& text) {
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(name, EM_SETMODIFY, TRUE, 0);
    ::SendMessageW(name, WM_KILLFOCUS, 0, 0);
  };
  type_name(W(template_path.c_str()));
  if (!::IsWindowEnabled(::GetDlgItem(main, 1006))) Fail("a typed template left Convert disabled");
  if (Text(::GetDlgItem(main, 1012)).empty()) Fail("a typed template shows no description");
  type_name(L"C:\\nie-ma\\szablonu.twz");
  if (::IsWindowEnabled(::GetDlgItem(main, 1006))) Fail("a missing template left Convert enabled");
  if (!Text(name).empty() || !Text(::GetDlgItem(main, 1012)).empty()) {
    Fail("a missing template left the name [%s] or the description [%s]", U(Text(name)).c_str(),
         U(Text(::GetDlgItem(main, 1012))).c_str());
  }

  return CloseMain(main, process);
}

// A common file dialog the window opened: the name typed into its file name
// box and confirmed. A folder typed so opens it, and the dialog stays.
HWND WaitForFileDialog(HWND main) {
  HWND found = nullptr;
  WaitFor([&] {
    found = nullptr;
    for (HWND window = ::GetWindow(::GetDesktopWindow(), GW_CHILD); window != nullptr;
         window = ::GetWindow(window, GW_HWNDNEXT)) {
      if (::IsWindowVisible(window) && ClassOf(window) == L"#32770" &&
          ::GetWindow(window, GW_OWNER) == main) {
        found = window;
      }
    }
    return found != nullptr;
  }, 20000);
  return found;
}

void TypeIntoFileDialog(HWND dialog, const std::wstring& names) {
  HWND box = ::GetDlgItem(dialog, 0x47c);  // the file name combo box (cmb13)
  if (box == nullptr) box = ::GetDlgItem(dialog, 0x480);  // edt1
  ::SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(names.c_str()));
  ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(dialog, IDOK)));
}

// Chooses in the next file dialog: first the folder, then the names.
bool Choose(HWND main, int button, const std::wstring& folder, const std::wstring& names) {
  Click(main, button);
  HWND dialog = WaitForFileDialog(main);
  if (dialog == nullptr) {
    Fail("button %d opened no file dialog", button);
    return false;
  }
  if (!folder.empty()) {
    TypeIntoFileDialog(dialog, folder);
    ::Sleep(500);
  }
  TypeIntoFileDialog(dialog, names);
  if (!WaitFor([&] { return !::IsWindow(dialog); }, 10000)) {
    Fail("button %d: the file dialog stayed open with [%s]", button, U(names).c_str());
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return false;
  }
  ::SendMessageW(main, WM_NULL, 0, 0);  // the command has ended
  return true;
}

std::vector<std::wstring> Entries(HWND main) {
  HWND list = ::GetDlgItem(main, 1008);
  std::vector<std::wstring> entries;
  const LRESULT count = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t text[1024] = {};
    ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.emplace_back(text);
  }
  return entries;
}

void CheckEntries(HWND main, const char* what, const std::vector<std::wstring>& expected) {
  const std::vector<std::wstring> entries = Entries(main);
  std::string got;
  for (const std::wstring& entry : entries) got += "[" + U(entry) + "]";
  std::string want;
  for (const std::wstring& entry : expected) want += "[" + U(entry) + "]";
  if (got != want) Fail("%s: entries %s, expected %s", what, got.c_str(), want.c_str());
}

LRESULT Selected(HWND main) {
  return ::SendMessageW(::GetDlgItem(main, 1008), LB_GETSELCOUNT, 0, 0);
}

int DialogsSession(const std::string& folder_utf8) {
  HWND main = WaitForMain();
  if (main == nullptr) {
    Fail("no main window");
    return 1;
  }
  HANDLE process = ProcessOf(main);
  const std::wstring folder = W(folder_utf8.c_str());
  if (Choose(main, 1005, folder, L"szablon.twz")) {
    if (Text(::GetDlgItem(main, 1011)) != L"szablon.twz") {
      Fail("Load template: name [%s]", U(Text(::GetDlgItem(main, 1011))).c_str());
    }
    if (!::IsWindowEnabled(::GetDlgItem(main, 1006))) Fail("Load template left Convert disabled");
  }
  const std::wstring index = folder + L"\\index.tda";
  const std::wstring about = folder + L"\\o-nas.tda";
  if (Choose(main, 1009, folder, L"\"o-nas.tda\" \"index.tda\"")) {
    CheckEntries(main, "two files added", {index, about});
  }
  if (Choose(main, 1009, folder, L"index.tda")) CheckEntries(main, "one added again", {index, about});
  Click(main, 1014);
  WaitFor([&] { return Selected(main) == 2; }, 5000);
  if (Selected(main) != 2) Fail("Select all: %ld selected", static_cast<long>(Selected(main)));
  Click(main, 1015);
  WaitFor([&] { return Selected(main) == 0; }, 5000);
  if (Selected(main) != 0) Fail("Invert selection: %ld selected", static_cast<long>(Selected(main)));
  ::SendMessageW(::GetDlgItem(main, 1008), LB_SETSEL, TRUE, 0);
  Click(main, 1010);
  WaitFor([&] { return Entries(main).size() == 1; }, 5000);
  CheckEntries(main, "Remove selected", {about});
  Choose(main, 1016, L"", folder + L"\\zapis.tls");
  Click(main, 1013);
  WaitFor([&] { return Entries(main).empty(); }, 5000);
  CheckEntries(main, "Clear list", {});
  if (Choose(main, 1009, L"", folder + L"\\zapis.tls")) {
    CheckEntries(main, "the saved list", {about});
    if (Text(main) != L"Kartownik stron WWW - zapis.tls") Fail("title [%s]", U(Text(main)).c_str());
  }
  return CloseMain(main, process);
}

// The main window once the files named on its command line are open (they
// are opened once the window shows): count entries in its list, checked.
HWND MainWithEntries(int count) {
  HWND main = WaitForMain();
  if (main == nullptr) {
    Fail("no main window");
    return nullptr;
  }
  HWND list = ::GetDlgItem(main, 1008);
  WaitFor([&] { return ::SendMessageW(list, LB_GETCOUNT, 0, 0) == count; }, 60000);
  const LRESULT entries = ::SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (entries != count) Fail("%ld entries, expected %d", static_cast<long>(entries), count);
  return main;
}

// Convert, with every message box of the run printed and closed, until the
// run has ended (the title back, the window answering, no box open).
int ConvertSession(const std::string& shots, int count) {
  HWND main = MainWithEntries(count);
  if (main == nullptr) return 1;
  HANDLE process = ProcessOf(main);
  HWND list = ::GetDlgItem(main, 1008);
  Shot(main, shots, "list");
  if (!::IsWindowEnabled(::GetDlgItem(main, 1006))) Fail("Convert disabled after the list");
  Click(main, 1006);
  const DWORD start = ::GetTickCount();
  DWORD quiet_since = 0;
  bool seen_run = false;
  while (::GetTickCount() - start < 120000) {
    ::Sleep(50);
    HWND box = nullptr;
    for (const wchar_t* caption : {L"Uwaga!", L"Sukces!"}) {
      if (box == nullptr) box = FindDialog(caption, main);
    }
    if (box != nullptr) {
      std::wstring text;
      for (HWND child = ::GetWindow(box, GW_CHILD); child != nullptr;
           child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ClassOf(child) == L"Static" && !Text(child).empty()) text = Text(child);
      }
      std::printf("%s: %s\n", U(Text(box)).c_str(), U(text).c_str());
      std::fflush(stdout);
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
      WaitFor([&] { return !::IsWindow(box); }, 10000);
      quiet_since = 0;
      continue;
    }
    const std::wstring title = Text(main, 200);
    if (title == L"\x01" L"busy" || title == L"...Trwa konwersja...") {
      seen_run = true;
      quiet_since = 0;
      continue;
    }
    if (::SendMessageW(list, LB_GETCOUNT, 0, 0) != 0 && !seen_run) continue;
    if (quiet_since == 0) quiet_since = ::GetTickCount();
    if (::GetTickCount() - quiet_since > 500) break;
  }
  if (::SendMessageW(list, LB_GETCOUNT, 0, 0) != 0) Fail("entries left after the conversion");
  if (Text(main).rfind(L"Kartownik stron WWW", 0) != 0) Fail("title after the run [%s]", U(Text(main)).c_str());
  return CloseMain(main, process);
}

int TimeConvert(int count) {
  HWND main = MainWithEntries(count);
  if (main == nullptr) return 1;
  HANDLE process = ProcessOf(main);
  HWND list = ::GetDlgItem(main, 1008);
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  // Sent, not posted: it returns when the click's command, the run, has ended.
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(::GetDlgItem(main, 1006), BM_CLICK, 0, 0, SMTO_NORMAL, 600000, &result);
  ::QueryPerformanceCounter(&end);
  std::printf("%.0f\n", 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                            static_cast<double>(frequency.QuadPart));
  if (::SendMessageW(list, LB_GETCOUNT, 0, 0) != 0) Fail("entries left after the conversion");
  return CloseMain(main, process);
}

int AutomationSession(const std::string& created, const std::string& release) {
  HWND main = WaitForMain(60000);
  if (main == nullptr) {
    Fail("no window of the automation start");
    return 1;
  }
  if (!WaitFor([&] { return ::GetFileAttributesA(created.c_str()) != INVALID_FILE_ATTRIBUTES; },
               60000)) {
    Fail("the client made no object");
    return 1;
  }
  HANDLE process = ProcessOf(main);
  ::PostMessageW(main, WM_CLOSE, 0, 0);
  if (!WaitFor([&] { return !::IsWindowVisible(main); }, 10000)) Fail("closing did not hide the window");
  if (Ended(process, 1500)) Fail("the program ended while a client held its object");
  if (!::IsWindow(main)) Fail("the window is gone while a client holds it");
  FILE* flag = std::fopen(release.c_str(), "w");
  if (flag != nullptr) std::fclose(flag);
  if (!Ended(process, 30000)) Fail("the program did not end after the client let go");
  return g_failures == 0 ? 0 : 1;
}

// This Wine's COM reads classes only from HKLM\Software\Classes; the
// program writes its entries per user, as on Windows. The per-user key
// becomes a link to the machine's.
int LinkClasses() {
  HKEY existing = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", REG_OPTION_OPEN_LINK, KEY_READ,
                      &existing) == ERROR_SUCCESS) {
    ::RegCloseKey(existing);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes");
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes");
  }
  HKEY link = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr,
                        REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS, nullptr,
                        &link, nullptr) != ERROR_SUCCESS) {
    Fail("cannot make the link HKCU\\Software\\Classes");
    return 1;
  }
  const wchar_t target[] = L"\\Registry\\Machine\\Software\\Classes";
  const LSTATUS status = ::RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                                          reinterpret_cast<const BYTE*>(target),
                                          sizeof(target) - sizeof(wchar_t));
  ::RegCloseKey(link);
  if (status != ERROR_SUCCESS) Fail("cannot set the link's target");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "link-classes" && argc == 2) return LinkClasses();
  if (command == "main" && argc == 4) return MainSession(argv[2], argv[3]);
  if (command == "convert" && argc == 4) return ConvertSession(argv[2], std::atoi(argv[3]));
  if (command == "time-convert" && argc == 3) return TimeConvert(std::atoi(argv[2]));
  if (command == "dialogs" && argc == 3) return DialogsSession(argv[2]);
  if (command == "automation" && argc == 4) return AutomationSession(argv[2], argv[3]);
  std::fputs("usage: window_probe link-classes | main SHOTS TEMPLATE | convert SHOTS COUNT |"
             " time-convert COUNT | dialogs FOLDER | automation CREATED RELEASE\n", stderr);
  return 2;
}

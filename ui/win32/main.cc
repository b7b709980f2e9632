// kartownik.exe: the window on Windows. "kartownik.exe FILE..." opens the
// window with those files: a list file is loaded, a "*.twz" becomes the
// template, other files are added as data files. Started by COM with the
// automation switch it serves one automation object; "/UnregServer" removes
// the automation class's registry entries and ends.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/file_io.h"
#include "res/resource.h"
#include "ui/win32/automation.h"
#include "ui/win32/kartownik_dlg.h"
#include "ui/win32/wide_text.h"

namespace kartownik {
namespace {

// The application's name, the caption of its own message boxes: that of the
// program file, as the framework names an application without one.
std::wstring ApplicationName() {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.resize(dot);
  return name;
}

std::wstring ProgramPath() {
  std::wstring path(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n);
  return path;
}

std::wstring LoadText(UINT id) {
  const wchar_t* text = nullptr;
  const int n = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
  return n > 0 ? std::wstring(text, static_cast<std::size_t>(n)) : std::wstring();
}

class CKartownikApp {
 public:
  explicit CKartownikApp(std::vector<std::wstring> arguments) : m_arguments(std::move(arguments)) {}

  /// Runs the program; the status it ends with.
  int InitInstance() {
    if (FAILED(::OleInitialize(nullptr))) {
      ::MessageBoxW(nullptr, LoadText(IDS_OLE_INIT_FAILED).c_str(), ApplicationName().c_str(),
                    MB_OK);
      return 1;
    }
    const int status = Run();
    ::OleUninitialize();
    return status;
  }

 private:
  int Run() {
    bool automated = false;
    bool unregister = false;
    bool switches = true;
    std::vector<std::string> files;
    // Switches are taken anywhere (COM may append its own after ours); "--"
    // ends them, so that a file whose name begins with "-" can be named.
    for (std::size_t i = 1; i < m_arguments.size(); ++i) {
      const std::wstring& argument = m_arguments[i];
      if (argument.empty()) continue;
      if (switches && argument == L"--") {
        switches = false;
      } else if (switches && IsAutomationSwitch(argument)) {
        automated = true;
      } else if (switches && IsUnregisterSwitch(argument)) {
        unregister = true;
      } else if (switches && (argument[0] == L'-' || argument[0] == L'/')) {
        // Another program's switch: passed over.
      } else {
        files.push_back(Utf8(argument));
      }
    }
    if (unregister) return UnregisterAutomationClass() ? 0 : 1;

    std::string epoch_error;
    if (!CheckSourceDateEpoch(epoch_error)) {
      ::MessageBoxW(nullptr, Wide(epoch_error).c_str(), ApplicationName().c_str(), MB_OK);
      return 64;
    }
    InstallSignalProtection();

    CKartownikDlg dialog(std::move(files));
    AutomationServer server(&dialog);
    if (automated) {
      server.Start();
    } else {
      RegisterAutomationClass(ProgramPath());
    }
    dialog.DoModal();
    return 0;
  }

  std::vector<std::wstring> m_arguments;
};

std::vector<std::wstring> WideArguments() {
  std::vector<std::wstring> out;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(wide[i]);
  ::LocalFree(wide);
  return out;
}

}  // namespace
}  // namespace kartownik

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  kartownik::CKartownikApp the_app(kartownik::WideArguments());
  return the_app.InitInstance();
}

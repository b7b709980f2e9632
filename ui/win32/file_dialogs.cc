#include "ui/win32/file_dialogs.h"

#include <commdlg.h>

#include "ui/win32/wide_text.h"

namespace kartownik {
namespace {

// Room for the folder and every chosen name of a multiple selection; the
// dialog fails (as if cancelled) when a choice does not fit.
constexpr DWORD kNamesLength = 1 << 16;

}  // namespace

std::wstring DialogFilter(const std::vector<const char*>& filters) {
  std::wstring out;
  for (const char* filter : filters) {
    const std::string text(filter);
    const std::size_t open = text.rfind(" (");
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    out += Wide(text.substr(0, open));
    out += L'\0';
    out += Wide(text.substr(open + 2, close - open - 2));
    out += L'\0';
  }
  out += L'\0';
  return out;
}

std::vector<std::string> ChooseFiles(HWND owner, FileDialogKind kind,
                                     const std::vector<const char*>& filters,
                                     const wchar_t* default_ext, const std::string& folder) {
  const std::wstring filter = DialogFilter(filters);
  const std::wstring initial = Wide(folder);
  std::wstring names(kNamesLength, L'\0');
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = kNamesLength;
  ofn.lpstrDefExt = default_ext;
  ofn.lpstrInitialDir = initial.empty() ? nullptr : initial.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  std::vector<std::string> chosen;
  if (kind == FileDialogKind::kSave) {
    ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (!::GetSaveFileNameW(&ofn)) return chosen;
  } else {
    ofn.Flags |= OFN_FILEMUSTEXIST;
    if (kind == FileDialogKind::kOpenMany) ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (!::GetOpenFileNameW(&ofn)) return chosen;
  }
  // One file: its full path. Several: the folder, then each name, each
  // ended by a NUL, the whole by one more.
  const wchar_t* first = names.c_str();
  const std::wstring head(first);
  const wchar_t* next = first + head.size() + 1;
  if (kind != FileDialogKind::kOpenMany || *next == L'\0') {
    chosen.push_back(Utf8(head));
    return chosen;
  }
  const bool ends_in_separator = !head.empty() && (head.back() == L'\\' || head.back() == L'/');
  while (*next != L'\0') {
    const std::wstring name(next);
    chosen.push_back(Utf8(ends_in_separator ? head + name : head + L'\\' + name));
    next += name.size() + 1;
  }
  return chosen;
}

}  // namespace kartownik

// The common file dialogs of the Windows window.
#ifndef KARTOWNIK_UI_WIN32_FILE_DIALOGS_H_
#define KARTOWNIK_UI_WIN32_FILE_DIALOGS_H_

#include <windows.h>

#include <string>
#include <vector>

namespace kartownik {

enum class FileDialogKind { kOpenOne, kOpenMany, kSave };

/// Asks for files: filters are "Name (*.ext)" texts (res/ui_texts.h), the
/// first offered first; default_ext is added to a typed name without one;
/// the dialog opens in folder (UTF-8), or when it is empty in the current
/// folder. Returns the chosen files' full paths in UTF-8, or none when the
/// user cancelled. A save dialog asks before an existing file is replaced.
std::vector<std::string> ChooseFiles(HWND owner, FileDialogKind kind,
                                     const std::vector<const char*>& filters,
                                     const wchar_t* default_ext, const std::string& folder);

/// The filter of the file dialogs for "Name (*.ext)" texts: the name, then
/// the pattern, each ended by a NUL, the whole ended by one more.
std::wstring DialogFilter(const std::vector<const char*>& filters);

}  // namespace kartownik

#endif  // KARTOWNIK_UI_WIN32_FILE_DIALOGS_H_

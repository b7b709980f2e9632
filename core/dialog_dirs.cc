// The folders a window's file dialogs open in. With KATALOGI=PAMIETAJ each
// dialog (Dodaj pliki, Wczytaj szablon, Zapisz liste) opens in the folder it
// was last used in, across starts: the folders are stored with the settings.
// With ZAPOMNIJ the dialogs open in the current folder, which a choice makes
// the chosen file's folder.
#include <filesystem>
#include <system_error>

#include "core/window_state.h"
#include "files/list_paths.h"
#include "files/settings_file.h"

namespace kartownik {
namespace {

std::string DialogDirs::*MemberOf(WindowState::Dialog which) {
  switch (which) {
    case WindowState::Dialog::kAddFiles: return &DialogDirs::add_files;
    case WindowState::Dialog::kLoadTemplate: return &DialogDirs::load_template;
    case WindowState::Dialog::kSaveList: return &DialogDirs::save_list;
  }
  return &DialogDirs::add_files;
}

}  // namespace

std::string WindowState::DialogFolder(Dialog which) const {
  if (m_bRememberDirs != 1) return {};
  const std::string& folder = m_dirs.*MemberOf(which);
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec) ? folder : std::string();
}

void WindowState::RememberDialogFolder(Dialog which, const std::string& chosen) {
  if (m_bRememberDirs != 1 || chosen.empty()) return;
  const std::string folder = FolderOf(FullPath(chosen));
  std::string& kept = m_dirs.*MemberOf(which);
  if (kept == folder) return;
  kept = folder;
  // Only that folder changes: whatever else the file holds now stays.
  const Settings start{m_nMaxPageSize, m_bDataFilesFirst, m_nDateMode, m_bRememberDirs, m_bClearAfter};
  (void)UpdateSettingsFile(m_strSettingsFile, start, [&](Settings&, DriveMap&, DialogDirs& dirs) {
    dirs.*MemberOf(which) = folder;
  });
}

}  // namespace kartownik

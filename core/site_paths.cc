// Where the paths of a site's lists lead: the folder relative paths are taken
// from, and the hint a message gives for a drive with no folder.
#include "core/texts.h"
#include "core/window_state.h"
#include "files/list_paths.h"

namespace kartownik {

std::string WindowState::ListFolder() const {
  return m_strListFile.empty() ? FullPath(".") : FolderOf(m_strListFile);
}

std::string PathMessage(const char* opening, const std::string& path, const char* ending) {
  std::string message = opening + path;
  if (const char drive = DriveLetterOf(path); drive != 0 && !DriveLettersAreNative()) {
    const std::string letter(1, drive);
    message += texts::kDriveNotMapped1 + letter + texts::kDriveNotMapped2 + letter +
               texts::kDriveNotMapped3;
  }
  return message + ending;
}

}  // namespace kartownik

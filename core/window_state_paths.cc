// Where the paths of a site's lists lead: the folder relative paths are taken
// from, the drives a list names without a folder, and the hint a message
// gives for such a drive.
#include <algorithm>

#include "core/texts.h"
#include "core/window_state.h"
#include "files/list_file.h"
#include "files/list_paths.h"
#include "files/settings_file.h"

namespace kartownik {

std::string WindowState::ListFolder() const {
  return m_strListFile.empty() ? FullPath(".") : FolderOf(m_strListFile);
}

std::string PathMessage(const char* opening, const std::string& path, const char* ending,
                        bool in_window) {
  std::string message = opening + path;
  if (const char drive = DriveLetterOf(path); drive != 0 && !DriveLettersAreNative()) {
    const std::string letter(1, drive);
    message += in_window ? texts::kDriveNotMapped1 + letter + texts::kDriveNotMappedWindow
                         : texts::kDriveNotMapped1 + letter + texts::kDriveNotMapped2 + letter +
                               texts::kDriveNotMapped3;
  }
  return message + ending;
}

std::vector<char> WindowState::UnmappedDrives(const std::string& list_path) const {
  std::vector<char> drives;
  if (DriveLettersAreNative()) return drives;
  const std::string path = FullPath(list_path);
  const std::string folder = FolderOf(path);
  auto note = [&](std::string_view written) {
    const char drive = ResolveListPath(written, folder, m_drives).unmapped_drive;
    if (drive != 0 && std::find(drives.begin(), drives.end(), drive) == drives.end()) {
      drives.push_back(drive);
    }
  };
  // The list's lines are looked at as they are read, never held together
  // as strings: only a list of lists keeps its entries, the member lists.
  ListText text;
  if (!OpenListFile(path, text)) return drives;
  bool list_of_lists = false;
  std::vector<std::string> members;
  ParseListFileLines(
      text.stream,
      [&](ListHeaderLine&& line) {
        if (line.kind == ListHeaderLine::Kind::kTemplate) note(line.text);
        if (line.kind == ListHeaderLine::Kind::kListOfLists) list_of_lists = true;
      },
      [&](std::string& entry) {
        note(entry);
        if (list_of_lists) members.push_back(entry);
      },
      text.cp1250);
  text = ListText();
  if (!list_of_lists) return drives;
  // The lists' own paths are taken, as the run takes them, from the folder
  // of the list of lists; a list on a drive not yet mapped is read later.
  for (const std::string& entry : members) {
    const ListPath member_path = ResolveListPath(entry, folder, m_drives);
    ListText member;
    if (member_path.unmapped_drive != 0 || !OpenListFile(member_path.path, member)) continue;
    const MemberList member_list = ParseMemberList(member.stream, member.cp1250);
    note(member_list.template_path);
    ReadMemberDataLines(
        member.stream, member_list, [&](std::string& line) { note(line); }, member.cp1250);
  }
  return drives;
}

bool WindowState::MapDrive(char drive, const std::string& folder) {
  m_drives[drive] = folder;
  Settings start{m_nMaxPageSize, m_bDataFilesFirst, m_nDateMode, m_bRememberDirs, m_bClearAfter};
  return UpdateSettingsFile(m_strSettingsFile, start,
                            [&](Settings&, DriveMap& drives, DialogDirs&) { drives[drive] = folder; });
}

}  // namespace kartownik

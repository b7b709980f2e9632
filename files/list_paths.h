// Paths as list files name them.
//
// A list file is a Windows text format: its paths are Windows-1250 text, may
// use backslashes, and name drives ("C:\strony\index.tda"). The program holds
// every path as the file system names it (UTF-8) and full, so that what an
// entry means never depends on the current folder:
//   - a relative path is taken from the folder of the list file the user
//     loaded (the folder a file dialog made current when the list was opened);
//   - where the system has no drive letters, a backslash is a folder
//     separator and a drive letter stands for the folder the drive map gives
//     it; a path on an unmapped drive is kept as written, and opening it fails.
#ifndef KARTOWNIK_FILES_LIST_PATHS_H_
#define KARTOWNIK_FILES_LIST_PATHS_H_

#include <map>
#include <string>
#include <string_view>

namespace kartownik {

/// Drive letters (upper case) and the full folders that stand for them.
using DriveMap = std::map<char, std::string>;

/// True where drive letters are the system's own (Windows): no map is used
/// and backslashes are the system's separators anyway.
bool DriveLettersAreNative();

/// The drive of a path written "X:..." as an upper-case letter, else 0.
char DriveLetterOf(std::string_view path);

/// A path lexically normalised: "." and empty components dropped, ".." taking
/// away the component before it (at the root it is dropped); no trailing
/// separator.
std::string NormalPath(std::string_view path);

/// True when path is full (begins at a root).
bool IsFullPath(std::string_view path);

/// path made full against folder (itself full) and normalised; an empty path
/// stays empty.
std::string JoinPath(const std::string& folder, std::string_view path);
/// The same into out, whose room is kept (path does not lie in out).
void JoinPathInto(const std::string& folder, std::string_view path, std::string& out);

/// path made full against the current folder; an empty path stays empty.
std::string FullPath(std::string_view path);

/// The folder of a full path (the path without its last component).
std::string FolderOf(std::string_view path);

/// A path as a list file names it, resolved.
struct ListPath {
  std::string path;         ///< full, or as written when its drive is unmapped
  char unmapped_drive = 0;  ///< the drive letter that has no folder, else 0
};

/// Resolves a path written in a list file against folder (full). An empty
/// path stays empty.
ListPath ResolveListPath(std::string_view written, const std::string& folder,
                         const DriveMap& drives);
/// The same into out, whose path keeps its room for the usual entry: one
/// list's entries one after another (written does not lie in out).
void ResolveListPathInto(std::string_view written, const std::string& folder, const DriveMap& drives,
                         ListPath& out);

/// A held path as a list file stores it: on a drive's form ("C:\...") when
/// it lies in the folder of a mapped drive (the longest such folder), so the
/// list opens where the drive is real; otherwise unchanged.
std::string ListPathForFile(const std::string& path, const DriveMap& drives);

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_LIST_PATHS_H_

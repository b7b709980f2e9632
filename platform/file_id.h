// Which file a path names, so that two spellings of one file (a "./" prefix,
// "..", a symbolic link, another case on Windows) can be told to be the same.
#ifndef KARTOWNIK_PLATFORM_FILE_ID_H_
#define KARTOWNIK_PLATFORM_FILE_ID_H_

#include <cstdint>
#include <string>

namespace kartownik {

/// A file's identity on its file system: the device (volume) and the file's
/// number there.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  bool operator==(const FileId&) const = default;
};

/// The identity of the file path names, following symbolic links; false when
/// it does not exist or cannot be examined. Two names of one file (hard links
/// too) give the same identity. size, when given, gets the file's size.
bool IdentifyFile(const std::string& path, FileId& id, std::uint64_t* size = nullptr);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_ID_H_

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

/// Identifies files one after another, as IdentifyFile does, with the folder
/// of the last one kept open: a file in that folder is then looked up from
/// it by its own name, not along its whole path. For one thread at a time.
class FileIdentifier {
 public:
  FileIdentifier() = default;
  FileIdentifier(const FileIdentifier&) = delete;
  FileIdentifier& operator=(const FileIdentifier&) = delete;
  ~FileIdentifier();

  bool Identify(const std::string& path, FileId& id, std::uint64_t* size = nullptr);

 private:
  std::string folder_;  // the folder held open, as the paths spell it
  int folder_fd_ = -1;
};

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_ID_H_

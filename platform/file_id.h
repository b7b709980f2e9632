// Which file a path names, so that two spellings of one file (a "./" prefix,
// "..", a symbolic link, another case on Windows) can be told to be the same.
#ifndef KARTOWNIK_PLATFORM_FILE_ID_H_
#define KARTOWNIK_PLATFORM_FILE_ID_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

/// Whether the system takes names that differ only in the case of their
/// letters for one file, as Windows does.
#ifdef _WIN32
inline constexpr bool kNamesIgnoreCase = true;
#else
inline constexpr bool kNamesIgnoreCase = false;
#endif

/// A UTF-8 path as the system compares names, so that two spellings of one
/// name give one key: on Windows with every letter in upper case (Polish ones
/// too, as NTFS compares them); elsewhere the path as it stands.
std::string NameKey(std::string_view path);

/// The regular files of one folder with their identities, as one reading of
/// the folder names them, where the file system gives a listed name the file
/// number that looking the name up gives (ext4, xfs, a memory file system);
/// empty elsewhere. A name not listed as a regular file (missing, a link, a
/// folder) is for IdentifyFile to look up.
class FolderEntries {
 public:
  /// Notes the regular file name, numbered file; Finish once all are noted.
  void Add(std::string_view name, std::uint64_t file) { noted_.push_back({Key(name), file}); }
  /// The folder's device, for every file noted.
  void Finish(std::uint64_t device);
  /// The identity of the file name (without its folder), when listed.
  bool Find(std::string_view name, FileId& id) const;
  bool Empty() const { return keys_.empty(); }

 private:
  static std::uint64_t Key(std::string_view name);
  // A run holds the listings of every folder of its pages at once: 12 bytes
  // a file where the file numbers of the folder share their upper half (as
  // they mostly do), 16 where they do not.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> noted_;  // until Finish
  std::vector<std::uint64_t> keys_;  // sorted; a key that two names share is left out
  std::vector<std::uint32_t> low_;   // the lower half of each key's file number, or
  std::vector<std::uint64_t> wide_;  // each key's whole file number
  std::uint64_t high_ = 0;           // the upper half every file number shares, with low_
  std::uint64_t device_ = 0;
};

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
  /// Identify, with the file's modification time as FileModTime gives it
  /// (nanoseconds), from one look at the file where the system allows.
  /// False when the file does not exist; id is then zero. An existing file
  /// that cannot be identified (Windows) has a zero id and true.
  bool Look(const std::string& path, FileId& id, long long& mod_time);

 private:
  std::string folder_;  // the folder held open, as the paths spell it
  int folder_fd_ = -1;
};

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_ID_H_

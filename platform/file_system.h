// The file system as the page store and the atomic files see it: one call of
// the system for each method, so that a fake (tests/fake_file_system.h) can
// stand in for it and fail any call. The policy (which file replaces which,
// what is removed, when a sync stands for others) is the callers'.
// posix/file_system.cc and win32/file_system.cc make the calls.
#ifndef KARTOWNIK_PLATFORM_FILE_SYSTEM_H_
#define KARTOWNIK_PLATFORM_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_id.h"

namespace kartownik {

/// What looking at a name says (not following a symbolic link).
struct FileFacts {
  enum class Kind { kMissing, kRegular, kLink, kFolder, kOther };
  Kind kind = Kind::kMissing;
  unsigned mode = 0;  ///< permission bits with set-user-ID, set-group-ID and sticky
  unsigned long owner = 0;
  unsigned long group = 0;
  std::uint64_t links = 0;
  std::uint64_t size = 0;
  FileId id;
  /// The file may not be written whatever its permissions (immutable,
  /// append only), where the system says.
  bool locked = false;
};

/// What a folder and its file system say about replacing files there.
struct FolderTraits {
  /// A memory file system: nothing there is put on a device.
  bool memory = false;
  /// A new file there is owned by this process's user and group (the
  /// folder's group is the process's own, so that neither set-group-id nor a
  /// mount option gives it another).
  bool ours = false;
  /// One of the local file systems on which files are exchanged and spares
  /// kept (ext4, XFS, btrfs, a memory file system); elsewhere (network,
  /// user-space, unknown) a plain rename.
  bool local = false;
  /// A folder's reading gives each name the number that looking it up gives.
  bool listed_numbers = false;
};

/// What Exchange did.
enum class Exchange {
  kDone,     ///< to is the new file, from names the old one
  kRefused,  ///< nothing changed; the file system (or to, gone meanwhile) does not allow it
  kFailed,   ///< nothing changed; a rename would fail as well
};

/// One entry of a folder's reading.
struct FolderEntry {
  std::string_view name;
  bool regular = false;  ///< a regular file, as the listing says
  std::uint64_t file = 0;  ///< its number, as the listing says
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Looking at files and folders.
  /// Looks at path (lstat); false when it cannot be examined (facts.kind is
  /// then kMissing where nothing is there).
  virtual bool LookAt(const std::string& path, FileFacts& facts) = 0;
  /// Whether this process may open the regular file path, facts, for writing.
  virtual bool MayWrite(const std::string& path, const FileFacts& facts) = 0;
  /// Whether dir ("" the current one) is a folder that takes new files.
  virtual bool FolderTakesFiles(const std::string& dir) = 0;
  /// Identifies the folder dir's file system.
  virtual FolderTraits ExamineFolder(const std::string& dir) = 0;
  /// Reads the folder dir, each entry to each; false when it cannot be
  /// opened. device gets the folder's device.
  virtual bool ListFolder(const std::string& dir, std::uint64_t& device,
                          const std::function<void(const FolderEntry&)>& each) = 0;
  /// Whether the process pid may still run (one we cannot see counts as running).
  virtual bool ProcessMayRun(unsigned long pid) = 0;
  /// This process's id.
  virtual unsigned long ProcessId() = 0;
  /// The user and group that new files of this process belong to.
  virtual unsigned long User() = 0;
  virtual unsigned long Group() = 0;

  // Opening and writing files. A descriptor is -1 on failure.
  /// Creates the new file path for writing with mode (less the umask).
  virtual int CreateFile(const std::string& path, unsigned mode) = 0;
  /// Opens path for writing over it, not through a link, not waiting.
  virtual int OpenForWriting(const std::string& path) = 0;
  /// Opens path only to hold the file (not for reading), not through a link.
  virtual int Hold(const std::string& path) = 0;
  /// Looks at the open file fd (fstat).
  virtual bool LookAt(int fd, FileFacts& facts) = 0;
  virtual bool Write(int fd, const char* data, std::size_t size) = 0;
  /// Cuts fd to size bytes.
  virtual bool Cut(int fd, std::uint64_t size) = 0;
  /// Sets the permission bits of fd.
  virtual bool SetMode(int fd, unsigned mode) = 0;
  virtual bool Close(int fd) = 0;
  /// A second descriptor of the open file fd.
  virtual int Duplicate(int fd) = 0;

  // Putting data on the device.
  /// Puts the data of fd on the device; true where the file system cannot.
  virtual bool Sync(int fd) = 0;
  /// Starts writing the data of fd out, without waiting.
  virtual void StartWriteback(int fd) = 0;
  /// Puts all data of the file system of dir on the device; false when it
  /// fails or the system cannot.
  virtual bool SyncFileSystem(const std::string& dir) = 0;
  /// Whether one SyncFileSystem can stand for the syncs of many files.
  virtual bool SyncsFileSystems() = 0;
  /// Puts the entries of the folder dir on the device: 1 done, 0 failed, -1
  /// not possible (it cannot be opened for reading, the file system cannot).
  virtual int SyncFolder(const std::string& dir) = 0;

  // Names.
  /// Renames from over to.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  /// Swaps the files from and to in one step.
  virtual Exchange ExchangeFiles(const std::string& from, const std::string& to) = 0;
  /// Removes the name path, quietly.
  virtual void Remove(const std::string& path) = 0;
  /// Removes the regular file path (not followed) while nobody else has it
  /// open (a lease, a lock, an open without sharing tells), it still is the
  /// file facts looked at and, on Windows, is the user's own; false when
  /// it was not removed.
  virtual bool RemoveIfUnused(const std::string& path, const FileFacts& facts) = 0;

  // Marks of use.
  /// A write lease of fd, granted only while nobody else has the file open:
  /// 1 granted, 0 the file is open elsewhere, -1 the file system grants none.
  virtual int TakeLease(int fd) = 0;
  virtual void ReleaseLease(int fd) = 0;
  /// An exclusive lock of fd, not waiting: 1 locked, 0 another holds one,
  /// -1 the file system locks nothing.
  virtual int Lock(int fd) = 0;

  // Metadata.
  /// Whether the file path (not followed), or fd where path is empty, has
  /// extended attributes (an ACL, a label); true when they cannot be read.
  /// On Windows always (every file has a security descriptor).
  virtual bool HasAttributes(const std::string& path, int fd) = 0;
  /// Gives the new file fd what the file path (facts) has: its extended
  /// attributes (and no others), owner and group where the process may,
  /// its mode (set-user-ID and set-group-ID only with the owner and group
  /// kept); on Windows what of its security and attributes is its own (see
  /// own_security.h). False when any of it could not be given.
  virtual bool CopyMetadata(const std::string& path, const FileFacts& facts, int fd) = 0;
  /// Gives a new file fd the mode of an existing page where the umask took
  /// some of it.
  virtual void KeepMode(int fd, unsigned mode) = 0;

  // A folder held open, and the calls above for a file in it: each names
  // the file by its whole path, whose folder part is the folder held, and
  // the system then looks up only the file's own name in it, not every
  // folder of the path again. With folder -1 (and on a system that holds no
  // folders) they are the calls above.
  /// Holds the folder dir ("" the current one); -1 when it is not held.
  virtual int HoldFolder(const std::string& dir) {
    (void)dir;
    return -1;
  }
  virtual void ReleaseFolder(int folder) { (void)folder; }
  virtual bool LookAtIn(int folder, const std::string& path, FileFacts& facts) {
    (void)folder;
    return LookAt(path, facts);
  }
  virtual bool HasAttributesIn(int folder, const std::string& path) {
    (void)folder;
    return HasAttributes(path, -1);
  }
  virtual int CreateFileIn(int folder, const std::string& path, unsigned mode) {
    (void)folder;
    return CreateFile(path, mode);
  }
  virtual int OpenForWritingIn(int folder, const std::string& path) {
    (void)folder;
    return OpenForWriting(path);
  }
  virtual Exchange ExchangeFilesIn(int folder, const std::string& from, const std::string& to) {
    (void)folder;
    return ExchangeFiles(from, to);
  }
  virtual bool RenameIn(int folder, const std::string& from, const std::string& to) {
    (void)folder;
    return Rename(from, to);
  }
};

/// The system's own file system.
FileSystem& SystemFileSystem();

/// This process's id, as temporary names hold it.
unsigned long ProcessId();

/// The folder part of path, with its trailing separator; "" for a bare name.
std::string FolderPartOf(const std::string& path);

/// The temporary name of a replacement of base (a file name without folder):
/// "." base "." pid "-" serial ".tmp", with base shortened so that the name
/// is no longer than a file name may be wherever base fits.
std::string TempFileName(const std::string& base, unsigned long pid, unsigned serial);
/// Whether name is a temporary name as TempFileName makes them; pid is then
/// the process that made it.
bool ParseTempFileName(const std::string& name, unsigned long& pid);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_SYSTEM_H_

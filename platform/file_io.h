// Files as the program replaces and examines them: atomic replacement of a
// page, list or settings file, and the few questions the runs ask of the file
// system. The calls that differ between systems are in posix/ and win32/.
#ifndef KARTOWNIK_PLATFORM_FILE_IO_H_
#define KARTOWNIK_PLATFORM_FILE_IO_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/file_id.h"

namespace kartownik {

/// Reads a whole file's raw bytes; false when it cannot be opened or read, or
/// is not a regular file. A file larger than most bytes is not read either:
/// false, with larger (when given) set.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::uint64_t most = UINT64_MAX,
                   bool* larger = nullptr);

/// A file replaced atomically: the text goes to a temporary file in the same
/// folder, and only Commit() renames it over the target. Until then, and after
/// any failure, the old file stays as it was and no temporary file is left.
///
/// Durable unless asked otherwise: the temporary file's data is on the
/// device before the rename, so that after a power cut the target is the old
/// file or the new one, whole; Commit() notes the folder, whose new entry
/// SyncChangedFolders() puts on the device. Close() starts writing the data
/// out; Commit() waits until it is on the device, for many files closed
/// meanwhile at once where the system can (one sync of the file system
/// instead of one per file).
///
/// Not synced, any existing target on a disk is swapped with the temporary
/// file in one step where the system can, and the old file, now under the
/// temporary name, is removed afterwards: some file systems (ext4) force a
/// file's data out when it is renamed over another, which a scratch build
/// need not wait for. Readers and a killed process still see the old file or
/// the new one; an interrupt removes the temporary name with the old file.
///
/// A replaced file that has no other name is held open from Open(), so that
/// at Commit() only its name goes. The file itself is freed (its data, on
/// some file systems a transaction or a discard of the device), and the
/// temporary name of a swap removed, on other threads, not on the one that
/// commits pages in order; FinishReleasingOldFiles waits for them.
///
/// Files replaced one after another (a run's pages; see Open) are swapped
/// with their new files wherever the folder's new files are ours alone, and
/// the old file is not removed but kept, under its temporary name, as a
/// spare: a later file of the same folder is written over it (and cut to its
/// length) instead of into a file created for it. A page then costs one step
/// on its folder (the swap) instead of two or three (create, rename; or
/// create, swap, remove), and no file is created or freed. A spare is taken
/// only while no other process has it open, so a reader that opened the old
/// file before the swap still reads the old file whole; when synced, only
/// once a sync of its folder or file system has put its swap on the device,
/// so that a power cut cannot leave a page's name on an old file half written
/// over. On a memory file system nothing is synced. FinishReleasingOldFiles
/// removes the spares left.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  AtomicFile(AtomicFile&& other) noexcept { *this = std::move(other); }
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  ~AtomicFile() { Discard(); }

  /// Prepares to replace path: fails, as opening it for writing would, when
  /// the target cannot be written (a folder stands there, no permission, the
  /// folder is missing) or the temporary file cannot be created. The first
  /// time this process writes into a folder, the temporary files that a dead
  /// process of ours left there are removed. sync false: nothing is synced
  /// (a scratch build). spares: one of many files replaced one after
  /// another (a run's pages), which may be written over spares and leave
  /// their old files as spares (see above).
  bool Open(const std::string& path, bool sync = true, bool spares = false);
  /// Writes text as a text stream (LF becomes CR LF). False on failure.
  bool WriteText(std::string_view text);
  /// Closes the temporary file, checked; it stays until Commit or Discard.
  /// False when a write or the close failed (the temporary file is removed).
  bool Close();
  /// Closes (when still open), puts the data on the device and renames over
  /// the target. False on any failure, in which case the temporary file is
  /// removed and the target is untouched.
  bool Commit();
  /// Removes the temporary file, if any.
  void Discard();

  const std::string& TempPath() const { return temp_path_; }

 private:
  /// Puts the closed temporary file's data on the device.
  bool MakeDurable();
  /// Forgets the file as one waiting for MakeDurable.
  void StopWaitingForSync();
  /// Closes the descriptor that kept the closed temporary file locked;
  /// false when the close reports a failure.
  bool LetGoOfLock();

  int fd_ = -1;
  int old_fd_ = -1;  ///< the file being replaced, when its last name goes at Commit
  int held_ = -1;    ///< the closed temporary file, kept open to keep it locked
  std::uint64_t old_size_ = 0;
  bool failed_ = false;
  bool sync_ = true;
  bool exchange_ = false;              ///< Commit exchanges with the target
  bool keep_spare_ = false;            ///< and keeps the old file as a spare
  std::uint64_t written_ = 0;          ///< bytes written to the temporary file
  std::uint64_t spare_size_ = 0;       ///< of the spare written over, 0 for a new file
  bool waiting_ = false;               ///< closed, synced by MakeDurable
  unsigned long long device_ = 0;      ///< of the temporary file, while waiting
  unsigned long long close_order_ = 0;  ///< when it was closed, while waiting
  std::string path_;
  std::string temp_path_;
};

/// True when path could be opened for writing as a new or replaced regular
/// file (it is not a folder, its folder exists, permissions allow); nothing
/// is created or changed.
bool ProbeWritable(const std::string& path);

/// The modification time of path in nanoseconds since the epoch; false when
/// it does not exist or cannot be examined.
bool FileModTime(const std::string& path, long long& nanoseconds);

/// Puts on the device the entries of every folder in which a synced
/// AtomicFile was committed since the last call. False when one of them
/// failed (all are still tried); failed, when given, is then the first of
/// them ("." for the current folder).
bool SyncChangedFolders(std::string* failed = nullptr);

/// Does now, for the folder of path, what the first AtomicFile::Open of a
/// file there does: the temporary files a dead process of ours left there
/// are removed, and the folder is looked at. For the threads that look at a
/// run's files before its pages, so that the first page of each folder does
/// not keep the pages after it waiting. listing, when given, gets the
/// folder's regular files (see FolderEntries) from that reading of the
/// folder; empty for a folder read so before in this process's life.
void PrepareFolderFor(const std::string& path, FolderEntries* listing = nullptr);

/// Makes spares (see AtomicFile) ahead of the pages in the folder of path,
/// where the folder keeps spares, until wanted were made there in this run:
/// for the existing pages of a folder that a run replaces, so that its
/// first pages need not create files while other threads swap pages in the
/// same folder. Those left unused are removed with the other spares. A
/// spare that cannot be made is simply not made.
void PrepareSpares(const std::string& path, std::size_t wanted);

/// Bytes of memory this process may still take: what the system has
/// available, or less where the address space is limited; UINT64_MAX when
/// unknown.
std::uint64_t MemoryAvailable();

/// How many files this process may have open at once (its limit; a large
/// number where there is none).
std::size_t OpenFilesAllowed();

/// Whether a page replaced since the last call could not keep its own owner,
/// group, permissions, ACL or extended attributes (its new file then has
/// what a new file of its folder gets, without set-user-ID or set-group-ID
/// where the owner or the group changed); first, when given, gets the
/// first such page.
bool MetadataNotKept(std::string* first = nullptr);

/// Gives back the buffer AtomicFile::WriteText keeps for the calling thread;
/// for a thread that wrote files, before it ends.
void ReleaseWriteBuffer();

/// Removes the spares left and waits until the files that commits replaced
/// are freed (they are freed on another thread as they come); for the end of
/// a run. What was learnt of each folder (its file system, its group) is
/// asked again by the next run.
void FinishReleasingOldFiles();

/// From now on a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
/// SIGQUIT, SIGUSR1 and the like; on Windows Ctrl-C, Ctrl-Break, closing the
/// console) first removes the temporary files of
/// replacements still under way, then ends the process as the signal would;
/// SIGPIPE and SIGXFSZ are ignored, so that a write they would interrupt
/// fails as an ordinary write does. A SIGIO that the kernel sends (a lease of
/// the spares' being broken) ends nothing. Call it before any thread starts.
/// False where the system does not support it.
bool InstallSignalProtection();

/// The next Ctrl-C (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C and
/// Ctrl-Break) calls handler, on a thread of its own, instead of ending the
/// process: for loops that end cleanly when asked. The one after it ends the
/// process as InstallSignalProtection says. Needs InstallSignalProtection.
void CatchNextInterrupt(std::function<void()> handler);

/// Writes a whole text file atomically and durably (LF as CR LF), its
/// folder's entry included. False on any failure; the old file then stays as
/// it was.
bool WriteTextFileAtomic(const std::string& path, std::string_view text);

/// Holds an exclusive lock on the folder of a file while it lives, so that
/// processes that read, change and rewrite that file take turns. Where
/// folders cannot be locked it holds nothing.
class FolderLock {
 public:
  explicit FolderLock(const std::string& file_path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_IO_H_

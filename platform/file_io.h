// Files as the program reads and replaces them outside a run's pages (list,
// settings and times files; see files/page_store.h for the pages), and the
// few questions the runs ask of the file system. The calls that differ
// between systems are in posix/ and win32/.
#ifndef KARTOWNIK_PLATFORM_FILE_IO_H_
#define KARTOWNIK_PLATFORM_FILE_IO_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_id.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"

namespace kartownik {

/// Reads a whole file's raw bytes; false when it cannot be opened or read, or
/// is not a regular file. A file larger than most bytes is not read either:
/// false, with larger (when given) set.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::uint64_t most = UINT64_MAX,
                   bool* larger = nullptr);

/// True when path could be opened for writing as a new or replaced regular
/// file (it is not a folder, its folder exists, permissions allow); nothing
/// is created or changed. A symbolic link counts as no file: it would be
/// replaced.
bool ProbeWritable(const std::string& path);

/// The modification time of path in nanoseconds since the epoch; false when
/// it does not exist or cannot be examined.
bool FileModTime(const std::string& path, long long& nanoseconds);

/// Bytes of memory this process may still take: what the system has
/// available, or less where the address space is limited; UINT64_MAX when
/// unknown.
std::uint64_t MemoryAvailable();

/// How many files this process may have open at once (its limit; a large
/// number where there is none).
std::size_t OpenFilesAllowed();

/// Writes text to fd as a text stream (LF becomes CR LF), in pieces through
/// a buffer the calling thread keeps; written grows by the bytes written.
/// False on failure.
bool WriteTextTo(FileSystem& files, int fd, std::string_view text, std::uint64_t& written);
/// Gives back the buffer WriteTextTo keeps for the calling thread; for a
/// thread that wrote files, before it ends.
void ReleaseWriteBuffer();

/// Creates a temporary file for base (a file name) in the folder dir, for
/// writing, with mode (less the umask), noted for the interrupt handler
/// (see RegisterTemp); its descriptor, with name its path, or -1 (name then
/// empty). A name that is taken (left by an ended process whose id came
/// round again) gives way to the next. With lock the file is also locked
/// (for file systems that grant no leases; see RemoveStaleTemps). folder,
/// when not -1, is dir held (FileSystem::HoldFolder).
int CreateTempFile(FileSystem& files, const std::string& dir, const std::string& base, unsigned mode,
                   bool lock, std::string& name, int folder = -1);

/// Removes from dir ("" is the current one) the temporary files that a
/// process of ours that no longer exists left there (see TempFileName): of
/// our name pattern, regular files of this process's user, whose process is
/// not one this process sees alive, and that nobody has open (every
/// temporary file is held open, and locked where leases are not granted,
/// while the process that made it may still rename or remove it; a process
/// of another PID namespace, whose number says nothing here, is known by
/// that). listing, when given, gets the folder's regular files from the
/// same reading of it (finished; empty where the file system's listing may
/// not give the files' own numbers).
void RemoveStaleTemps(FileSystem& files, const std::string& dir, FolderEntries* listing = nullptr);
inline void RemoveStaleTemps(const std::string& dir, FolderEntries* listing = nullptr) {
  RemoveStaleTemps(SystemFileSystem(), dir, listing);
}

/// Writes a whole text file atomically and durably (LF as CR LF), its
/// folder's entry included: a temporary file beside it, synced, renamed
/// over it. The file keeps its own mode (and, where the process may, owner,
/// group and extended attributes). False on any failure; the old file then
/// stays as it was and no temporary file is left.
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

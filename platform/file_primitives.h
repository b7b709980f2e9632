// The few file calls that differ between systems, under the shared code of
// file_io.cc and text_stream.cc; each system's file_io.cc provides them.
#ifndef KARTOWNIK_PLATFORM_FILE_PRIMITIVES_H_
#define KARTOWNIK_PLATFORM_FILE_PRIMITIVES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_id.h"

namespace kartownik {

/// Writes all of data to fd; false on any failure.
bool WriteAllTo(int fd, const char* data, std::size_t size);
/// Puts the data of fd on the device (with what is needed to read it back);
/// false when the device reports a failure.
bool SyncFile(int fd);
/// Starts writing the data of fd out, without waiting for it.
void StartWriteback(int fd);
/// The device of fd, for SyncFileSystem; false where the system cannot batch
/// syncs: a file is then synced (SyncFile) before it is closed.
bool DeviceOf(int fd, unsigned long long& device);
/// Puts on the device the data of the file at path (closed; with what is
/// needed to read it back); false on failure.
bool SyncClosedFile(const std::string& path);
/// Puts on the device all data written so far to the file system holding
/// the folder dir ("" is the current one); false when that fails.
bool SyncFileSystem(const std::string& dir);
/// Closes fd; false when the close reports a failure.
bool CloseFile(int fd);
/// Closes the descriptor by which AtomicFile::Open holds the file it
/// replaces (where the system holds one), so that the file is freed.
void CloseReplaced(int fd);
/// The descriptor that keeps the lock of the temporary file fd (taken when
/// it was made, see RemoveStaleTemps) once its writing is done: fd itself,
/// closed (and that checked) only just before the file is renamed or after
/// it is removed; -1 where temporary files are not locked (fd is then closed
/// at once, as ever).
int HoldLock(int fd);
/// Renames from over to, replacing to; false on failure.
bool RenameOver(const std::string& from, const std::string& to);
/// What ExchangeFiles did.
enum class Exchange {
  kDone,     ///< to is the new file, from names the old one
  kRefused,  ///< nothing changed; the file system (or to, gone meanwhile) does not allow it
  kFailed,   ///< nothing changed; a rename would fail as well
};
/// What the folder dir ("" is the current one) and its file system say about
/// replacing files there.
struct FolderTraits {
  /// A memory file system: a rename over a file writes nothing out, so an
  /// exchange and a removal cost more than it.
  bool memory = false;
  /// A new file there is owned by this process's user and group (the folder's
  /// group is the process's own, so that neither set-group-id nor a mount
  /// option gives it another), so that a spare (see OpenSpare) written over
  /// ends as a new file would.
  bool spares = false;
  /// One of the local file systems on which files are swapped and spares
  /// kept (ext4, XFS, btrfs, a memory file system); elsewhere (network,
  /// user-space and unknown ones) a page takes a plain rename.
  bool local = false;
};
FolderTraits ExamineFolder(const std::string& dir);
/// Swaps the files from and to in one step, where the system can.
Exchange ExchangeFiles(const std::string& from, const std::string& to);
/// Opens for writing over it a spare: one of our temporary names that holds
/// the file an exchange replaced. -1 unless that is still a regular file
/// with no other name, owned by this process's user and group, and open
/// nowhere else (a reader that opened the old file before the exchange may
/// still be reading it). Its permissions are set to mode; size gets its
/// size, for the caller to cut it to what it writes.
int OpenSpare(const std::string& path, unsigned mode, std::uint64_t& size);
/// Cuts the file fd to size bytes; false on failure.
bool CutFile(int fd, std::uint64_t size);
/// The folder part of path, with its trailing separator; "" for a bare name.
std::string FolderOf(const std::string& path);
/// Removes a file, quietly.
void RemoveFile(const std::string& path);
/// Puts the entries of a folder ("" is the current one) on the device; false
/// when the device reports a failure.
bool SyncFolder(const std::string& dir);
/// Puts the entries of a folder ("" is the current one) on the device, as
/// SyncFolder does; false unless that was done (a folder that cannot be
/// opened, a file system that cannot sync).
bool FolderSyncedOnDevice(const std::string& dir);
/// Removes from dir ("" is the current one) the temporary files that a
/// process of ours that no longer exists left there (see TempFileName): of
/// our name pattern, regular files of this process's user, whose process is
/// not one this process sees alive, and that no process holds locked (every
/// temporary file is locked while the process that made it may still rename
/// or remove it; a process of another PID namespace, whose number says
/// nothing here, is known by its locks).
/// listing, when given, gets the folder's regular files from the same
/// reading of it (finished; empty where the file system's listing may not
/// give the files' own numbers).
void RemoveStaleTemps(const std::string& dir, FolderEntries* listing = nullptr);
/// Notes a page whose own owner, group, permissions or extended attributes
/// its new file could not be given (see MetadataNotKept).
void NoteMetadataLost(const std::string& path);
/// This process's id, as temporary names hold it.
unsigned long ProcessId();

/// The temporary name of a replacement of base (a file name without folder):
/// "." base "." pid "-" serial ".tmp", with base shortened so that the name
/// is no longer than a file name may be wherever base fits.
std::string TempFileName(const std::string& base, unsigned long pid, unsigned serial);
/// Whether name is a temporary name as TempFileName makes them; pid is then
/// the process that made it.
bool ParseTempFileName(const std::string& name, unsigned long& pid);

/// Runs create, which creates the temporary file path and returns its
/// descriptor or -1, so that an interrupt handled meanwhile waits for it and
/// then removes the file too. Once an interrupt is being handled it does not
/// return: the process is ending. errno is that of create.
int CreateTemp(const std::string& path, const std::function<int()>& create);
/// Forgets a temporary file that was renamed or removed.
void UnregisterTemp(const std::string& path);
/// Removes every temporary file still noted and refuses new ones; for the
/// interrupt handler.
void RemoveAllTemps();
/// Calls and forgets the handler CatchNextInterrupt set; false when none was set.
bool RunInterruptHandler();
/// Removes the stale temporary files of the folder dir (RemoveStaleTemps,
/// listing too), once in this process's life; a folder swept before is not
/// read again and leaves listing as it was.
void RemoveStaleTempsOnce(const std::string& dir, FolderEntries* listing = nullptr);
/// ExamineFolder(dir), asked once for each folder in this process's life.
FolderTraits FolderTraitsOnce(const std::string& dir);
/// A spare of the folder dir (a name for OpenSpare), taken from those that
/// commits left; false when there is none.
bool TakeSpare(const std::string& dir, std::string& name);
/// Removes a spare that OpenSpare refused, as old files are removed.
void DropSpare(std::string name);
/// How many spares to make now in the folder dir for wanted made there in
/// this run (those made before count); noted as made.
std::size_t SparesToMake(const std::string& dir, std::size_t wanted);
/// A spare made ahead in the folder dir (an empty file under one of our
/// temporary names), for TakeSpare once the spares commits left run out.
void AddMadeSpare(const std::string& dir, std::string name);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_FILE_PRIMITIVES_H_

// POSIX file access for the text-stream layer.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_primitives.h"
#include "platform/file_io.h"

namespace kartownik {
namespace {

std::atomic<unsigned> g_temp_counter{0};

// Set once a SIGIO that the kernel sends (for a lease being broken) can end
// nothing: the process ignores SIGIO, or the signal protection waits for it
// and passes those over. A lease then needs no signal of its own.
std::atomic<bool> g_lease_signal_harmless{false};

// Takes a write lease of the regular file fd: granted only while no other
// descriptor anywhere has the file open. An open meanwhile waits for the
// lease to be let go (LetGoOfLease) and signals its holder: with SIGIO, the
// default, where that ends nothing (see InstallSignalProtection), else with
// SIGURG, which is ignored. 1 granted, 0 the file is open elsewhere, -1 the
// file system grants no leases.
int TakeLease(int fd) {
#if defined(F_SETLEASE) && defined(F_SETSIG)
  if (!g_lease_signal_harmless.load(std::memory_order_relaxed) && ::fcntl(fd, F_SETSIG, SIGURG) != 0) {
    return -1;
  }
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return 1;
  return errno == EAGAIN || errno == EBUSY ? 0 : -1;
#else
  (void)fd;
  return -1;
#endif
}

void LetGoOfLease(int fd) {
#ifdef F_SETLEASE
  (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
#else
  (void)fd;
#endif
}

// A path with a NUL byte (from a damaged list file, say) names no file: the
// system would see only its part before the NUL, which is another file.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes, std::uint64_t most, bool* larger) {
  bytes.clear();
  if (larger != nullptr) *larger = false;
  if (NamesNoFile(path)) return false;
  // Without blocking: a named pipe must not wait for a writer; it is refused
  // below with everything else that is not a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > most) {
    ::close(fd);
    if (larger != nullptr) *larger = true;
    return false;
  }
  // One byte more than the file holds, so that its end shows as a short read
  // and a file that stays as it is takes a single read.
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  } catch (const std::exception&) {
    ::close(fd);  // larger than the memory can hold: it cannot be read
    bytes.clear();
    return false;
  }
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {  // the file grew while it was read
      try {
        bytes.resize(bytes.size() * 2);
      } catch (const std::exception&) {
        break;
      }
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a read error counts as the end of the file
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // The whole file as fstat saw it, and room left: that read met the end.
    if (got == static_cast<std::size_t>(st.st_size) && got < bytes.size()) break;
  }
  bytes.resize(got);
  ::close(fd);
  return true;
}

namespace {

// The file that writing path replaces, and what opening it for writing would
// say. A symbolic link is not followed: the page takes the link's place, as
// a new file would, and nothing is opened or created where it points.
// Refused, as opening would refuse them: a folder or anything else that is
// not a regular file, a file without write permission, a path that runs
// through a file. With check_folder, the folder must exist and take new
// files; without, creating the temporary file checks that. st gets what
// lstat says of an existing file.
// Whom new files belong to, asked once: the program does not change them.
uid_t User() {
  static const uid_t user = ::geteuid();
  return user;
}
gid_t Group() {
  static const gid_t group = ::getegid();
  return group;
}

// Whether this process may write any file whatever its permissions
// (CAP_DAC_OVERRIDE among its effective capabilities), asked once.
bool WritesAnyFile() {
  static const bool any = [] {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return false;
    char line[256];
    unsigned long long caps = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
      found = std::sscanf(line, "CapEff: %llx", &caps) == 1;
    }
    std::fclose(f);
    return found && (caps & (1ULL << 1)) != 0;  // CAP_DAC_OVERRIDE
  }();
  return any;
}

// Whether the regular file at path, examined as st, may be opened for
// writing: its attributes (immutable, append only) when known refuse it, the
// owner's permission bits decide for the owner and the capability to write
// any file for a process that has it, as the kernel decides; anything else
// the system answers.
bool MayWrite(const std::string& path, const struct stat& st, bool known, std::uint64_t attributes) {
  if (known) {
#ifdef STATX_ATTR_IMMUTABLE
    if ((attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0) return false;
#endif
    if (WritesAnyFile()) return true;
    if (st.st_uid == User()) return (st.st_mode & S_IWUSR) != 0;
  }
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// lstat, with the file's attributes (immutable, append only) where the
// file system gives them (known); false with errno set when it fails.
bool LookAtName(const std::string& path, struct stat& st, bool& known, std::uint64_t& attributes) {
  known = false;
  attributes = 0;
#if defined(STATX_BASIC_STATS) && defined(STATX_ATTR_IMMUTABLE)
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE, &sx) == 0) {
    st = {};
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_size = static_cast<off_t>(sx.stx_size);
    constexpr std::uint64_t kAsked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    known = (sx.stx_attributes_mask & kAsked) == kAsked;
    attributes = sx.stx_attributes;
    return true;
  }
  if (errno != ENOSYS) return false;
#endif
  return ::lstat(path.c_str(), &st) == 0;
}

// The file that writing path replaces, and what opening it for writing would
// say. A symbolic link is not followed: the page takes the link's place, as
// a new file would, and nothing is opened or created where it points.
// Refused, as opening would refuse them: a folder or anything else that is
// not a regular file, a file without write permission, a path that runs
// through a file. With check_folder, the folder must exist and take new
// files; without, creating the temporary file checks that. st gets what
// lstat says of an existing file.
bool InspectTarget(const std::string& path, bool check_folder, bool& exists, struct stat& st) {
  exists = false;
  bool known;
  std::uint64_t attributes;
  if (!LookAtName(path, st, known, attributes)) {
    if (errno != ENOENT) return false;
  } else if (!S_ISLNK(st.st_mode)) {
    if (!S_ISREG(st.st_mode) || !MayWrite(path, st, known, attributes)) return false;
    exists = true;
  }
  if (!check_folder) return true;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat folder;
  return ::stat(dir.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
         ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// The process's umask, read once without changing it; -1 when unknown.
int CurrentUmask() {
  static const int mask = [] {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[256];
    unsigned value = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
      found = std::sscanf(line, "Umask: %o", &value) == 1;
    }
    std::fclose(f);
    return found ? static_cast<int>(value) : -1;
  }();
  return mask;
}

}  // namespace

bool WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// A file system that cannot sync (some network and user-space ones say so)
// has nothing more to do; that is no failure of the write.
bool CannotSync(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

}  // namespace

bool SyncFile(int fd) {
  for (;;) {
    if (::fdatasync(fd) == 0) return true;
    if (errno != EINTR) return CannotSync(errno);
  }
}

void StartWriteback(int fd) {
#ifdef __linux__
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
#endif
}

bool DeviceOf(int fd, unsigned long long& device) {
#ifdef __linux__
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  device = static_cast<unsigned long long>(st.st_dev) + 1;  // never 0
  return true;
#else
  (void)fd;
  (void)device;
  return false;  // no syncfs: each file is synced by itself
#endif
}

bool SyncClosedFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  const bool ok = SyncFile(fd);
  ::close(fd);
  return ok;
}

bool SyncFileSystem(const std::string& dir) {
#ifdef __linux__
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
#else
  (void)dir;
  return false;
#endif
}

bool CloseFile(int fd) { return ::close(fd) == 0; }

namespace {

// Syncs the folder dir: 1 done, 0 failed, -1 not possible (the folder cannot
// be opened for reading, the file system cannot sync).
int SyncFolderIfPossible(const std::string& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int done = 1;
  for (;;) {
    if (::fsync(fd) == 0) break;
    if (errno != EINTR) {
      done = CannotSync(errno) ? -1 : 0;
      break;
    }
  }
  ::close(fd);
  return done;
}

}  // namespace

bool SyncFolder(const std::string& dir) {
  // A folder that cannot be opened for reading (write and search permission
  // only) cannot be synced by us; the write itself went through.
  return SyncFolderIfPossible(dir) != 0;
}

bool FolderSyncedOnDevice(const std::string& dir) { return SyncFolderIfPossible(dir) == 1; }

// Asked once: every temporary file's name holds it, and the program does not
// fork.
unsigned long ProcessId() {
  static const unsigned long pid = static_cast<unsigned long>(::getpid());
  return pid;
}

namespace {

// Whether the file system of the folder dir_fd gives a listed name the number
// that looking the name up gives (on some, overlays and FUSE among them, the
// two may differ).
bool ListedNumbersAreFiles(int dir_fd) {
#ifdef __linux__
  struct statfs fs;
  if (::fstatfs(dir_fd, &fs) != 0) return false;
  switch (fs.f_type) {
    case TMPFS_MAGIC:
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
#else
  (void)dir_fd;
  return false;
#endif
}

// The temporary file name of the folder dir_fd, removed when a process of
// ours that no longer holds it left it there (see RemoveStaleTemps).
void RemoveIfStale(int dir_fd, const char* entry_name) {
  unsigned long pid = 0;
  const std::string name = entry_name;
  if (!ParseTempFileName(name, pid) || pid == ProcessId()) return;
  // A process this one sees alive may be an older version of ours, which
  // locks nothing. (kill() takes 0 and negative ids for groups, and 1 is the
  // first process of every PID namespace, a build in a container among them.)
  if (pid >= 2 && pid <= static_cast<unsigned long>(INT_MAX) &&
      (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) {
    return;
  }
  struct stat st;
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_uid != User()) {
    return;
  }
  const int fd = ::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  // A live process of ours keeps every temporary file open from its making
  // until it is renamed or removed: one open anywhere is still in use. Where
  // the file system grants no leases the process holds a lock on it instead.
  // Removed only while the lease (or lock) is held here, and only while the
  // name still holds the file looked at.
  const int lease = TakeLease(fd);
  struct stat now;
  if ((lease == 1 || (lease < 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)) && ::fstat(fd, &now) == 0 &&
      now.st_ino == st.st_ino && now.st_dev == st.st_dev) {
    ::unlinkat(dir_fd, name.c_str(), 0);
  }
  if (lease == 1) LetGoOfLease(fd);
  ::close(fd);
}

}  // namespace

void RemoveStaleTemps(const std::string& dir, FolderEntries* listing) {
  DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) {
    if (listing != nullptr) listing->Finish(0);
    return;
  }
  const int dir_fd = ::dirfd(folder);
  struct stat st;
  const bool list = listing != nullptr && ListedNumbersAreFiles(dir_fd) && ::fstat(dir_fd, &st) == 0;
  while (const dirent* entry = ::readdir(folder)) {
    // Ours begin with a dot: the pages and data files of a folder are
    // passed over without a copy of their names.
    if (entry->d_name[0] != '.') {
      if (list && entry->d_type == DT_REG) listing->Add(entry->d_name, entry->d_ino);
    } else {
      RemoveIfStale(dir_fd, entry->d_name);
    }
  }
  ::closedir(folder);
  if (listing != nullptr) listing->Finish(list ? static_cast<std::uint64_t>(st.st_dev) : 0);
}

namespace {

// Replaced files held open at a time (pages under way, and those waiting to
// be freed): well under the process's limit of open files, which the data
// files and temporary files of the threads need too.
std::atomic<int> g_held{0};

}  // namespace

std::uint64_t MemoryAvailable() {
  std::uint64_t most = UINT64_MAX;
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
        most = static_cast<std::uint64_t>(kib) << 10;
        break;
      }
    }
    std::fclose(f);
  }
  struct rlimit limit;
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    most = std::min<std::uint64_t>(most, limit.rlim_cur);
  }
  return most;
}

std::size_t OpenFilesAllowed() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1 << 20;
  return static_cast<std::size_t>(limit.rlim_cur);
}

namespace {

int MostHeld() {
  static const int most = [] {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 512;
    return static_cast<int>(std::min<rlim_t>(512, limit.rlim_cur / 4));
  }();
  return most;
}

// Keeps fd, a descriptor of the regular file st, as HoldReplaced does, or
// closes it: -1 then.
int KeepHeld(int fd, const struct stat& st, std::uint64_t& size) {
  if (st.st_nlink == 1) {
    if (g_held.fetch_add(1) < MostHeld()) {
      size = static_cast<std::uint64_t>(st.st_size);
      return fd;
    }
    g_held.fetch_sub(1);
  }
  ::close(fd);
  return -1;
}

// Holds the file that replacing target replaces, when target is its only
// name, so that the rename only takes the name and the file is freed when
// the descriptor is closed (CloseReplaced); size gets its size. -1 where the
// system cannot, the file has other names, or too many are held.
int HoldReplaced(const std::string& target, std::uint64_t& size) {
#ifdef O_PATH
  // O_PATH: the file is not opened for reading (no access time, no side
  // effect of opening), only held.
  const int fd = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return KeepHeld(fd, st, size);
  ::close(fd);
#else
  (void)target;
  (void)size;
#endif
  return -1;
}

}  // namespace

void CloseReplaced(int fd) {
  ::close(fd);
  g_held.fetch_sub(1);
}

int HoldLock(int fd) { return fd; }

bool RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

}  // namespace

FolderTraits ExamineFolder(const std::string& dir) {
  const char* name = dir.empty() ? "." : dir.c_str();
  FolderTraits traits;
#ifdef __linux__
  // Files are swapped and spares kept only on the file systems of this
  // machine's own devices and memory: a network or user-space one may cache
  // a file by its number on a client, which would then show a spare's new
  // page under another page's name.
  struct statfs fs;
  if (::statfs(name, &fs) == 0) {
    switch (static_cast<unsigned long>(fs.f_type)) {
      case TMPFS_MAGIC:
        traits.memory = true;
        traits.local = true;
        break;
      case RAMFS_MAGIC:
        traits.memory = true;
        break;
      case EXT4_SUPER_MAGIC:
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
        traits.local = true;
        break;
      default:
        break;
    }
  }
#endif
  // A new file takes the process's group unless the folder (set-group-id, or
  // a mount option) gives it the folder's; with the folder's group the
  // process's own, it is that one either way.
  struct stat st;
  traits.spares = ::stat(name, &st) == 0 && st.st_gid == Group();
  return traits;
}

int OpenSpare(const std::string& path, unsigned mode, std::uint64_t& size) {
#if defined(F_SETLEASE) && defined(F_SETSIG)
  // Not through a link put there, and not waiting on a pipe put there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
              st.st_uid == User() && st.st_gid == Group();
  // No other descriptor has the file open: no reader of the old file is
  // left, and no other process's clean-up is looking at it. The lease is let
  // go at once; from now on this descriptor marks the file as in use.
  if (ours) ours = TakeLease(fd) == 1;
  if (ours) LetGoOfLease(fd);
  if (ours && (st.st_mode & 07777) != (mode & 07777)) ours = ::fchmod(fd, mode & 07777) == 0;
  if (!ours) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
#else
  (void)path;
  (void)mode;
  (void)size;
  return -1;
#endif
}

bool CutFile(int fd, std::uint64_t size) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

Exchange ExchangeFiles(const std::string& from, const std::string& to) {
#ifdef RENAME_EXCHANGE
  // A kernel without the call says so once; it is not asked again.
  static std::atomic<bool> missing{false};
  if (!missing.load(std::memory_order_relaxed)) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
      return Exchange::kDone;
    }
    switch (errno) {
      case ENOSYS:
        missing.store(true, std::memory_order_relaxed);
        return Exchange::kRefused;
      case EINVAL:  // the file system has no exchange
      case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
      case EOPNOTSUPP:
#endif
      case EXDEV:
      case ENOENT:  // the target went away: a plain rename puts the page there
        return Exchange::kRefused;
      default:
        return Exchange::kFailed;
    }
  }
#else
  (void)from;
  (void)to;
#endif
  return Exchange::kRefused;
}

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool ProbeWritable(const std::string& path) {
  if (NamesNoFile(path)) return false;
  bool exists;
  struct stat st;
  return InspectTarget(path, true, exists, st);
}

bool FileModTime(const std::string& path, long long& nanoseconds) {
  if (NamesNoFile(path)) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  nanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

namespace {

// What Open needs of the target, in the fewest calls for the usual page (a
// regular file, or none yet): the name opened as a path only, examined and
// asked for write access through that descriptor, which is then kept as
// HoldReplaced keeps it (held; -1 when not). Without hold, or on a system
// without these calls, InspectTarget looks. A symbolic link is not the
// page's file: it is replaced as a missing page is created.
bool LookAtTarget(const std::string& path, bool hold, bool& exists, struct stat& st, int& held,
                  std::uint64_t& size) {
  held = -1;
  exists = false;
  if (!hold) return InspectTarget(path, false, exists, st);
#if defined(O_PATH) && defined(AT_EMPTY_PATH)
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return true;
  if (fd >= 0) {
    const bool examined = ::fstat(fd, &st) == 0;
    if (examined && S_ISREG(st.st_mode)) {
      if (::faccessat(fd, "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0) {
        exists = true;
        held = KeepHeld(fd, st, size);
        return true;
      }
      const bool unanswered = errno == EINVAL || errno == ENOSYS;  // an older kernel
      ::close(fd);
      if (!unanswered) return false;
    } else {
      ::close(fd);
      if (examined && S_ISLNK(st.st_mode)) return true;
      if (examined) return false;  // a folder, a device
    }
  }
#endif
  if (!InspectTarget(path, false, exists, st)) return false;
  if (exists) held = HoldReplaced(path, size);
  return true;
}

// The names of the extended attributes of the file at path (not followed),
// or of fd when path is null, NUL-separated; false when they cannot be read
// (a file system without them has none: true, empty).
bool AttributeNames(const char* path, int fd, std::string& names) {
  names.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = path != nullptr ? ::llistxattr(path, nullptr, 0) : ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;
    if (size == 0) return true;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = path != nullptr ? ::llistxattr(path, names.data(), names.size())
                                        : ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: more came meanwhile
  }
  return false;
}

bool HasName(std::string_view names, std::string_view name) {
  for (std::size_t pos = 0; pos < names.size();) {
    const std::size_t end = names.find('\0', pos);
    const std::string_view one = names.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (one == name) return true;
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  return false;
}

// Gives the new file fd of the page at path what the page's own file st has:
// its extended attributes (the ACL and the security label among them), its
// owner and group where this process may give them, and its permissions,
// set-user-ID and set-group-ID only where the owner and the group are kept.
// What cannot be given is noted (NoteMetadataLost); the file then keeps what
// a new file of that folder gets.
void GiveOwnMetadata(int fd, const std::string& path, const struct stat& st) {
  bool kept = true;
  std::string own;
  std::string fresh;
  if (!AttributeNames(path.c_str(), -1, own) || !AttributeNames(nullptr, fd, fresh)) kept = false;
  // What the new file got from its folder (a default ACL) and the page lacks.
  for (std::size_t pos = 0; pos < fresh.size(); pos = fresh.find('\0', pos) + 1) {
    const char* name = fresh.c_str() + pos;
    if (!HasName(own, name) && ::fremovexattr(fd, name) != 0) kept = false;
    if (fresh.find('\0', pos) == std::string::npos) break;
  }
  std::string value;
  for (std::size_t pos = 0; pos < own.size(); pos = own.find('\0', pos) + 1) {
    const char* name = own.c_str() + pos;
    ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    bool copied = false;
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
      copied = size >= 0 && ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) == 0;
    }
    if (!copied) kept = false;
    if (own.find('\0', pos) == std::string::npos) break;
  }
  struct stat now;
  if (::fstat(fd, &now) != 0) {
    NoteMetadataLost(path);
    return;
  }
  if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
    // A user who may not give the file away may still give it a group of
    // their own.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      [[maybe_unused]] const int group_only = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    if (::fstat(fd, &now) != 0) now.st_uid = now.st_gid = static_cast<uid_t>(-1);
  }
  mode_t mode = st.st_mode & 07777;
  if (now.st_uid != st.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != st.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if (mode != (st.st_mode & 07777)) kept = false;
  if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) kept = false;
  if (!kept) NoteMetadataLost(path);
}

}  // namespace

namespace {

// Marks the temporary file fd, made just now, as ours while it lives (see
// RemoveIfStale): held open, which a clean-up sees by a lease; on a file
// system without leases (local false: a network one) also locked. False
// when another process's clean-up took it in the moment before the lock
// (and removes it, or did).
bool LockNew(int fd, bool local) {
  if (local) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK && errno != EINTR;
  struct stat st;
  return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
}

// Creates a new temporary file for base in the folder dir, for writing, with
// mode (less the umask); its descriptor, with name its path, or -1 (name
// then empty). A name that is taken (left by an ended process whose id came
// round again) gives way to the next.
int NewTempFile(const std::string& dir, const std::string& base, mode_t mode, bool local,
                std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir + TempFileName(base, ProcessId(), g_temp_counter.fetch_add(1));
    const int fd = CreateTemp(name, [&] {
      return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    });
    if (fd >= 0 && LockNew(fd, local)) return fd;
    if (fd >= 0) {
      // Another process's clean-up took it in the moment before the lock
      // (and removes it, or did): the name is not ours to remove.
      ::close(fd);
      UnregisterTemp(name);
      continue;
    }
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

}  // namespace

bool AtomicFile::Open(const std::string& path, bool sync, bool many) {
  Discard();
  failed_ = false;
  sync_ = sync;
  if (NamesNoFile(path)) return false;
  path_ = path;
  const std::string dir = FolderOf(path_);
  const std::string base = path_.substr(dir.size());
  const FolderTraits traits = FolderTraitsOnce(dir);
  // A memory file system has no device to put anything on.
  if (traits.memory) sync_ = false;
  // With spares the old file is kept as a spare or freed by the commit: it
  // is not held, only looked at.
  const bool spares = many && traits.spares;
  bool exists;
  struct stat st;
  if (!LookAtTarget(path_, !spares, exists, st, old_fd_, old_size_)) return false;
  RemoveStaleTempsOnce(dir);
  // The page's own file written over a spare, or a spare made of it, ends
  // as it began only while it is ours, plain (no extended attribute: no
  // ACL, no label, nothing another page could take on) and has no other name.
  std::string attributes;
  const bool plain = exists && st.st_uid == User() && st.st_gid == Group() &&
                     AttributeNames(path_.c_str(), -1, attributes) && attributes.empty();
  // An existing page is swapped with its new file, and its old file kept as
  // a spare, wherever new files of the folder are ours alone; a swap without
  // spares pays only where a rename over writes the new file out (a disk,
  // not synced). Swaps and spares only where the file system is one of
  // those known to keep them to this machine.
  exchange_ = exists && traits.local && (spares || (!sync_ && !traits.memory));
  keep_spare_ = exchange_ && spares && plain && st.st_nlink == 1;
  if (keep_spare_ && old_fd_ >= 0) {
    CloseReplaced(old_fd_);
    old_fd_ = -1;
  }
  written_ = 0;
  spare_size_ = 0;
  const mode_t mode = exists ? st.st_mode & 07777 : 0666;
  std::string spare;
  if (plain && spares && TakeSpare(dir, spare)) {
    fd_ = OpenSpare(spare, mode, spare_size_);
    if (fd_ >= 0) {
      temp_path_ = std::move(spare);
      return true;
    }
    DropSpare(std::move(spare));
  }
  fd_ = NewTempFile(dir, base, exists ? mode & 0777 : mode, traits.local, temp_path_);
  if (fd_ >= 0) {
    if (exists && !plain) {
      GiveOwnMetadata(fd_, path_, st);
    } else if (exists) {
      // The umask applies to a new page; an existing page keeps its mode.
      const int mask = CurrentUmask();
      if (mask < 0 || (mode & 0777 & ~static_cast<mode_t>(mask)) != mode) (void)::fchmod(fd_, mode);
    }
    return true;
  }
  Discard();  // lets go of the target
  return false;
}

void PrepareSpares(const std::string& path, std::size_t wanted) {
  const std::string dir = FolderOf(path);
  const FolderTraits traits = FolderTraitsOnce(dir);
  if (!traits.spares || !traits.local) return;
  const std::string base = path.substr(dir.size());
  std::string attributes;
  for (std::size_t n = SparesToMake(dir, wanted); n > 0; --n) {
    std::string name;
    // The mode of a new page; OpenSpare gives it a replaced page's own.
    const int fd = NewTempFile(dir, base, 0666, traits.local, name);
    if (fd < 0) return;
    // A folder that gives its new files attributes (a default ACL) makes no
    // plain spares.
    const bool plain = AttributeNames(nullptr, fd, attributes) && attributes.empty();
    ::close(fd);
    if (!plain) {
      RemoveFile(name);
      UnregisterTemp(name);
      return;
    }
    AddMadeSpare(dir, std::move(name));
  }
}

FolderLock::FolderLock(const std::string& file_path) {
  const std::string dir = FolderOf(file_path);
  fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool InstallSignalProtection() {
  // A closed pipe or the file size limit: the write fails with EPIPE or
  // EFBIG and is handled as any failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // The signals whose default action ends the process and that come from
  // outside it; the program's own faults (SIGSEGV, SIGABRT) cannot wait. One
  // that the process was started ignoring (nohup) stays ignored.
  sigset_t signals;
  sigemptyset(&signals);
  auto add = [&signals](int sig) {
    struct sigaction now;
    if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&signals, sig);
  };
#ifdef __linux__
  struct sigaction io;
  const bool io_ignored = ::sigaction(SIGIO, nullptr, &io) == 0 && io.sa_handler == SIG_IGN;
#endif
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                  SIGPROF}) {
    add(sig);
  }
#ifdef __linux__
  for (int sig : {SIGIO, SIGPWR, SIGSTKFLT}) add(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) add(sig);
#endif
  // Blocked here and in every thread started later; one thread waits for them.
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
  std::thread([signals] {
    int sig = 0;
    for (;;) {
      siginfo_t info;
      sig = ::sigwaitinfo(&signals, &info);
      if (sig < 0) {
        if (errno == EINTR) continue;
        return;
      }
#ifdef __linux__
      // The kernel's own SIGIO: a lease of ours being broken (the spares
      // let theirs go at once); sent by a process, it ends this one.
      if (sig == SIGIO && info.si_code == SI_KERNEL) continue;
#endif
      if ((sig == SIGINT || sig == SIGTERM || sig == SIGHUP) && RunInterruptHandler()) continue;
      break;
    }
    RemoveAllTemps();
    // End as the signal would have ended the process.
    std::signal(sig, SIG_DFL);
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    ::raise(sig);
  }).detach();
#ifdef __linux__
  g_lease_signal_harmless.store(io_ignored || sigismember(&signals, SIGIO) == 1);
#endif
  return true;
}

}  // namespace kartownik

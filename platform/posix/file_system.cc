// The file system's calls on POSIX systems (Linux first).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/file_system.h"
#include "platform/interrupts.h"

namespace kartownik {
namespace {

// A path with a NUL byte (from a damaged list file, say) names no file: the
// system would see only its part before the NUL, which is another file.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

const char* Name(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

// The folder and name that the *at calls take for path, a file in the held
// folder (or, with folder -1, anywhere).
struct At {
  int folder;
  const char* name;
};
At InFolder(int folder, const std::string& path) {
  if (folder < 0) return At{AT_FDCWD, path.c_str()};
  const std::size_t slash = path.rfind('/');
  return At{folder, path.c_str() + (slash == std::string::npos ? 0 : slash + 1)};
}

#if defined(__linux__) && defined(__NR_listxattrat)
constexpr long kListXattrAt = __NR_listxattrat;
#elif defined(__linux__) && defined(__x86_64__)
constexpr long kListXattrAt = 465;  // Linux 6.13 and later; older ones say ENOSYS
#elif defined(__linux__) && (defined(__aarch64__) || defined(__riscv))
constexpr long kListXattrAt = 465;
#else
constexpr long kListXattrAt = -1;
#endif
// Whether the kernel has listxattrat (asked until it says it has not).
std::atomic<bool> g_list_xattr_at{kListXattrAt >= 0};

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

void FactsOf(const struct stat& st, FileFacts& facts) {
  if (S_ISREG(st.st_mode)) {
    facts.kind = FileFacts::Kind::kRegular;
  } else if (S_ISLNK(st.st_mode)) {
    facts.kind = FileFacts::Kind::kLink;
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = FileFacts::Kind::kFolder;
  } else {
    facts.kind = FileFacts::Kind::kOther;
  }
  facts.mode = st.st_mode & 07777;
  facts.owner = st.st_uid;
  facts.group = st.st_gid;
  facts.links = st.st_nlink;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// A file system that cannot sync (some network and user-space ones say so)
// has nothing more to do; that is no failure of the write.
bool CannotSync(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// A list of the extended attributes' names: of path (not followed) in the
// held folder, of path alone with folder -1, or of fd when path is empty.
ssize_t ListAttributes(int folder, const std::string& path, int fd, char* list, std::size_t size) {
  if (path.empty()) return ::flistxattr(fd, list, size);
#ifdef __linux__
  if (folder >= 0 && g_list_xattr_at.load(std::memory_order_relaxed)) {
    const At at = InFolder(folder, path);
    const long got = ::syscall(kListXattrAt, at.folder, at.name, AT_SYMLINK_NOFOLLOW, list, size);
    // A kernel before it says ENOSYS; a filter of system calls that does
    // not know it may say EPERM, which the call never means.
    if (got >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<ssize_t>(got);
    g_list_xattr_at.store(false, std::memory_order_relaxed);
  }
#else
  (void)folder;
#endif
  return ::llistxattr(path.c_str(), list, size);
}

// The names of the extended attributes of the file at path (not followed;
// in the held folder, or alone with folder -1), or of fd when path is
// empty, NUL-separated; false when they cannot be read (a file system
// without them has none: true, empty).
bool AttributeNames(int folder, const std::string& path, int fd, std::string& names) {
  names.clear();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = ListAttributes(folder, path, fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == EOPNOTSUPP;
    if (size == 0) return true;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ListAttributes(folder, path, fd, names.data(), names.size());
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

class PosixFileSystem final : public FileSystem {
 public:
  bool LookAt(const std::string& path, FileFacts& facts) override { return LookAtIn(-1, path, facts); }

  bool LookAtIn(int folder, const std::string& path, FileFacts& facts) override {
    facts = FileFacts();
    if (NamesNoFile(path)) return false;
    const At at = InFolder(folder, path);
#if defined(STATX_BASIC_STATS) && defined(STATX_ATTR_IMMUTABLE)
    struct statx sx;
    if (::statx(at.folder, at.name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_SIZE | STATX_INO,
                &sx) == 0) {
      struct stat st = {};
      st.st_mode = sx.stx_mode;
      st.st_nlink = sx.stx_nlink;
      st.st_uid = sx.stx_uid;
      st.st_gid = sx.stx_gid;
      st.st_size = static_cast<off_t>(sx.stx_size);
      st.st_ino = sx.stx_ino;
      st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
      FactsOf(st, facts);
      constexpr std::uint64_t kAsked = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
      facts.locked = (sx.stx_attributes_mask & kAsked) != 0 && (sx.stx_attributes & kAsked) != 0;
      return true;
    }
    if (errno != ENOSYS) return errno == ENOENT;
#endif
    struct stat st;
    if (::fstatat(at.folder, at.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    FactsOf(st, facts);
    return true;
  }

  bool MayWrite(const std::string& path, const FileFacts& facts) override {
    if (facts.locked) return false;
    if (WritesAnyFile()) return true;
    if (facts.owner == User()) return (facts.mode & S_IWUSR) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  }

  bool FolderTakesFiles(const std::string& dir) override {
    struct stat folder;
    return ::stat(Name(dir), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           ::faccessat(AT_FDCWD, Name(dir), W_OK | X_OK, AT_EACCESS) == 0;
  }

  FolderTraits ExamineFolder(const std::string& dir) override {
    FolderTraits traits;
#ifdef __linux__
    // Files are exchanged and spares kept only on the file systems of this
    // machine's own devices and memory: a network or user-space one may
    // cache a file by its number on a client, which would then show a
    // spare's new page under another page's name.
    struct statfs fs;
    if (::statfs(Name(dir), &fs) == 0) {
      switch (static_cast<unsigned long>(fs.f_type)) {
        case TMPFS_MAGIC:
          traits.memory = traits.local = traits.listed_numbers = true;
          break;
        case RAMFS_MAGIC:
          traits.memory = true;
          break;
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
          traits.local = traits.listed_numbers = true;
          break;
        case BTRFS_SUPER_MAGIC:
          traits.local = true;
          break;
        default:
          break;
      }
    }
#endif
    // A new file takes the process's group unless the folder (set-group-id,
    // or a mount option) gives it the folder's; with the folder's group the
    // process's own, it is that one either way.
    struct stat st;
    traits.ours = ::stat(Name(dir), &st) == 0 && st.st_gid == Group();
    return traits;
  }

  bool ListFolder(const std::string& dir, std::uint64_t& device,
                  const std::function<void(const FolderEntry&)>& each) override {
    DIR* folder = ::opendir(Name(dir));
    if (folder == nullptr) return false;
    struct stat st;
    device = ::fstat(::dirfd(folder), &st) == 0 ? static_cast<std::uint64_t>(st.st_dev) : 0;
    while (const dirent* entry = ::readdir(folder)) {
      each(FolderEntry{entry->d_name, entry->d_type == DT_REG, static_cast<std::uint64_t>(entry->d_ino)});
    }
    ::closedir(folder);
    return true;
  }

  bool ProcessMayRun(unsigned long pid) override {
    // kill() takes 0 and negative ids for groups, and 1 is the first
    // process of every PID namespace (a build in a container among them).
    if (pid < 2 || pid > static_cast<unsigned long>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  }

  unsigned long ProcessId() override { return kartownik::ProcessId(); }
  unsigned long User() override {
    static const uid_t user = ::geteuid();
    return user;
  }
  unsigned long Group() override {
    static const gid_t group = ::getegid();
    return group;
  }

  int CreateFile(const std::string& path, unsigned mode) override { return CreateFileIn(-1, path, mode); }

  int CreateFileIn(int folder, const std::string& path, unsigned mode) override {
    if (NamesNoFile(path)) return -1;
    const At at = InFolder(folder, path);
    return ::openat(at.folder, at.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    static_cast<mode_t>(mode));
  }

  int OpenForWriting(const std::string& path) override { return OpenForWritingIn(-1, path); }

  int OpenForWritingIn(int folder, const std::string& path) override {
    if (NamesNoFile(path)) return -1;
    const At at = InFolder(folder, path);
    return ::openat(at.folder, at.name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }

  int Hold(const std::string& path) override {
#ifdef O_PATH
    // Not opened for reading (no access time, no side effect), only held.
    return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
  }

  int OpenForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }

  bool LookAt(int fd, FileFacts& facts) override {
    facts = FileFacts();
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    FactsOf(st, facts);
    return true;
  }

  bool Write(int fd, const char* data, std::size_t size) override {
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

  bool Cut(int fd, std::uint64_t size) override {
    for (;;) {
      if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return true;
      if (errno != EINTR) return false;
    }
  }

  bool SetMode(int fd, unsigned mode) override { return ::fchmod(fd, static_cast<mode_t>(mode)) == 0; }

  bool Close(int fd) override { return ::close(fd) == 0; }
  int Duplicate(int fd) override { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

  bool Sync(int fd) override {
    for (;;) {
      if (::fdatasync(fd) == 0) return true;
      if (errno != EINTR) return CannotSync(errno);
    }
  }

  void StartWriteback(int fd) override {
#ifdef __linux__
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
  }

  bool SyncFileSystem(const std::string& dir) override {
#ifdef __linux__
    const int fd = ::open(Name(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
#else
    (void)dir;
    return false;
#endif
  }

  bool SyncsFileSystems() override {
#ifdef __linux__
    return true;
#else
    return false;
#endif
  }

  int SyncFolder(const std::string& dir) override {
    const int fd = ::open(Name(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

  bool Rename(const std::string& from, const std::string& to) override { return RenameIn(-1, from, to); }

  bool RenameIn(int folder, const std::string& from, const std::string& to) override {
    const At a = InFolder(folder, from);
    const At b = InFolder(folder, to);
    return ::renameat(a.folder, a.name, b.folder, b.name) == 0;
  }

  Exchange ExchangeFiles(const std::string& from, const std::string& to) override {
    return ExchangeFilesIn(-1, from, to);
  }

  Exchange ExchangeFilesIn(int folder, const std::string& from, const std::string& to) override {
#ifdef RENAME_EXCHANGE
    // A kernel without the call says so once; it is not asked again.
    static std::atomic<bool> missing{false};
    if (missing.load(std::memory_order_relaxed)) return Exchange::kRefused;
    const At a = InFolder(folder, from);
    const At b = InFolder(folder, to);
    if (::renameat2(a.folder, a.name, b.folder, b.name, RENAME_EXCHANGE) == 0) {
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
#else
    (void)folder;
    (void)from;
    (void)to;
    return Exchange::kRefused;
#endif
  }

  int HoldFolder(const std::string& dir) override {
    if (NamesNoFile(dir)) return -1;
#ifdef O_PATH
    return ::open(Name(dir), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return ::open(Name(dir), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
#endif
  }

  void ReleaseFolder(int folder) override {
    if (folder >= 0) ::close(folder);
  }

  void Remove(const std::string& path) override { ::unlink(path.c_str()); }

  bool RemoveIfUnused(const std::string& path, const FileFacts& facts) override {
    const int fd = OpenForReading(path);
    if (fd < 0) return false;
    // A live process of ours keeps every temporary file open from its
    // making until it is renamed or removed: one open anywhere is still in
    // use. Where the file system grants no leases the process holds a lock
    // on it instead. Removed only while the lease (or lock) is held here,
    // and only while the name still holds the file looked at.
    const int lease = TakeLease(fd);
    struct stat now;
    bool removed = false;
    if ((lease == 1 || (lease < 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)) && ::fstat(fd, &now) == 0 &&
        static_cast<std::uint64_t>(now.st_ino) == facts.id.file &&
        static_cast<std::uint64_t>(now.st_dev) == facts.id.device) {
      removed = ::unlink(path.c_str()) == 0;
    }
    if (lease == 1) ReleaseLease(fd);
    ::close(fd);
    return removed;
  }

  int TakeLease(int fd) override {
#if defined(F_SETLEASE) && defined(F_SETSIG)
    // An open elsewhere meanwhile waits for the lease to be let go and
    // signals its holder: with SIGIO, the default, where that ends nothing
    // (see InstallSignalProtection), else with SIGURG, which is ignored.
    if (!LeaseSignalHarmless() && ::fcntl(fd, F_SETSIG, SIGURG) != 0) return -1;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return 1;
    return errno == EAGAIN || errno == EBUSY ? 0 : -1;
#else
    (void)fd;
    return -1;
#endif
  }

  void ReleaseLease(int fd) override {
#ifdef F_SETLEASE
    (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
#else
    (void)fd;
#endif
  }

  int Lock(int fd) override {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    return errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
  }

  bool HasAttributes(const std::string& path, int fd) override {
    std::string names;
    return !AttributeNames(-1, path, fd, names) || !names.empty();
  }

  bool HasAttributesIn(int folder, const std::string& path) override {
    if (NamesNoFile(path)) return true;
    std::string names;
    return !AttributeNames(folder, path, -1, names) || !names.empty();
  }

  bool CopyMetadata(const std::string& path, const FileFacts& facts, int fd) override {
    bool kept = true;
    std::string own;
    std::string fresh;
    if (!AttributeNames(-1, path, -1, own) || !AttributeNames(-1, std::string(), fd, fresh)) kept = false;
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
    if (::fstat(fd, &now) != 0) return false;
    const uid_t owner = static_cast<uid_t>(facts.owner);
    const gid_t group = static_cast<gid_t>(facts.group);
    if (now.st_uid != owner || now.st_gid != group) {
      // A user who may not give the file away may still give it a group of
      // their own.
      if (::fchown(fd, owner, group) != 0) {
        [[maybe_unused]] const int group_only = ::fchown(fd, static_cast<uid_t>(-1), group);
      }
      if (::fstat(fd, &now) != 0) now.st_uid = now.st_gid = static_cast<uid_t>(-1);
    }
    mode_t mode = static_cast<mode_t>(facts.mode & 07777);
    if (now.st_uid != owner) mode &= ~static_cast<mode_t>(S_ISUID);
    if (now.st_gid != group) mode &= ~static_cast<mode_t>(S_ISGID);
    if (mode != (facts.mode & 07777)) kept = false;
    if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) kept = false;
    return kept;
  }

  void KeepMode(int fd, unsigned mode) override {
    // The umask applies to a new page; an existing page keeps its mode.
    const int mask = CurrentUmask();
    if (mask < 0 || (mode & 0777 & ~static_cast<unsigned>(mask)) != mode) {
      (void)::fchmod(fd, static_cast<mode_t>(mode));
    }
  }
};

}  // namespace

// Asked once: every temporary file's name holds it, and the program does not
// fork.
unsigned long ProcessId() {
  static const unsigned long pid = static_cast<unsigned long>(::getpid());
  return pid;
}

FileSystem& SystemFileSystem() {
  static PosixFileSystem* files = new PosixFileSystem;  // never destroyed: threads may use it at exit
  return *files;
}

}  // namespace kartownik

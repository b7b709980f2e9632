// POSIX file access for the text-stream layer.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/text_stream.h"

namespace kartownik {
namespace {

std::atomic<unsigned> g_temp_counter{0};

bool WriteAll(int fd, const char* data, std::size_t size) {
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

// A path with a NUL byte (from a damaged list file, say) names no file: the
// system would see only its part before the NUL, which is another file.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (NamesNoFile(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  bytes.resize(size);
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a read error counts as the end of the file
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  ::close(fd);
  return true;
}

namespace {

// The file that writing path replaces: a link is written through, as opening
// it for writing would. A dangling link too: the file is then created where it
// points, or not at all when that folder is missing.
std::string ResolveTarget(const std::string& path) {
  std::string target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat lst;
    if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) break;
    const std::string to(link, static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    target = to[0] == '/' || slash == std::string::npos ? to : target.substr(0, slash + 1) + to;
  }
  return target;
}

// Checks what opening target for writing would refuse (a folder, no write
// permission, a missing folder) without touching it. exists and mode tell
// about a file already there.
bool ProbeTarget(const std::string& target, bool& exists, mode_t& mode) {
  exists = false;
  mode = 0666;
  const int probe = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe >= 0) {
    struct stat st;
    const bool regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
    ::close(probe);
    if (!regular) return false;
    exists = true;
    mode = st.st_mode & 07777;
    return true;
  }
  if (errno != ENOENT) return false;
  // A new file: its folder must exist and take new files.
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

bool ProbeWritable(const std::string& path) {
  if (NamesNoFile(path)) return false;
  bool exists;
  mode_t mode;
  return ProbeTarget(ResolveTarget(path), exists, mode);
}

bool FileModTime(const std::string& path, long long& nanoseconds) {
  if (NamesNoFile(path)) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  nanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

bool AtomicFile::Open(const std::string& path) {
  Discard();
  failed_ = false;
  if (NamesNoFile(path)) return false;
  path_ = ResolveTarget(path);
  bool exists;
  mode_t mode;
  if (!ProbeTarget(path_, exists, mode)) return false;
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path_ = dir + "." + base + "." + std::to_string(::getpid()) + "-" +
                 std::to_string(g_temp_counter.fetch_add(1)) + ".tmp";
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd_ >= 0) {
      // The umask applies to a new page; an existing page keeps its mode.
      if (exists) (void)::fchmod(fd_, mode);
      return true;
    }
    if (errno != EEXIST) break;
  }
  temp_path_.clear();
  return false;
}

bool AtomicFile::FlushBuffer() {
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) failed_ = true;
  buffer_.clear();
  return !failed_;
}

bool AtomicFile::Close() {
  if (fd_ >= 0) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) failed_ = true;
  }
  if (failed_) {
    Discard();
    return false;
  }
  return !temp_path_.empty();
}

bool AtomicFile::Commit() {
  if (!Close()) return false;
  const bool ok = ::rename(temp_path_.c_str(), path_.c_str()) == 0;
  if (!ok) ::unlink(temp_path_.c_str());
  temp_path_.clear();
  return ok;
}

void AtomicFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

}  // namespace kartownik

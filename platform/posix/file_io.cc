// POSIX file access for the text-stream layer and the runs.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/file_io.h"

namespace kartownik {
namespace {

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
  // A read of a regular file gives less than it was asked for only at the
  // file's end, so a file smaller than this first read's room takes one
  // read and nothing more. The read is at an offset, which a named pipe, a
  // terminal or a socket refuses; a read that fills the room, gives nothing
  // or fails looks at the file: whether it is a regular file, and how large.
  char first[64 << 10];
  const std::size_t room = most < sizeof first ? static_cast<std::size_t>(most) + 1 : sizeof first;
  ssize_t n;
  do {
    n = ::pread(fd, first, room, 0);
  } while (n < 0 && errno == EINTR);
  std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (got > 0 && got < room) {
    try {
      bytes.assign(first, got);
    } catch (const std::exception&) {
      ::close(fd);
      bytes.clear();
      return false;
    }
    ::close(fd);
    return true;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (static_cast<std::uint64_t>(st.st_size) > most || got > most) {
    ::close(fd);
    if (larger != nullptr) *larger = true;
    return false;
  }
  // One byte more than the file holds, so that its end shows as a short read
  // and a file that stays as it is takes a single read more.
  try {
    bytes.resize(std::max(static_cast<std::size_t>(st.st_size), got) + 1);
  } catch (const std::exception&) {
    ::close(fd);  // larger than the memory can hold: it cannot be read
    bytes.clear();
    return false;
  }
  std::memcpy(bytes.data(), first, got);
  for (;;) {
    if (got == bytes.size()) {  // the file grew while it was read
      try {
        bytes.resize(bytes.size() * 2);
      } catch (const std::exception&) {
        break;
      }
    }
    n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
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

bool FileModTime(const std::string& path, long long& nanoseconds) {
  if (NamesNoFile(path)) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  nanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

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

FolderLock::FolderLock(const std::string& file_path) {
  const std::string dir = FolderPartOf(file_path);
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

}  // namespace kartownik

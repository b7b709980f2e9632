#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_id.h"

namespace kartownik {

namespace {

#ifdef O_PATH
// The folder is only a place to look up from: searching it is all the
// lookups need, as along the whole path.
constexpr int kLookUpFrom = O_PATH;
#else
constexpr int kLookUpFrom = O_RDONLY;
#endif

void Take(const struct stat& st, FileId& id, std::uint64_t* size) {
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
}

long long ModTime(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

bool IdentifyFile(const std::string& path, FileId& id, std::uint64_t* size) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  Take(st, id, size);
  return true;
}

FileIdentifier::~FileIdentifier() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

namespace {

// A stat of path, from the folder held open (held, held_fd) when it is the
// path's; another folder is opened and held in its place.
bool StatFrom(std::string& held, int& held_fd, const std::string& path, struct stat& st) {
  if (path.find('\0') != std::string::npos) return false;
  const std::size_t slash = path.rfind('/');
  // A name alone, or one that ends in a slash (a folder), is looked up whole.
  if (slash == std::string::npos || slash + 1 == path.size()) return ::stat(path.c_str(), &st) == 0;
  const std::string_view folder(path.data(), slash + 1);
  if (held_fd < 0 || folder != held) {
    if (held_fd >= 0) ::close(held_fd);
    held.assign(folder);
    held_fd = ::open(held.c_str(), kLookUpFrom | O_DIRECTORY | O_CLOEXEC);
    if (held_fd < 0) {
      held.clear();
      return ::stat(path.c_str(), &st) == 0;  // it says why, as the whole path does
    }
  }
  return ::fstatat(held_fd, path.c_str() + slash + 1, &st, 0) == 0;
}

}  // namespace

bool FileIdentifier::Identify(const std::string& path, FileId& id, std::uint64_t* size) {
  struct stat st;
  if (!StatFrom(folder_, folder_fd_, path, st)) return false;
  Take(st, id, size);
  return true;
}

bool FileIdentifier::Look(const std::string& path, FileId& id, long long& mod_time) {
  struct stat st;
  id = FileId{};
  if (!StatFrom(folder_, folder_fd_, path, st)) return false;
  Take(st, id, nullptr);
  mod_time = ModTime(st);
  return true;
}

std::string NameKey(std::string_view path) { return std::string(path); }

}  // namespace kartownik

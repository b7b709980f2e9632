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

bool FileIdentifier::Identify(const std::string& path, FileId& id, std::uint64_t* size) {
  const std::size_t slash = path.rfind('/');
  // A name alone, or one that ends in a slash (a folder), is looked up whole.
  if (slash == std::string::npos || slash + 1 == path.size()) return IdentifyFile(path, id, size);
  if (path.find('\0') != std::string::npos) return false;
  const std::string_view folder(path.data(), slash + 1);
  if (folder_fd_ < 0 || folder != folder_) {
    if (folder_fd_ >= 0) ::close(folder_fd_);
    folder_.assign(folder);
    folder_fd_ = ::open(folder_.c_str(), kLookUpFrom | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0) {
      folder_.clear();
      return IdentifyFile(path, id, size);  // it says why, as the whole path does
    }
  }
  struct stat st;
  if (::fstatat(folder_fd_, path.c_str() + slash + 1, &st, 0) != 0) return false;
  Take(st, id, size);
  return true;
}

std::string NameKey(std::string_view path) { return std::string(path); }

}  // namespace kartownik

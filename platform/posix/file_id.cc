#include <sys/stat.h>

#include "platform/file_id.h"

namespace kartownik {

bool IdentifyFile(const std::string& path, FileId& id, std::uint64_t* size) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id.device = static_cast<std::uint64_t>(st.st_dev);
  id.file = static_cast<std::uint64_t>(st.st_ino);
  if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

}  // namespace kartownik

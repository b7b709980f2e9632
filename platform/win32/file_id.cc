#include <windows.h>

#include "platform/file_id.h"
#include "platform/file_io.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wide_path.h"

namespace kartownik {

bool IdentifyFile(const std::string& path, FileId& id, std::uint64_t* size) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // No access rights are asked for: the handle only reads the file's
  // information, so a file that is open elsewhere is identified too.
  HANDLE file = ::CreateFileW(wide.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  if (!ok) return false;
  id.device = info.dwVolumeSerialNumber;
  id.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (size != nullptr) {
    *size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return true;
}

FileIdentifier::~FileIdentifier() = default;

// Windows looks a name up whole each time.
bool FileIdentifier::Identify(const std::string& path, FileId& id, std::uint64_t* size) {
  return IdentifyFile(path, id, size);
}

bool FileIdentifier::Look(const std::string& path, FileId& id, long long& mod_time) {
  id = FileId{};
  if (!FileModTime(path, mod_time)) return false;
  if (!IdentifyFile(path, id)) id = FileId{};
  return true;
}

std::string NameKey(std::string_view path) {
  const std::wstring wide = Utf8ToUtf16(path);
  if (wide.empty()) return std::string(path);
  const int n = static_cast<int>(wide.size());
  // The simple upper-case mapping of no language, which is what file names
  // are compared by (no Turkish dotted I, no ß to SS).
  std::wstring upper(wide.size(), L'\0');
  if (::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), n, upper.data(), n,
                      nullptr, nullptr, 0) != n) {
    return std::string(path);
  }
  return Utf16ToUtf8(upper);
}

}  // namespace kartownik

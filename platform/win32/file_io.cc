// Windows file access for the text-stream layer.
//
// Paths. The program holds its paths in UTF-8 on every system (the list
// files' Windows-1250 text is converted as it is read, the command line comes
// from the wide one). Each path is converted to UTF-16 and the wide-character
// calls are used: every name Windows can hold is reached, whatever the ANSI
// code page, and a path longer than MAX_PATH is taken in its \\?\ form,
// which WidePath() gives such a path and which only the wide calls accept.

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>

#include <cstdint>
#include <cwchar>
#include <vector>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>

#include "platform/file_id.h"
#include "platform/file_io.h"
#include "platform/win32/wide_path.h"

namespace kartownik {
namespace {


// A path with a NUL byte (from a damaged list file, say) names no file: the
// system would see only its part before the NUL, which is another file.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

// Paths from this length on get the \\?\ form: below MAX_PATH (260) by the
// room the directory calls keep for a file name.
constexpr std::size_t kLongPath = MAX_PATH - 12;

// A UTF-8 path as UTF-16; empty when it names no file (not UTF-8 either).
std::wstring FromUtf8(const std::string& path) {
  // No Windows path is longer than 32767 characters.
  if (path.empty() || path.size() > 32767 || NamesNoFile(path)) return std::wstring();
  const int size = static_cast<int>(path.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), size, wide.data(), n);
  return wide;
}

// The absolute form of a path: "." and ".." resolved and every "/" turned
// into "\"; empty when the system cannot make it.
std::wstring FullPath(const std::wstring& wide) {
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return std::wstring();
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return std::wstring();
  full.resize(got);
  return full;
}

}  // namespace

std::wstring WidePath(const std::string& path) {
  std::wstring wide = FromUtf8(path);
  if (wide.size() < kLongPath || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  // The \\?\ form is taken as it stands, so it must be whole.
  const std::wstring full = FullPath(wide);
  if (full.empty()) return wide;
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;               // a device
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

bool ReadFileBytes(const std::string& path, std::string& bytes, std::uint64_t most, bool* larger) {
  bytes.clear();
  if (larger != nullptr) *larger = false;
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS, so it fails here.
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    ::CloseHandle(file);
    return false;
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > most) {
    ::CloseHandle(file);
    if (larger != nullptr) *larger = true;
    return false;
  }
  try {
    // One byte more than the file holds, so that its end shows as a short read.
    bytes.resize(static_cast<std::size_t>(size.QuadPart) + 1);
  } catch (const std::exception&) {
    ::CloseHandle(file);  // larger than the memory can hold: it cannot be read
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
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
    if (!::ReadFile(file, bytes.data() + got, want, &n, nullptr) || n == 0) break;
    got += n;
  }
  bytes.resize(got);
  ::CloseHandle(file);
  return true;
}

// The run-time library's descriptors: 8192 at most, and files are held by
// handles besides.
std::size_t OpenFilesAllowed() { return 2048; }

std::uint64_t MemoryAvailable() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return UINT64_MAX;
  return std::min<std::uint64_t>(status.ullAvailPhys + status.ullAvailPageFile / 2,
                                 status.ullAvailVirtual);
}

std::string NarrowName(const wchar_t* name) {
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, nullptr, 0, nullptr,
                                      nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}


bool FileModTime(const std::string& path, long long& nanoseconds) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (wide.empty() || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  ULARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // 100-nanosecond ticks since 1601 to nanoseconds since 1970.
  nanoseconds = (static_cast<long long>(t.QuadPart) - 116444736000000000LL) * 100;
  return true;
}


FolderLock::FolderLock(const std::string& file_path) {
  const std::string dir = FolderPartOf(file_path);
  const std::wstring wide = WidePath(dir.empty() ? std::string(".") : dir);
  if (wide.empty()) return;
  std::wstring full = FullPath(wide);
  if (full.empty()) return;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  const std::string key = NameKey(NarrowName(full.c_str()));
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  wchar_t suffix[40];
  ::swprintf(suffix, 40, L"Kartownik.FolderLock.%016llx", static_cast<unsigned long long>(hash));
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, (std::wstring(L"Global\\") + suffix).c_str());
  if (mutex == nullptr) mutex = ::CreateMutexW(nullptr, FALSE, (std::wstring(L"Local\\") + suffix).c_str());
  if (mutex == nullptr) return;
  // WAIT_ABANDONED: its holder ended without releasing it; the turn is ours.
  const DWORD waited = ::WaitForSingleObject(mutex, INFINITE);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    ::CloseHandle(mutex);
    return;
  }
  fd_ = static_cast<int>(::HandleToLong(mutex));
}

FolderLock::~FolderLock() {
  if (fd_ == -1) return;
  HANDLE mutex = ::LongToHandle(fd_);
  ::ReleaseMutex(mutex);
  ::CloseHandle(mutex);
}

}  // namespace kartownik

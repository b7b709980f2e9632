// Windows file access for the text-stream layer. Paths are 8-bit strings in
// the system's ANSI code page (Windows-1250 on Polish systems), as the
// program's list files and settings hold them, so the A functions are used.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

#include "platform/file_primitives.h"
#include "platform/file_io.h"

namespace kartownik {
namespace {

std::atomic<unsigned> g_temp_counter{0};


std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What opening target for writing would refuse: a folder, a read-only file,
// a missing folder.
bool ProbeTarget(const std::string& target, bool& exists) {
  exists = false;
  const DWORD attributes = ::GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    exists = true;
    return true;
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) return false;
  const std::string dir = FolderOf(target);
  if (dir.empty()) return true;
  const DWORD dir_attributes = ::GetFileAttributesA(dir.c_str());
  return dir_attributes != INVALID_FILE_ATTRIBUTES && (dir_attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A path with a NUL byte (from a damaged list file, say) names no file: the
// system would see only its part before the NUL, which is another file.
bool NamesNoFile(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (NamesNoFile(path)) return false;
  HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    ::CloseHandle(file);
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(bytes.size() + 65536);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
    if (!::ReadFile(file, bytes.data() + got, want, &n, nullptr) || n == 0) break;
    got += n;
  }
  bytes.resize(got);
  ::CloseHandle(file);
  return true;
}

bool WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
    const int n = ::_write(fd, data, chunk);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SyncFile(int fd) { return ::_commit(fd) == 0; }

// Each file is synced by itself, before it is closed.
void StartWriteback(int) {}
bool DeviceOf(int, unsigned long long&) { return false; }
bool SyncClosedFile(const std::string&) { return false; }
bool SyncFileSystem(const std::string&) { return false; }

bool CloseFile(int fd) { return ::_close(fd) == 0; }

// NTFS journals its folder entries; a folder cannot be flushed as a file is.
bool SyncFolder(const std::string&) { return true; }

// A dead process's temporary files are not looked for here yet.
void RemoveStaleTemps(const std::string&) {}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

bool RenameOver(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::string& path) { ::DeleteFileA(path.c_str()); }

bool ProbeWritable(const std::string& path) {
  bool exists;
  return ProbeTarget(path, exists);
}

bool FileModTime(const std::string& path, long long& nanoseconds) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  ULARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // 100-nanosecond ticks since 1601 to nanoseconds since 1970.
  nanoseconds = (static_cast<long long>(t.QuadPart) - 116444736000000000LL) * 100;
  return true;
}

bool AtomicFile::Open(const std::string& path, bool sync) {
  Discard();
  failed_ = false;
  sync_ = sync;
  path_ = path;
  if (NamesNoFile(path)) return false;
  bool exists;
  if (!ProbeTarget(path_, exists)) return false;
  const std::string dir = FolderOf(path_);
  const std::string base = path_.substr(dir.size());
  RemoveStaleTempsOnce(dir);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path_ = dir + TempFileName(base, ProcessId(), g_temp_counter.fetch_add(1));
    fd_ = CreateTemp(temp_path_, [&] {
      return ::_open(temp_path_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
    });
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  temp_path_.clear();
  return false;
}

// Folders are not locked here yet.
FolderLock::FolderLock(const std::string&) {}
FolderLock::~FolderLock() {}

bool InstallSignalProtection() { return false; }

}  // namespace kartownik

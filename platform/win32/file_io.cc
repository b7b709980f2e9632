// Windows file access for the text-stream layer.
//
// Paths. The program holds its paths in UTF-8 on every system (the list
// files' Windows-1250 text is converted as it is read, the command line comes
// from the wide one). Each path is converted to UTF-16 and the wide-character
// calls are used: every name Windows can hold is reached, whatever the ANSI
// code page, and a path longer than MAX_PATH is taken in its \\?\ form,
// which WidePath() gives such a path and which only the wide calls accept.
//
// Replacing a file. The temporary file is flushed to the disk and then moved
// over the target with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH): one rename, atomic on NTFS, so a reader sees the
// old page or the new one and never a mix, as rename() on POSIX; the call
// returns only once the move is on the disk. ReplaceFileW is not used: it
// works in several steps (it can fail half-way and leave the target under
// another name), needs a second path for a page that does not exist yet, and
// what it keeps of the old file (its security descriptor, creation time,
// short name) means nothing for a generated page.
//
// A page that another process holds open without sharing delete access (an
// editor, a browser, a virus scanner) cannot be replaced: the move fails with
// a sharing violation and the old page stays. Such a hold is often brief, so
// the move is tried a few times before it gives up.
//
// Stale temporary files. A run that was killed leaves its temporary files
// (named by TempFileName, with its process number). A run holds each of its
// temporary files open from its creation until just before its rename (see
// HoldLock). The sweep removes one only when no process runs under that
// number on this machine and the file opens with no sharing at all, which
// fails while anyone holds it open (a run on another machine, over a network
// share, whose number means nothing here): it is removed through that
// handle, so no one can open it meanwhile. A file of another user is left
// alone.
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
#include "platform/file_primitives.h"
#include "platform/win32/wide_path.h"

namespace kartownik {
namespace {

std::atomic<unsigned> g_temp_counter{0};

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

namespace {

// What opening target for writing would refuse: a folder, a read-only file,
// a missing folder, a path that runs through a file.
bool ProbeTarget(const std::string& target) {
  const std::wstring wide = WidePath(target);
  if (wide.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
  }
  if (::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  const std::string dir = FolderOf(target);
  if (dir.empty()) return true;
  const std::wstring wide_dir = WidePath(dir);
  const DWORD dir_attributes = wide_dir.empty() ? INVALID_FILE_ATTRIBUTES
                                                : ::GetFileAttributesW(wide_dir.c_str());
  return dir_attributes != INVALID_FILE_ATTRIBUTES && (dir_attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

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

// The text reaches the disk before the rename that makes it the page.
bool SyncFile(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
}

// Each file is synced by itself, before it is closed.
void StartWriteback(int) {}
bool DeviceOf(int, unsigned long long&) { return false; }
bool SyncClosedFile(const std::string&) { return false; }
bool SyncFileSystem(const std::string&) { return false; }

bool CloseFile(int fd) { return ::_close(fd) == 0; }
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
// The handle itself marks the file as held (see RemoveStaleTemps): it stays
// open until just before the rename, which it would refuse.
int HoldLock(int fd) { return fd; }

// A file replaced by MoveFileExW is freed at once: Open holds none, so this
// is never called with a descriptor of it.
void CloseReplaced(int fd) { ::_close(fd); }

// NTFS journals its folder entries; a folder cannot be flushed as a file is.
bool SyncFolder(const std::string&) { return true; }
bool FolderSyncedOnDevice(const std::string&) { return false; }

namespace {

// Whether a process with this id runs on this machine; true when that
// cannot be told (another user's process may not be opened).
bool ProcessRuns(unsigned long pid) {
  if (pid == 0 || pid > 0xFFFFFFFFul) return false;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return runs;
}

// A copy of one SID of this process's token (the user, or the default owner
// of what it creates: the Administrators group in an elevated run).
std::vector<unsigned char> TokenSid(TOKEN_INFORMATION_CLASS which) {
  std::vector<unsigned char> sid;
  HANDLE token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  ::GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<unsigned char> info(size);
  if (size > 0 && ::GetTokenInformation(token, which, info.data(), size, &size)) {
    PSID found = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                    : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    if (found != nullptr && ::IsValidSid(found)) {
      const unsigned char* bytes = static_cast<const unsigned char*>(found);
      sid.assign(bytes, bytes + ::GetLengthSid(found));
    }
  }
  ::CloseHandle(token);
  return sid;
}

// Whether the open file belongs to another user. A file system that keeps
// no owners (FAT) names none, and such a file is nobody else's.
bool OwnedByAnother(HANDLE file) {
  static const std::vector<unsigned char> user = TokenSid(TokenUser);
  static const std::vector<unsigned char> owner_of_new = TokenSid(TokenOwner);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool another = false;
  if (owner != nullptr && ::IsValidSid(owner)) {
    auto is = [owner](const std::vector<unsigned char>& sid) {
      return !sid.empty() && ::EqualSid(owner, const_cast<unsigned char*>(sid.data()));
    };
    another = !is(user) && !is(owner_of_new);
  }
  ::LocalFree(descriptor);
  return another;
}

// Removes the temporary file path when it is stale. Opening it with no
// sharing at all is the test that no one holds it: a replacement under way
// holds its file open from its creation on, and until the file is renamed
// its process runs. While this handle holds the file no one else can open
// it, and the file goes when the handle closes.
void RemoveIfStale(const std::string& path, unsigned long pid) {
  if (pid == ProcessId() || ProcessRuns(pid)) return;
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return;
  HANDLE file = ::CreateFileW(wide.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;  // held, gone, or not ours to remove
  BY_HANDLE_FILE_INFORMATION info;
  // Only a plain file with this one name: not a link or junction, nor a
  // second name of someone's file.
  if (::GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nNumberOfLinks == 1 && !OwnedByAnother(file)) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  }
  ::CloseHandle(file);
}

// A UTF-16 file name as UTF-8; empty when it cannot be converted.
std::string ToUtf8(const wchar_t* name) {
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, nullptr, 0, nullptr,
                                      nullptr);
  if (n <= 1) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, name, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

}  // namespace

// Windows names no file numbers in a listing: every name is looked up.
void RemoveStaleTemps(const std::string& dir, FolderEntries* listing) {
  if (listing != nullptr) listing->Finish(0);
  const std::wstring pattern = WidePath((dir.empty() ? std::string(".\\") : dir) + "*");
  if (pattern.empty()) return;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Ours begin with a dot; the pages and data files are passed over.
    if (found.cFileName[0] != L'.' ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      continue;
    }
    const std::string name = ToUtf8(found.cFileName);
    unsigned long pid = 0;
    if (!name.empty() && ParseTempFileName(name, pid)) RemoveIfStale(dir + name, pid);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

// A replacing rename costs no more than any other here, and a file is
// always written into one created for it.
FolderTraits ExamineFolder(const std::string&) { return FolderTraits(); }
int OpenSpare(const std::string&, unsigned, std::uint64_t&) { return -1; }
bool CutFile(int fd, std::uint64_t size) {
  return ::_chsize_s(fd, static_cast<long long>(size)) == 0;
}
Exchange ExchangeFiles(const std::string&, const std::string&) { return Exchange::kRefused; }

bool RenameOver(const std::string& from, const std::string& to) {
  const std::wstring wide_from = WidePath(from);
  const std::wstring wide_to = WidePath(to);
  if (wide_from.empty() || wide_to.empty()) return false;
  for (DWORD wait = 10;; wait *= 2) {
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (wait > 80 || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
                      error != ERROR_ACCESS_DENIED)) {
      return false;
    }
    ::Sleep(wait);  // 10, 20, 40 and 80 ms: a scanner's hold is over by then
  }
}

void RemoveFile(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (!wide.empty()) ::DeleteFileW(wide.c_str());
}

bool ProbeWritable(const std::string& path) { return ProbeTarget(path); }

// No folder keeps spares here.
void PrepareSpares(const std::string&, std::size_t) {}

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

bool AtomicFile::Open(const std::string& path, bool sync, bool) {
  Discard();
  failed_ = false;
  sync_ = sync;
  path_ = path;
  if (!ProbeTarget(path_)) return false;
  const std::string dir = FolderOf(path_);
  const std::string base = path_.substr(dir.size());
  RemoveStaleTempsOnce(dir);
  written_ = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path_ = dir + TempFileName(base, ProcessId(), g_temp_counter.fetch_add(1));
    const std::wstring wide = WidePath(temp_path_);
    if (wide.empty()) break;
    fd_ = CreateTemp(temp_path_, [&] {
      // Shared for deletion, so that an interrupt can remove it while it is
      // being written. Not inherited by child processes.
      HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST : EACCES;
        return -1;
      }
      const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
      if (fd < 0) {
        ::CloseHandle(handle);
        ::DeleteFileW(wide.c_str());
        errno = EMFILE;
      }
      return fd;
    });
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  temp_path_.clear();
  return false;
}

// A folder cannot be locked as a file is: the lock is a named mutex of the
// folder, its full path in upper case (names that differ in case are one
// folder), hashed into the name. In the Global namespace, so that users of
// other sessions take turns too; where that cannot be made, in the session's.
// The handle is kept in fd_ as Windows allows (kernel handles have 32
// significant bits).
FolderLock::FolderLock(const std::string& file_path) {
  const std::string dir = FolderOf(file_path);
  const std::wstring wide = WidePath(dir.empty() ? std::string(".") : dir);
  if (wide.empty()) return;
  std::wstring full = FullPath(wide);
  if (full.empty()) return;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  const std::string key = NameKey(ToUtf8(full.c_str()));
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

namespace {

// Ctrl-C, Ctrl-Break and closing the console window: remove the temporary
// files, then let the system's own handler end the process. The handler runs
// in a thread of its own while the others go on; none of them can create or
// rename a temporary file after this (a file being written is removed as
// soon as its handle closes, at the latest when the process ends).
BOOL WINAPI OnConsoleControl(DWORD event) {
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && RunInterruptHandler()) return TRUE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    RemoveAllTemps();
  }
  return FALSE;
}

}  // namespace

bool InstallSignalProtection() { return ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0; }

}  // namespace kartownik

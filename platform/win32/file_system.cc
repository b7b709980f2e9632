// The file system's calls on Windows. Files are not exchanged there and no
// spare is kept: every page takes a new file and a rename.
//
// Replacing a file. The temporary file is flushed to the disk and then moved
// over the target with MoveFileExW(MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH): one rename, atomic on NTFS, so a reader sees the
// old page or the new one and never a mix, as rename() on POSIX; the call
// returns only once the move is on the disk. ReplaceFileW is not used: it
// works in several steps (it can fail half-way and leave the target under
// another name) and needs a second path for a page that does not exist yet.
//
// A page's own security and attributes. The new file has what the folder
// gives a new file; where the page has something of its own (a protected
// DACL or entries of its own, another owner, group or label; hidden, system,
// not indexed, see own_security.h), CopyMetadata gives it to the new file
// before the rename, part by part, from the page's security descriptor as
// the system gives it. The new file is opened with the rights to take it
// (WRITE_DAC, WRITE_OWNER). Another owner is given only where the process
// may: the user's own SID or, in an elevated run, with the restore
// privilege. What cannot be given leaves the new file's, and the run says so.
// Everything is done to the new file while it has no name but its
// temporary one: a failure anywhere leaves the page as it was.
//
// A page that another process holds open without sharing delete access (an
// editor, a browser, a virus scanner) cannot be replaced: the move fails with
// a sharing violation and the old page stays. Such a hold is often brief, so
// the move is tried a few times before it gives up.
//
// Stale temporary files. A run that was killed leaves its temporary files
// (named by TempFileName, with its process number). A run holds each of its
// temporary files open from its creation until just before its rename (see
// CreateFile). The sweep removes one only when no process runs under that
// number on this machine and the file opens with no sharing at all, which
// fails while anyone holds it open (a run on another machine, over a network
// share, whose number means nothing here): it is removed through that
// handle, so no one can open it meanwhile. A file of another user is left
// alone.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <aclapi.h>

#include <winioctl.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/own_security.h"
#include "platform/win32/wide_path.h"

namespace kartownik {
namespace {

bool ProcessRuns(unsigned long pid) {
  if (pid == 0 || pid > 0xFFFFFFFFul) return false;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  const bool runs = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return runs;
}

// A copy of one SID of this process's token (the user, the default owner of
// what it creates: the Administrators group in an elevated run, or the
// primary group of what it creates).
std::vector<unsigned char> TokenSid(TOKEN_INFORMATION_CLASS which) {
  std::vector<unsigned char> sid;
  HANDLE token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
  DWORD size = 0;
  ::GetTokenInformation(token, which, nullptr, 0, &size);
  std::vector<unsigned char> info(size);
  if (size > 0 && ::GetTokenInformation(token, which, info.data(), size, &size)) {
    PSID found = which == TokenUser    ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                 : which == TokenOwner ? reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner
                                       : reinterpret_cast<TOKEN_PRIMARY_GROUP*>(info.data())->PrimaryGroup;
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

std::string SidBytes(PSID sid) {
  if (sid == nullptr || !::IsValidSid(sid)) return std::string();
  return std::string(static_cast<const char*>(sid), ::GetLengthSid(sid));
}

// The parts of the open file's security descriptor, self-relative; false
// when it cannot be read.
bool ReadDescriptor(HANDLE file, SECURITY_INFORMATION parts, std::vector<unsigned char>& descriptor) {
  DWORD size = 0;
  descriptor.resize(256);
  for (;;) {
    if (::GetKernelObjectSecurity(file, parts, descriptor.data(), static_cast<DWORD>(descriptor.size()), &size)) {
      return true;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size <= descriptor.size()) return false;
    descriptor.resize(size);
  }
}

// A file's security descriptor (owner, group, DACL, label) as read.
struct Security {
  SecurityFacts facts;
  std::vector<unsigned char> descriptor;
};

// Reads the security and attributes of the open file (opened with at least
// READ_CONTROL and FILE_READ_ATTRIBUTES); false when they cannot be read.
bool ReadSecurity(HANDLE file, Security& security) {
  SecurityFacts& facts = security.facts;
  facts = SecurityFacts();
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file, &info)) return false;
  facts.attributes = info.dwFileAttributes;
  const SECURITY_INFORMATION parts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (!ReadDescriptor(file, parts | LABEL_SECURITY_INFORMATION, security.descriptor) &&
      !ReadDescriptor(file, parts, security.descriptor)) {
    // A file system that keeps no security (FAT) has none to keep.
    DWORD flags = 0;
    return ::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_PERSISTENT_ACLS) == 0;
  }
  facts.known = true;
  const PSECURITY_DESCRIPTOR descriptor = security.descriptor.data();
  // The label is read with the rest where the system keeps one.
  PACL sacl = nullptr;
  BOOL sacl_present = FALSE;
  PSID sid = nullptr;
  BOOL defaulted = FALSE;
  if (::GetSecurityDescriptorOwner(descriptor, &sid, &defaulted)) facts.owner = SidBytes(sid);
  if (::GetSecurityDescriptorGroup(descriptor, &sid, &defaulted)) facts.group = SidBytes(sid);
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return false;
  facts.dacl_present = present && dacl != nullptr;
  if (facts.dacl_present) {
    facts.dacl.assign(reinterpret_cast<const char*>(dacl), dacl->AclSize);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
      void* entry = nullptr;
      if (::GetAce(dacl, i, &entry) && (static_cast<ACE_HEADER*>(entry)->AceFlags & INHERITED_ACE) == 0) {
        facts.dacl_own_entries = true;
      }
    }
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (::GetSecurityDescriptorControl(descriptor, &control, &revision)) {
    facts.dacl_protected = (control & SE_DACL_PROTECTED) != 0;
  }
  if (::GetSecurityDescriptorSacl(descriptor, &sacl_present, &sacl, &defaulted) && sacl_present &&
      sacl != nullptr && sacl->AceCount > 0) {
    facts.label.assign(reinterpret_cast<const char*>(sacl), sacl->AclSize);
  }
  return true;
}

// Opens path (not followed) only to read its security and attributes.
HANDLE OpenToLookAt(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(wide.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether this process may now give files owners other than its user: the
// restore privilege, where its token holds it (an elevated run), enabled
// once.
bool MayGiveOwners() {
  static const bool enabled = [] {
    HANDLE token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool done = ::LookupPrivilegeValueW(nullptr, L"SeRestorePrivilege", &privileges.Privileges[0].Luid) &&
                      ::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                      ::GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED
    ::CloseHandle(token);
    return done;
  }();
  return enabled;
}

// Gives file the parts of descriptor; the owner, where the process may not
// give it, after the restore privilege is enabled.
bool GiveSecurity(HANDLE file, SECURITY_INFORMATION part, std::vector<unsigned char>& descriptor) {
  if (::SetKernelObjectSecurity(file, part, descriptor.data())) return true;
  return part == OWNER_SECURITY_INFORMATION && ::GetLastError() == ERROR_INVALID_OWNER && MayGiveOwners() &&
         ::SetKernelObjectSecurity(file, part, descriptor.data());
}

// Gives the new file what the page has of its own (see PlanSecurityCopy);
// false when any of it could not be given.
bool GiveOwnSecurity(Security& page, HANDLE file) {
  Security fresh;
  if (!ReadSecurity(file, fresh)) return false;
  const SecurityCopy copy = PlanSecurityCopy(page.facts, fresh.facts);
  bool given = !copy.impossible;
  // Attributes first: setting them may change what a file system without
  // descriptors of its own makes of the permissions.
  if (copy.set_attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = copy.attributes;  // times 0: left as they are
    given = ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) && given;
  }
  if (copy.compression >= 0) {
    USHORT format = copy.compression != 0 ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
    DWORD returned = 0;
    given = ::DeviceIoControl(file, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                              nullptr) &&
            given;
  }
  if (copy.dacl) given = GiveSecurity(file, DACL_SECURITY_INFORMATION, page.descriptor) && given;
  if (copy.group) given = GiveSecurity(file, GROUP_SECURITY_INFORMATION, page.descriptor) && given;
  if (copy.label) given = GiveSecurity(file, LABEL_SECURITY_INFORMATION, page.descriptor) && given;
  if (copy.owner) given = GiveSecurity(file, OWNER_SECURITY_INFORMATION, page.descriptor) && given;
  // A file system may take an owner or group it does not keep without a
  // word (Wine's keeps none): looked at again.
  if (given && (copy.owner || copy.group)) {
    given = ReadSecurity(file, fresh) && fresh.facts.owner == page.facts.owner &&
            fresh.facts.group == page.facts.group;
  }
  return given;
}

// Removes the temporary file path when it is stale. Opening it with no
// sharing at all is the test that no one holds it: a replacement under way
// holds its file open from its creation on, and until the file is renamed
// its process runs. While this handle holds the file no one else can open
// it, and the file goes when the handle closes.
bool RemoveUnusedFile(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return false;
  // No sharing: the open fails while anyone holds the file open (a build
  // holds each of its temporary files until just before its rename).
  HANDLE file = ::CreateFileW(wide.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;  // held, gone, or not ours to remove
  BY_HANDLE_FILE_INFORMATION info;
  bool removed = false;
  // Only a plain file with this one name: not a link or junction, nor a
  // second name of someone's file.
  if (::GetFileInformationByHandle(file, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nNumberOfLinks == 1 && !OwnedByAnother(file)) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    removed = ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  }
  ::CloseHandle(file);
  return removed;
}

}  // namespace

class Win32FileSystem final : public FileSystem {
  static std::string Bytes(const std::vector<unsigned char>& sid) { return std::string(sid.begin(), sid.end()); }

 public:
  bool LookAt(const std::string& path, FileFacts& facts) override {
    facts = FileFacts();
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      facts.kind = FileFacts::Kind::kFolder;
    } else {
      facts.kind = FileFacts::Kind::kRegular;
    }
    facts.locked = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.links = 1;
    facts.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
  }
  bool MayWrite(const std::string&, const FileFacts& facts) override { return !facts.locked; }
  bool FolderTakesFiles(const std::string& dir) override {
    if (dir.empty()) return true;
    const std::wstring wide = WidePath(dir);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  FolderTraits ExamineFolder(const std::string&) override { return FolderTraits(); }
  bool ListFolder(const std::string& dir, std::uint64_t& device,
                  const std::function<void(const FolderEntry&)>& each) override {
    device = 0;
    const std::wstring pattern = WidePath((dir.empty() ? std::string(".\\") : dir) + "*");
    if (pattern.empty()) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
      // Only names that begin with a dot are converted: the store looks at
      // no other on Windows.
      if (found.cFileName[0] != L'.') continue;
      const std::string name = NarrowName(found.cFileName);
      if (name.empty()) continue;
      const bool regular =
          (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
      each(FolderEntry{name, regular, 0});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return true;
  }
  bool ProcessMayRun(unsigned long pid) override { return ProcessRuns(pid); }
  unsigned long ProcessId() override { return kartownik::ProcessId(); }
  unsigned long User() override { return 0; }
  unsigned long Group() override { return 0; }

  int CreateFile(const std::string& path, unsigned) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty()) return -1;
    // Held with no sharing but deletion until it is closed just before its
    // rename: another build's sweep cannot open it meanwhile. With the
    // rights to be looked at and given a page's own security (see
    // CopyMetadata), where the system grants them to a new file's maker,
    // else without.
    HANDLE handle = ::CreateFileW(wide.c_str(),
                                  GENERIC_WRITE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | WRITE_DAC | WRITE_OWNER,
                                  FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
      handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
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
  }
  int OpenForWriting(const std::string&) override { return -1; }
  int Hold(const std::string&) override { return -1; }
  bool LookAt(int, FileFacts& facts) override {
    facts = FileFacts();
    return false;
  }
  bool Write(int fd, const char* data, std::size_t size) override {
    while (size > 0) {
      const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
      const int n = ::_write(fd, data, chunk);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Cut(int fd, std::uint64_t size) override { return ::_chsize_s(fd, static_cast<long long>(size)) == 0; }
  bool SetMode(int, unsigned) override { return true; }
  bool Close(int fd) override { return ::_close(fd) == 0; }
  int Duplicate(int fd) override { return ::_dup(fd); }
  bool Sync(int fd) override {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
  }
  void StartWriteback(int) override {}
  bool SyncFileSystem(const std::string&) override { return false; }
  bool SyncsFileSystems() override { return false; }
  // A folder's entries are written through by the rename itself.
  int SyncFolder(const std::string&) override { return -1; }
  bool Rename(const std::string& from, const std::string& to) override {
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

  Exchange ExchangeFiles(const std::string&, const std::string&) override { return Exchange::kRefused; }
  // Only our temporary files are removed so. One given a page's own
  // security may have come out read-only (a page of another user's, whose
  // entries do not name the builder), which DeleteFileW refuses: the
  // attribute is cleared and the file removed again.
  void Remove(const std::string& path) override {
    const std::wstring wide = WidePath(path);
    if (wide.empty() || ::DeleteFileW(wide.c_str()) || ::GetLastError() != ERROR_ACCESS_DENIED) return;
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(wide.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
      ::DeleteFileW(wide.c_str());
    }
  }
  bool RemoveIfUnused(const std::string& path, const FileFacts&) override { return RemoveUnusedFile(path); }
  int TakeLease(int) override { return -1; }
  void ReleaseLease(int) override {}
  // The temporary file is opened without sharing: nobody else may open it.
  int Lock(int) override { return 1; }
  // Every file there has a security descriptor and attributes: CopyMetadata
  // looks whether any of it is the page's own.
  bool HasAttributes(const std::string&, int) override { return true; }
  bool CopyMetadata(const std::string& path, const FileFacts&, int fd) override {
    static const std::string new_owner = Bytes(TokenSid(TokenOwner));
    static const std::string new_group = Bytes(TokenSid(TokenPrimaryGroup));
    const HANDLE file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE) return false;
    const HANDLE page = OpenToLookAt(path);
    if (page == INVALID_HANDLE_VALUE) return false;
    Security security;
    const bool read = ReadSecurity(page, security);
    ::CloseHandle(page);
    if (!read) return false;
    // Most pages have nothing of their own: the new file is not looked at.
    return !MayHaveOwnSecurity(security.facts, new_owner, new_group) || GiveOwnSecurity(security, file);
  }
  void KeepMode(int, unsigned) override {}
};

unsigned long ProcessId() { return ::GetCurrentProcessId(); }

FileSystem& SystemFileSystem() {
  static Win32FileSystem* files = new Win32FileSystem;  // never destroyed: threads may use it at exit
  return *files;
}

}  // namespace kartownik

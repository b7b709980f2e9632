// Watching files with ReadDirectoryChangesW: one open handle per folder of
// the watched files, its reads completing on one I/O completion port, which
// Wake() also posts to (a completion port has no limit on the handles, as a
// wait on events has).
#include "platform/file_watch.h"

#include <windows.h>

#include <cstddef>
#include <map>

#include "platform/file_id.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wide_path.h"

namespace kartownik {
namespace {

constexpr ULONG_PTR kWakeKey = 0;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                                FILE_NOTIFY_CHANGE_CREATION;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1]) && path[cut - 1] != ':') --cut;
  name = path.substr(cut);
  if (cut == 0) {
    folder = ".";
  } else if (cut == 1 || path[cut - 1] == ':' || (cut == 3 && path[1] == ':')) {
    folder = path.substr(0, cut);  // "\", "C:", "C:\": the root itself
  } else {
    folder = path.substr(0, cut - 1);
  }
}

// Whether a file written in place is whole: Windows tells of each write, not
// of the close, but no one holds the file open for writing once it is
// closed, which an open that shares no writing shows. (A file removed
// meanwhile is whole too: its removal comes next.)
bool NoOneWrites(const std::string& path) {
  const std::wstring wide = WidePath(path);
  if (wide.empty()) return true;
  const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  return ::GetLastError() != ERROR_SHARING_VIOLATION;
}

}  // namespace

struct FileWatcher::Impl {
  struct Folder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ULONG_PTR key = 0;
    OVERLAPPED overlapped{};
    bool reading = false;
    /// The watched files by the keys of their names (Windows compares names
    /// without regard to case), each its path as given.
    std::map<std::string, std::string> names;
    alignas(DWORD) std::byte buffer[64 * 1024];
  };
  HANDLE port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  std::map<std::string, std::unique_ptr<Folder>> folders;
  std::map<ULONG_PTR, Folder*> by_key;
  ULONG_PTR next_key = kWakeKey + 1;  // never used twice: a cancelled read's end may still come

  ~Impl() {
    for (auto& [path, folder] : folders) Close(*folder);
    if (port != nullptr) ::CloseHandle(port);
  }

  bool Read(Folder& f) {
    f.overlapped = OVERLAPPED{};
    f.reading = ::ReadDirectoryChangesW(f.handle, f.buffer, sizeof f.buffer, FALSE, kNotifyFilter, nullptr,
                                        &f.overlapped, nullptr) != 0;
    return f.reading;
  }

  // Ends the folder's read, and waits for its end so that the system no
  // longer writes to the buffer; the end's packet, if any, comes with a key
  // no longer known.
  void Close(Folder& f) {
    if (f.handle == INVALID_HANDLE_VALUE) return;
    if (f.reading) {
      ::CancelIoEx(f.handle, &f.overlapped);
      DWORD got;
      ::GetOverlappedResult(f.handle, &f.overlapped, &got, TRUE);
      f.reading = false;
    }
    ::CloseHandle(f.handle);
    f.handle = INVALID_HANDLE_VALUE;
  }
};

FileWatcher::FileWatcher() : impl_(std::make_unique<Impl>()) {}

FileWatcher::~FileWatcher() = default;

bool FileWatcher::Ok() const { return impl_->port != nullptr; }

void FileWatcher::Watch(const std::vector<std::string>& files) {
  std::map<std::string, std::map<std::string, std::string>> wanted;
  std::string folder, name;
  for (const std::string& file : files) {
    SplitPath(file, folder, name);
    if (!name.empty()) wanted[folder][NameKey(name)] = file;
  }
  for (auto it = impl_->folders.begin(); it != impl_->folders.end();) {
    if (wanted.count(it->first) == 0) {
      impl_->Close(*it->second);
      impl_->by_key.erase(it->second->key);
      it = impl_->folders.erase(it);
    } else {
      ++it;
    }
  }
  if (!Ok()) return;
  for (auto& [path, names] : wanted) {
    std::unique_ptr<Impl::Folder>& f = impl_->folders[path];
    if (!f) f = std::make_unique<Impl::Folder>();
    f->names = std::move(names);
    if (f->handle != INVALID_HANDLE_VALUE) continue;
    const std::wstring wide = WidePath(path);
    if (wide.empty()) continue;
    f->handle = ::CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (f->handle == INVALID_HANDLE_VALUE) continue;
    f->key = impl_->next_key++;
    if (::CreateIoCompletionPort(f->handle, impl_->port, f->key, 0) == nullptr || !impl_->Read(*f)) {
      impl_->Close(*f);
      continue;
    }
    impl_->by_key[f->key] = f.get();
  }
}

std::vector<FileWatcher::Change> FileWatcher::Wait(int timeout_ms) {
  std::vector<Change> changes;
  if (!Ok()) return changes;
  DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  for (;;) {
    DWORD got = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    const BOOL done = ::GetQueuedCompletionStatus(impl_->port, &got, &key, &overlapped, wait);
    if (!done && overlapped == nullptr) break;  // nothing more came in time
    if (key == kWakeKey) break;
    wait = 0;  // take what else has come, then return
    const auto known = impl_->by_key.find(key);
    if (known == impl_->by_key.end()) continue;
    Impl::Folder& f = *known->second;
    f.reading = false;
    if (!done) {
      // The folder went away or cannot be read: its files changed.
      for (const auto& [name_key, path] : f.names) changes.push_back({path, false});
      impl_->Close(f);
      impl_->by_key.erase(known);
      continue;
    }
    if (got == 0) {
      // More changed than the buffer held: every file may have changed.
      for (const auto& [name_key, path] : f.names) changes.push_back({path, false});
    }
    for (DWORD at = 0; got != 0 && at + sizeof(FILE_NOTIFY_INFORMATION) <= got;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(f.buffer + at);
      const auto name = f.names.find(
          NameKey(Utf16ToUtf8(std::wstring_view(info->FileName, info->FileNameLength / sizeof(wchar_t)))));
      if (name != f.names.end()) {
        const bool whole = info->Action == FILE_ACTION_RENAMED_NEW_NAME ||
                           (info->Action == FILE_ACTION_MODIFIED && NoOneWrites(name->second));
        changes.push_back({name->second, whole});
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
    if (!impl_->Read(f)) {
      impl_->Close(f);
      impl_->by_key.erase(known);
    }
  }
  return changes;
}

void FileWatcher::Wake() {
  if (Ok()) ::PostQueuedCompletionStatus(impl_->port, 0, kWakeKey, nullptr);
}

}  // namespace kartownik

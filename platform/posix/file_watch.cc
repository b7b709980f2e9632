// Watching files with Linux's inotify: one watch per folder of the watched
// files, and an eventfd that wakes the wait.
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>

namespace kartownik {
namespace {

// Wait reports these with true and those of kPartialEvents with false: IN_CREATE, say, comes
// before the new file's content is written.
constexpr std::uint32_t kWholeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t kPartialEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM;

// "a.txt" gives "." and "a.txt", "/a" gives "/" and "a"; "d/" gives an empty name, which Watch
// skips.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

std::string JoinName(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

struct FileWatcher::Impl {
  struct Folder {
    // Stays -1 until inotify_add_watch succeeds, so after a failure the next Watch that still
    // wants the folder tries again.
    int id = -1;
    std::set<std::string> names;
  };
  std::map<std::string, Folder> folders;
  std::map<int, std::string> by_id;
  // Non-blocking, so that the read loop in Wait ends when the queue is empty instead of hanging.
  int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  ~Impl() {
    if (fd >= 0) ::close(fd);
    if (wake_fd >= 0) ::close(wake_fd);
  }
};

FileWatcher::FileWatcher() : impl_(std::make_unique<Impl>()) {}

FileWatcher::~FileWatcher() = default;

bool FileWatcher::Ok() const { return impl_->fd >= 0 && impl_->wake_fd >= 0; }

void FileWatcher::Watch(const std::vector<std::string>& files) {
  std::map<std::string, std::set<std::string>> wanted;
  std::string folder, name;
  for (const std::string& file : files) {
    SplitPath(file, folder, name);
    if (!name.empty()) wanted[folder].insert(name);
  }
  for (auto it = impl_->folders.begin(); it != impl_->folders.end();) {
    if (wanted.count(it->first) == 0) {
      if (it->second.id >= 0) {
        ::inotify_rm_watch(impl_->fd, it->second.id);
        impl_->by_id.erase(it->second.id);
      }
      it = impl_->folders.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, names] : wanted) {
    // The names are replaced even for a folder already watched; its inotify watch is kept, and
    // with it the events already queued.
    Impl::Folder& f = impl_->folders[path];
    f.names = std::move(names);
    if (f.id >= 0 || impl_->fd < 0) continue;
    f.id = ::inotify_add_watch(impl_->fd, path.c_str(), kWholeEvents | kPartialEvents | IN_ONLYDIR);
    if (f.id >= 0) impl_->by_id[f.id] = path;
  }
}

std::vector<FileWatcher::Change> FileWatcher::Wait(int timeout_ms) {
  std::vector<Change> changes;
  if (!Ok()) return changes;
  pollfd fds[2] = {{impl_->fd, POLLIN, 0}, {impl_->wake_fd, POLLIN, 0}};
  int ready;
  do {
    ready = ::poll(fds, 2, timeout_ms < 0 ? -1 : timeout_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return changes;
  // A wake-up goes first and returns no changes; inotify events stay queued for the next Wait. The
  // read resets the counter, so several earlier Wake calls end just one wait.
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t count;
    (void)!::read(impl_->wake_fd, &count, sizeof count);
    return changes;
  }
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(impl_->fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // A record is the header plus len bytes of padded name: 16 + 16 puts the next one 32 bytes
      // on. Done before the branches below, which use continue.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // Tested before the lookup, since an overflow event carries wd -1 and no name.
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        // Events were lost: every file may have changed.
        for (const auto& [path, folder] : impl_->folders) {
          for (const std::string& n : folder.names) changes.push_back({JoinName(path, n), false});
        }
        continue;
      }
      const auto folder = impl_->by_id.find(event->wd);
      // Drops events still queued for a folder that Watch removed, and those about the folder
      // itself, which have no name.
      if (folder == impl_->by_id.end() || event->len == 0) continue;
      const std::string name(event->name);
      const Impl::Folder& f = impl_->folders[folder->second];
      if (f.names.count(name) == 0) continue;
      changes.push_back({JoinName(folder->second, name), (event->mask & kWholeEvents) != 0});
    }
  }
  return changes;
}

void FileWatcher::Wake() {
  if (impl_->wake_fd < 0) return;
  // The counter stays above zero until Wait reads it, so a wake-up sent before Wait starts is not
  // lost.
  const std::uint64_t one = 1;
  (void)!::write(impl_->wake_fd, &one, sizeof one);
}

}  // namespace kartownik

// A file system in memory for the tests of what runs on FileSystem: it keeps
// files by name (paths with '/'), records every call by name, and fails the
// Nth call of a named operation (FailAt), as a real system would fail it.
#ifndef KARTOWNIK_TESTS_FAKES_FAKE_FILE_SYSTEM_H_
#define KARTOWNIK_TESTS_FAKES_FAKE_FILE_SYSTEM_H_

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace kartownik {

// Maps names to shared nodes, and descriptors to the same nodes, so a file renamed, replaced or
// removed by name can still be written through a descriptor open on it. Calls that can be made to
// fail go through Fails, which runs before_call, logs the operation and checks it against FailAt.
// The calls in a held folder check the folder, then forward to the form by path, so both count
// under one operation name. One recursive mutex guards the state, because methods call each other
// while holding it and before_call may call back in.
class FakeFileSystem : public FileSystem {
 public:
  using Guard = std::lock_guard<std::recursive_mutex>;
  // The process's own identity, and the default owner of a node: CopyMetadata can keep this owner
  // and group without may_give_away.
  static constexpr unsigned long kUser = 1000;
  static constexpr unsigned long kGroup = 1000;

  struct Node {
    std::string data;
    unsigned mode = 0644;
    unsigned long owner = kUser;
    unsigned long group = kGroup;
    bool attributes = false;
    // Identity of the file, not of its name: it moves with the node through Rename and
    // ExchangeFiles. Put hands out numbers from 1 and none is used twice.
    std::uint64_t number = 0;
    int open = 0;  ///< descriptors open on it
  };

  /// What ExamineFolder says of every folder.
  FolderTraits traits{false, true, true, true};
  /// Whether one sync of the file system stands for many.
  bool syncs_file_systems = true;
  /// Whether this process may give a file away (chown).
  bool may_give_away = false;
  /// The calls made, by operation name, in order.
  std::vector<std::string> calls;

  // The name must end in '/': LookAt finds the folder "/site" by searching for "/site/". Parent
  // folders are not added.
  void AddFolder(const std::string& dir) {
    const Guard lock(mutex_);
    folders_.insert(dir);
  }
  // Makes a new node even when the name exists, so the file gets a new number and default mode and
  // owner, while descriptors open on the old node keep the old bytes.
  void Put(const std::string& path, const std::string& data) {
    const Guard lock(mutex_);
    auto node = std::make_shared<Node>();
    node->data = data;
    node->number = ++numbers_;
    names_[path] = node;
  }
  // The lock ends on return, and the pointer lasts only while a name or an open descriptor keeps
  // the node. Null means there is no such name. The search is not logged, so tests may look
  // without shifting the counts FailAt uses.
  Node* Find(const std::string& path) {
    const Guard lock(mutex_);
    const auto it = names_.find(path);
    return it == names_.end() ? nullptr : it->second.get();
  }
  /// The content of path, or "<none>".
  std::string Content(const std::string& path) {
    const Guard lock(mutex_);
    const Node* node = Find(path);
    return node == nullptr ? "<none>" : node->data;
  }
  /// The names in dir, sorted.
  std::vector<std::string> Names(const std::string& dir) const {
    const Guard lock(mutex_);
    std::vector<std::string> out;
    // The map is ordered by full name, and names in one folder share their beginning, so the cut
    // names come out sorted too. Files in subfolders are left out, as their folder part differs.
    for (const auto& [name, node] : names_) {
      if (FolderPartOf(name) == dir) out.push_back(name.substr(dir.size()));
    }
    return out;
  }
  /// Descriptors of files still open.
  std::size_t OpenDescriptors() const {
    const Guard lock(mutex_);
    return fds_.size();
  }
  /// Folders still held.
  std::size_t HeldFolders() const {
    const Guard lock(mutex_);
    return held_folders_.size();
  }
  /// Calls in a held folder that named a file of another folder.
  int wrong_folder = 0;
  /// The most folders held at once.
  std::size_t most_held_folders = 0;
  /// The nth call (from 0) of op fails.
  void FailAt(const std::string& op, int nth) {
    const Guard lock(mutex_);
    // Only one failure is set at a time; a second FailAt replaces the first. Calls already in the
    // log count: after two writes, FailAt("write", 2) fails the next one.
    fail_op_ = op;
    fail_at_ = nth;
  }
  int Count(const std::string& op) const {
    const Guard lock(mutex_);
    int n = 0;
    for (const std::string& call : calls) n += call == op;
    return n;
  }

  // A name that does not exist is no failure: the result is true with facts left at their
  // defaults. False is returned only for a failure set by FailAt.
  bool LookAt(const std::string& path, FileFacts& facts) override {
    const Guard lock(mutex_);
    facts = FileFacts();
    if (Fails("look")) return false;
    if (folders_.count(path + "/") != 0) {
      facts.kind = FileFacts::Kind::kFolder;
      return true;
    }
    const Node* node = Find(path);
    if (node == nullptr) return true;
    Describe(*node, facts);
    return true;
  }
  // Only the owner's write bit decides: 0644 & 0200 is 0200, so yes; 0444 & 0200 is 0, so no.
  bool MayWrite(const std::string&, const FileFacts& facts) override { return (facts.mode & 0200) != 0; }
  bool FolderTakesFiles(const std::string& dir) override {
    const Guard lock(mutex_);
    return folders_.count(dir) != 0;
  }
  FolderTraits ExamineFolder(const std::string&) override {
    const Guard lock(mutex_);
    // Logged directly and not through Fails, so this call cannot be made to fail and does not run
    // before_call.
    calls.push_back("examine");
    return traits;
  }
  bool ListFolder(const std::string& dir, std::uint64_t& device,
                  const std::function<void(const FolderEntry&)>& each) override {
    const Guard lock(mutex_);
    if (Fails("list")) return false;
    device = 1;
    // The names are copied first, because each may remove or add files through the recursive lock.
    // A file removed meanwhile is skipped by the null check below.
    const std::vector<std::string> names = Names(dir);
    for (const std::string& name : names) {
      const Node* node = Find(dir + name);
      if (node != nullptr) each(FolderEntry{name, true, node->number});
    }
    return true;
  }
  bool ProcessMayRun(unsigned long pid) override {
    const Guard lock(mutex_);
    return running.count(pid) != 0;
  }
  unsigned long ProcessId() override { return 7; }
  unsigned long User() override { return kUser; }
  unsigned long Group() override { return kGroup; }

  // Creates only: an existing name gives EEXIST and its content is untouched. An unknown folder
  // gives ENOENT, and a failure set by FailAt gives EIO, so callers that read errno can tell the
  // three apart.
  int CreateFile(const std::string& path, unsigned mode) override {
    const Guard lock(mutex_);
    if (Fails("create")) {
      errno = EIO;
      return -1;
    }
    if (Find(path) != nullptr) {
      errno = EEXIST;
      return -1;
    }
    if (folders_.count(FolderPartOf(path)) == 0) {
      errno = ENOENT;
      return -1;
    }
    Put(path, "");
    // For example, 0666 & 0755 gives 0644, and 0600 stays 0600.
    names_[path]->mode = mode & 0755;  // a umask of 022
    return OpenOn(names_[path]);
  }
  // Does not empty the file: writing starts at offset 0 over the old bytes, and a longer old tail
  // stays until Cut. The node's mode is not consulted.
  int OpenForWriting(const std::string& path) override {
    const Guard lock(mutex_);
    if (Fails("open")) return -1;
    const auto it = names_.find(path);
    return it == names_.end() ? -1 : OpenOn(it->second);
  }
  int Hold(const std::string& path) override {
    const Guard lock(mutex_);
    if (Fails("hold")) return -1;
    const auto it = names_.find(path);
    return it == names_.end() ? -1 : OpenOn(it->second);
  }
  bool LookAt(int fd, FileFacts& facts) override {
    const Guard lock(mutex_);
    facts = FileFacts();
    if (Fails("look_fd") || fds_.count(fd) == 0) return false;
    Describe(*fds_[fd].node, facts);
    return true;
  }
  bool Write(int fd, const char* data, std::size_t size) override {
    const Guard lock(mutex_);
    if (Fails("write") || fds_.count(fd) == 0) return false;
    Open& open = fds_[fd];
    std::string& bytes = open.node->data;
    // Grows the file only when the write passes its end: with 6 bytes, offset 5 and size 3 it
    // becomes 8 long. Writing 2 bytes at offset 0 leaves it at 6.
    if (bytes.size() < open.offset + size) bytes.resize(open.offset + size);
    bytes.replace(open.offset, size, data, size);
    open.offset += size;
    return true;
  }
  bool Cut(int fd, std::uint64_t size) override {
    const Guard lock(mutex_);
    if (Fails("cut") || fds_.count(fd) == 0) return false;
    // The descriptor's offset stays where it was. After a cut to 0 at offset 4, writing 2 bytes
    // gives 6, the first four of them zero.
    fds_[fd].node->data.resize(size);
    return true;
  }
  bool SetMode(int fd, unsigned mode) override {
    const Guard lock(mutex_);
    if (Fails("chmod") || fds_.count(fd) == 0) return false;
    fds_[fd].node->mode = mode;
    return true;
  }
  bool Close(int fd) override {
    const Guard lock(mutex_);
    const auto it = fds_.find(fd);
    if (it == fds_.end()) return false;
    --it->second.node->open;
    fds_.erase(it);
    return !Fails("close");  // a failing close still closes, as the system's does
  }
  int Duplicate(int fd) override {
    const Guard lock(mutex_);
    if (Fails("dup") || fds_.count(fd) == 0) return -1;
    // The new descriptor shares the node but has its own offset, starting at 0. It also raises the
    // node's open count, so RemoveIfUnused and TakeLease see the file in use until it is closed.
    return OpenOn(fds_[fd].node);
  }
  bool Sync(int fd) override {
    const Guard lock(mutex_);
    // Fails comes first so that the call is logged even for an unknown descriptor.
    return !Fails("sync") && fds_.count(fd) != 0;
  }
  void StartWriteback(int) override {
    const Guard lock(mutex_);
    calls.push_back("writeback");
  }
  bool SyncFileSystem(const std::string&) override {
    const Guard lock(mutex_);
    return !Fails("syncfs");
  }
  bool SyncsFileSystems() override { return syncs_file_systems; }
  // 1 means synced, 0 a failure set by FailAt, and -1 a folder that was never added.
  int SyncFolder(const std::string& dir) override {
    const Guard lock(mutex_);
    if (Fails("syncdir")) return 0;
    return folders_.count(dir) != 0 ? 1 : -1;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    const Guard lock(mutex_);
    if (Fails("rename")) return false;
    const auto it = names_.find(from);
    if (it == names_.end()) return false;
    // Takes over an existing target; its old node lives on only while descriptors hold it.
    // Inserting into the map leaves the iterator valid.
    names_[to] = it->second;
    names_.erase(from);
    return true;
  }
  Exchange ExchangeFiles(const std::string& from, const std::string& to) override {
    const Guard lock(mutex_);
    if (Fails("exchange")) return Exchange::kFailed;
    if (!exchanges) return Exchange::kRefused;
    const auto a = names_.find(from);
    const auto b = names_.find(to);
    if (a == names_.end() || b == names_.end()) return Exchange::kRefused;
    // Only the nodes change places, so both names exist throughout and open descriptors stay with
    // their content.
    std::swap(a->second, b->second);
    return Exchange::kDone;
  }
  void Remove(const std::string& path) override {
    const Guard lock(mutex_);
    calls.push_back("remove");
    names_.erase(path);
  }
  bool RemoveIfUnused(const std::string& path, const FileFacts& facts) override {
    const Guard lock(mutex_);
    if (Fails("remove_unused")) return false;
    const auto it = names_.find(path);
    // The number guards against a file replaced since facts were taken: if facts say 4 and a later
    // Put gave the name number 5, the new file is kept.
    if (it == names_.end() || it->second->open > 0 || it->second->number != facts.id.file) return false;
    names_.erase(it);
    return true;
  }
  int TakeLease(int fd) override {
    const Guard lock(mutex_);
    if (Fails("lease") || fds_.count(fd) == 0) return 0;
    // Granted only when this descriptor is the sole one open on the node; a duplicate or a Hold
    // elsewhere refuses it.
    return fds_[fd].node->open == 1 ? 1 : 0;
  }
  void ReleaseLease(int) override {}
  int Lock(int) override {
    const Guard lock(mutex_);
    return Fails("lock") ? 0 : 1;
  }
  bool HasAttributes(const std::string& path, int fd) override {
    const Guard lock(mutex_);
    // A path that is not empty decides alone and fd is ignored, which is why HasAttributesIn can
    // pass -1.
    if (!path.empty()) {
      const Node* node = Find(path);
      return node != nullptr && node->attributes;
    }
    return fds_.count(fd) != 0 && fds_[fd].node->attributes;
  }
  bool CopyMetadata(const std::string& path, const FileFacts& facts, int fd) override {
    const Guard lock(mutex_);
    if (Fails("copy_metadata") || fds_.count(fd) == 0) return false;
    Node& node = *fds_[fd].node;
    const Node* own = Find(path);
    node.attributes = own != nullptr && own->attributes;
    const bool given = may_give_away || (facts.owner == kUser && facts.group == kGroup);
    if (given) {
      node.owner = facts.owner;
      node.group = facts.group;
    }
    // Without the right owner the bits above 0777 are dropped: 04755 becomes 0755. The result is
    // then false, although the attributes and the remaining mode have been copied.
    node.mode = given ? facts.mode : facts.mode & 0777;
    return given;
  }
  void KeepMode(int fd, unsigned mode) override {
    const Guard lock(mutex_);
    if (fds_.count(fd) != 0) fds_[fd].node->mode = mode;
  }

  // Folders are held as the system holds them; each call in one checks that
  // it names a file of that folder, then is the call by path.
  int HoldFolder(const std::string& dir) override {
    const Guard lock(mutex_);
    if (Fails("hold_folder") || folders_.count(dir) == 0) return -1;
    // Folders and files draw from the same counter, so a folder's number never equals a file
    // descriptor's.
    held_folders_[next_fd_] = dir;
    most_held_folders = std::max(most_held_folders, held_folders_.size());
    return next_fd_++;
  }
  void ReleaseFolder(int folder) override {
    const Guard lock(mutex_);
    calls.push_back("release_folder");
    held_folders_.erase(folder);
  }
  bool LookAtIn(int folder, const std::string& path, FileFacts& facts) override {
    const Guard lock(mutex_);
    // A wrong folder is only counted in wrong_folder; the call goes on by path, so a test has to
    // check the counter.
    CheckFolder(folder, path);
    return LookAt(path, facts);
  }
  bool HasAttributesIn(int folder, const std::string& path) override {
    const Guard lock(mutex_);
    CheckFolder(folder, path);
    return HasAttributes(path, -1);
  }
  int CreateFileIn(int folder, const std::string& path, unsigned mode) override {
    const Guard lock(mutex_);
    CheckFolder(folder, path);
    return CreateFile(path, mode);
  }
  int OpenForWritingIn(int folder, const std::string& path) override {
    const Guard lock(mutex_);
    CheckFolder(folder, path);
    return OpenForWriting(path);
  }
  Exchange ExchangeFilesIn(int folder, const std::string& from, const std::string& to) override {
    const Guard lock(mutex_);
    CheckFolder(folder, from);
    CheckFolder(folder, to);
    return ExchangeFiles(from, to);
  }
  bool RenameIn(int folder, const std::string& from, const std::string& to) override {
    const Guard lock(mutex_);
    // Both names are checked, so one rename can add 2 to wrong_folder.
    CheckFolder(folder, from);
    CheckFolder(folder, to);
    return Rename(from, to);
  }

  /// Whether ExchangeFiles may swap (a file system that has the exchange).
  bool exchanges = true;
  /// Processes that ProcessMayRun sees.
  std::set<unsigned long> running;
  /// Called before each call that can fail, with its name and how many such
  /// calls came before: another process's work between two of ours.
  std::function<void(const std::string& op, int nth)> before_call;

 private:
  struct Open {
    std::shared_ptr<Node> node;
    std::size_t offset = 0;
  };

  // Counting before logging makes nth start from 0. The hook runs before the caller looks at the
  // files, so a Put made there is seen by the operation; the lock is held, but being recursive it
  // lets the hook call in on the same thread.
  bool Fails(const std::string& op) {
    const int nth = Count(op);
    if (before_call) before_call(op, nth);
    calls.push_back(op);
    return op == fail_op_ && nth == fail_at_;
  }
  static void Describe(const Node& node, FileFacts& facts) {
    facts.kind = FileFacts::Kind::kRegular;
    facts.mode = node.mode;
    facts.owner = node.owner;
    facts.group = node.group;
    facts.links = 1;
    facts.size = node.data.size();
    // The device is 1 here and in ListFolder, so the whole fake looks like one file system.
    facts.id = FileId{1, node.number};
  }
  void CheckFolder(int folder, const std::string& path) {
    // A negative folder means none is held, so there is nothing to compare.
    if (folder < 0) return;
    const auto held = held_folders_.find(folder);
    if (held == held_folders_.end() || held->second != FolderPartOf(path)) ++wrong_folder;
  }
  int OpenOn(const std::shared_ptr<Node>& node) {
    ++node->open;
    fds_[next_fd_] = Open{node, 0};
    return next_fd_++;
  }

  std::set<std::string> folders_;
  std::map<std::string, std::shared_ptr<Node>> names_;
  std::map<int, Open> fds_;
  std::map<int, std::string> held_folders_;
  // The store frees old files on threads of its own.
  mutable std::recursive_mutex mutex_;
  // Starts after 0, 1 and 2, the standard streams, and only grows, so a closed descriptor's number
  // never comes to mean another file.
  int next_fd_ = 3;
  std::uint64_t numbers_ = 0;
  std::string fail_op_;
  int fail_at_ = 0;
};

}  // namespace kartownik

#endif  // KARTOWNIK_TESTS_FAKES_FAKE_FILE_SYSTEM_H_

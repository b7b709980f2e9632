#include "platform/file_io.h"

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/file_primitives.h"
#include "platform/line_end_kernels.h"

namespace kartownik {
namespace {

// The temporary files of replacements under way, for an interrupt handler.
// A thread that creates or renames one counts itself in g_busy and then
// looks at g_dying; the handler sets g_dying and then waits until g_busy is
// zero. Either the thread sees g_dying and makes no file, or the handler
// waits for it and then sees every file there is. (Plain sequentially
// consistent atomics: the threads do not wait for each other, and no
// reader-writer lock of the run-time library is relied on.)
std::atomic<int> g_busy{0};
std::atomic<bool> g_dying{false};  // an interrupt is being handled: no new temporary file
std::mutex g_temps_mutex;
std::unordered_set<std::string> g_temps;

// Folders whose entries changed and are not yet synced, and folders already
// cleared of stale temporary files.
std::mutex g_folders_mutex;
std::set<std::string> g_changed_folders;
std::set<std::string> g_swept_folders;
std::map<std::string, FolderTraits> g_folder_traits;

#ifdef _WIN32
constexpr const char* kSlashes = "\\/";
#else
constexpr const char* kSlashes = "/";
#endif

// Closed files whose data is still to be put on the device, by device: how
// many, and the close order up to which a sync of the whole file system has
// taken them.
struct DeviceSyncs {
  std::size_t waiting = 0;
  unsigned long long synced = 0;
  // Syncs of the whole file system begun, and the latest begun of those
  // that succeeded: everything done before it began is on the device.
  unsigned long long whole_begun = 0;
  unsigned long long whole_done = 0;
};
std::mutex g_durable_mutex;
std::map<unsigned long long, DeviceSyncs> g_devices;
unsigned long long g_closed = 0;  // files closed so far, in order

// Counts the calling thread in g_busy for its lifetime; once an interrupt
// is being handled it does not return.
class BusyWithTemps {
 public:
  BusyWithTemps();
  ~BusyWithTemps() { g_busy.fetch_sub(1); }
  BusyWithTemps(const BusyWithTemps&) = delete;
  BusyWithTemps& operator=(const BusyWithTemps&) = delete;
};

// Once an interrupt is being handled its files are removed and the process
// ends: a thread that would create or rename a temporary file only waits
// for that end, rather than make a file or report a failure nobody caused.
[[noreturn]] void AwaitEnd() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

BusyWithTemps::BusyWithTemps() {
  g_busy.fetch_add(1);
  if (g_dying.load()) {
    g_busy.fetch_sub(1);
    AwaitEnd();
  }
}

// Puts a temporary file in place of its target: by exchange when asked and
// the system allows (the old file is then under the temporary name, still
// noted as a temporary file, for the caller to remove; old_left says so), by
// a rename over the target otherwise. The interrupt handler waits for the
// step, and afterwards removes the temporary name with whatever it holds.
bool RenameTemp(const std::string& from, const std::string& to, bool exchange, bool& old_left) {
  BusyWithTemps renaming;
  old_left = false;
  if (exchange) {
    switch (ExchangeFiles(from, to)) {
      case Exchange::kDone:
        old_left = true;
        return true;
      case Exchange::kFailed:
        return false;
      case Exchange::kRefused:
        break;
    }
  }
  return RenameOver(from, to);
}

// Replaced files whose last name went at a commit, or is going: the old
// file, still held open, and, after an exchange, the temporary name it now
// has. Removing that name takes the folder's lock, which the threads
// creating temporary files there want too; closing the last descriptor
// frees the file (its data, on ext4 a journal transaction and, on a file
// system mounted with discard, a discard the device must finish; on a
// memory file system every page of it), which costs about as much as the
// rename or more. Threads of their own do both in batches, so that the
// thread committing pages in order only hands them over: one thread, and
// more (up to a few) while batches wait for all of them. When too much
// waits the committer lets go of its own. How many files are held at a time
// is bounded where they are opened (AtomicFile::Open).
class OldFiles {
 public:
  struct File {
    int fd = -1;           ///< the old file held, or -1
    std::uint64_t size = 0;
    std::string name;      ///< the temporary name that holds it, or ""
  };

  void Add(File file) {
    bool wake = false;
    bool start = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (bytes_ <= kMostBytes) {
        bytes_ += file.size;
        files_.push_back(std::move(file));
        file = File();
        if (files_.size() >= kBatch) {
          wake = true;
          start = threads_ < kMostThreads && idle_ == 0 &&
                  (threads_ == 0 || files_.size() >= 2 * kBatch);
          if (start) ++threads_;
        }
      }
    }
    if (start) {
      try {
        std::thread([this] { Work(); }).detach();
      } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        --threads_;  // those there are take the batches, or Finish does
      }
    }
    Free(file);
    if (wake) work_.notify_one();
  }

  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (threads_ == 0) {
      std::vector<File> files;
      files.swap(files_);
      bytes_ = 0;
      lock.unlock();
      for (const File& file : files) Free(file);
      return;
    }
    finishing_ = true;
    work_.notify_all();
    done_.wait(lock, [this] { return files_.empty() && busy_ == 0; });
    finishing_ = false;
  }

 private:
  static constexpr std::size_t kBatch = 16;
  static constexpr std::size_t kMostThreads = 4;
  static constexpr std::uint64_t kMostBytes = std::uint64_t{64} << 20;

  static void Free(const File& file) {
    if (!file.name.empty()) {
      RemoveFile(file.name);
      UnregisterTemp(file.name);
    }
    if (file.fd >= 0) CloseReplaced(file.fd);
  }

  [[noreturn]] void Work() {
    std::vector<File> batch;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      work_.wait(lock, [this] { return files_.size() >= kBatch || (finishing_ && !files_.empty()); });
      --idle_;
      const std::size_t take = std::min(files_.size(), kBatch);
      for (std::size_t i = files_.size() - take; i < files_.size(); ++i) {
        bytes_ -= files_[i].size;
        batch.push_back(std::move(files_[i]));
      }
      files_.resize(files_.size() - take);
      ++busy_;
      lock.unlock();
      for (const File& file : batch) Free(file);
      batch.clear();
      lock.lock();
      --busy_;
      if (files_.empty() && busy_ == 0) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<File> files_;
  std::uint64_t bytes_ = 0;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::size_t busy_ = 0;
  bool finishing_ = false;
};

// Never destroyed: its thread may still wait when the process ends.
OldFiles& TheOldFiles() {
  static OldFiles* files = new OldFiles;
  return *files;
}

// The spares that commits left (see AtomicFile), of the folder committed
// into last: pages are committed in order, so the pages prepared next are
// mostly of that folder. Once commits move on to another folder, or when
// too many wait, the names are removed as old files are.
//
// A durable swap must be on the device before its old file is written over:
// a power cut could otherwise leave the page's name on the old file, half
// written over. Such a spare waits, unsettled, until a sync of its file
// system (as the commits make them for the files closed meanwhile) or of its
// folder begun after its swap has succeeded; whoever finds no settled spare
// and enough unsettled ones makes that sync of the folder, one for many.
class Spares {
 public:
  /// Unless settled, the spare waits for a sync of its folder, or of the
  /// file system of device (its AtomicFile's; 0 for none), begun after this.
  void Give(const std::string& dir, std::string name, bool settled, unsigned long long device) {
    const unsigned long long ticket = settled ? 0 : WholeSyncsBegun(device);
    std::vector<std::string> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (dir != dir_) {
        Forget(gone);
        dir_ = dir;
      }
      if (settled_.size() + unsettled_.size() < kMost) {
        if (settled) {
          settled_.push_back(std::move(name));
        } else {
          unsettled_.push_back({std::move(name), device, ticket});
        }
        name.clear();
      }
    }
    for (std::string& spare : gone) DropSpare(std::move(spare));
    if (!name.empty()) DropSpare(std::move(name));
  }

  /// A spare of dir: one that commits left, else one made ahead.
  bool Take(const std::string& dir, std::string& name) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (dir == dir_ && TakeLeft(lock, dir, name)) return true;
    const auto made = made_.find(dir);
    if (made == made_.end() || made->second.names.empty()) return false;
    name = std::move(made->second.names.back());
    made->second.names.pop_back();
    return true;
  }

  std::size_t ToMake(const std::string& dir, std::size_t wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    Made& made = made_[dir];
    if (made.count >= wanted) return 0;
    const std::size_t more = wanted - made.count;
    made.count = wanted;
    return more;
  }

  void AddMade(const std::string& dir, std::string name) {
    std::lock_guard<std::mutex> lock(mutex_);
    made_[dir].names.push_back(std::move(name));
  }

  void Release() {
    std::vector<std::string> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Forget(gone);
      for (auto& [dir, made] : made_) {
        for (std::string& name : made.names) gone.push_back(std::move(name));
      }
      made_.clear();
    }
    for (std::string& spare : gone) DropSpare(std::move(spare));
  }

 private:
  // One that commits left in dir, the folder committed into last; lock is
  // held on return.
  bool TakeLeft(std::unique_lock<std::mutex>& lock, const std::string& dir, std::string& name) {
    // Those a sync of the file system has taken since (in the order given).
    std::size_t done = 0;
    while (done < unsettled_.size() &&
           WholeSyncDone(unsettled_[done].device) > unsettled_[done].ticket) {
      settled_.push_back(std::move(unsettled_[done].name));
      ++done;
    }
    unsettled_.erase(unsettled_.begin(), unsettled_.begin() + static_cast<std::ptrdiff_t>(done));
    if (settled_.empty() && unsettled_.size() >= kSettledTogether && !settling_) {
      // Every swap of these was done before this sync starts.
      std::vector<Unsettled> batch;
      batch.swap(unsettled_);
      settling_ = true;
      lock.unlock();
      const bool synced = FolderSyncedOnDevice(dir);
      lock.lock();
      settling_ = false;
      if (synced && dir == dir_) {
        for (Unsettled& spare : batch) settled_.push_back(std::move(spare.name));
        batch.clear();
      }
      if (!batch.empty()) {
        lock.unlock();
        for (Unsettled& spare : batch) DropSpare(std::move(spare.name));
        lock.lock();
      }
      if (dir != dir_) return false;
    }
    if (settled_.empty()) return false;
    name = std::move(settled_.back());
    settled_.pop_back();
    return true;
  }

  // More than the pages under way at once, so that a folder's pages after
  // the first few are all written over spares.
  static constexpr std::size_t kMost = 512;
  // Unsettled spares that one sync of their folder settles.
  static constexpr std::size_t kSettledTogether = 16;

  struct Unsettled {
    std::string name;
    unsigned long long device;
    unsigned long long ticket;  ///< whole syncs of the device begun before its swap
  };

  static unsigned long long WholeSyncsBegun(unsigned long long device) {
    std::lock_guard<std::mutex> lock(g_durable_mutex);
    return g_devices[device].whole_begun;
  }
  static unsigned long long WholeSyncDone(unsigned long long device) {
    std::lock_guard<std::mutex> lock(g_durable_mutex);
    return g_devices[device].whole_done;
  }

  void Forget(std::vector<std::string>& gone) {
    gone.swap(settled_);
    for (Unsettled& spare : unsettled_) gone.push_back(std::move(spare.name));
    unsettled_.clear();
  }

  std::mutex mutex_;
  std::string dir_;
  std::vector<std::string> settled_;
  std::vector<Unsettled> unsettled_;
  bool settling_ = false;
  // Spares made ahead, by folder, and how many were made there in this run.
  struct Made {
    std::size_t count = 0;
    std::vector<std::string> names;
  };
  std::map<std::string, Made> made_;
};

// Never destroyed, as the old files.
Spares& TheSpares() {
  static Spares* spares = new Spares;
  return *spares;
}

void NoteChangedFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  g_changed_folders.insert(FolderOf(path));
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSlashes);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = other.fd_;
    old_fd_ = other.old_fd_;
    held_ = other.held_;
    other.held_ = -1;
    old_size_ = other.old_size_;
    keep_spare_ = other.keep_spare_;
    written_ = other.written_;
    spare_size_ = other.spare_size_;
    other.old_fd_ = -1;
    failed_ = other.failed_;
    sync_ = other.sync_;
    exchange_ = other.exchange_;
    waiting_ = other.waiting_;
    device_ = other.device_;
    close_order_ = other.close_order_;
    other.waiting_ = false;
    path_ = std::move(other.path_);
    temp_path_ = std::move(other.temp_path_);
    other.fd_ = -1;
    other.temp_path_.clear();
  }
  return *this;
}

namespace {

// A buffer for one piece of a page with CR LF, kept by each thread from page to
// page: twice the piece is the most that expanding can make, so the line
// feeds need not be counted first, and nothing is cleared before use. A buffer
// grown for a large page is given back after it, and ReleaseWriteBuffer()
// gives back the rest. Plain, with no destructor: where the run-time library
// runs the destructors of thread_local objects after the thread's storage is
// gone (MinGW), one would fault at the thread's end.
struct ExpandBuffer {
  std::uint8_t* bytes;
  std::size_t size;
};
thread_local ExpandBuffer t_buffer = {nullptr, 0};

void FreeBuffer() {
  delete[] t_buffer.bytes;
  t_buffer.bytes = nullptr;
  t_buffer.size = 0;
}
constexpr std::size_t kLargestKeptBuffer = 256 << 10;

}  // namespace

bool AtomicFile::WriteText(std::string_view text) {
  if (fd_ < 0 || failed_) return false;
  // In pieces, so that a large page is not held a second time with CR LF.
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t pos = 0; pos < text.size() || pos == 0; pos += kPiece) {
    const std::string_view piece = text.substr(pos, kPiece);
    const std::size_t need = 2 * piece.size() + line_ends::kSlack;
    if (t_buffer.size < need) {
      FreeBuffer();
      t_buffer.bytes = new std::uint8_t[need];
      t_buffer.size = need;
    }
    const std::size_t size = line_ends::Expand(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                               piece.size(), t_buffer.bytes);
    if (!WriteAllTo(fd_, reinterpret_cast<const char*>(t_buffer.bytes), size)) {
      failed_ = true;
      TheSpares().Release();  // the disk may be full: what they hold is freed
      break;
    }
    written_ += size;
    if (text.empty()) break;
  }
  if (t_buffer.size > kLargestKeptBuffer) FreeBuffer();
  return !failed_;
}

bool AtomicFile::Close() {
  if (fd_ >= 0) {
    // A spare written over keeps what lay past the new text until cut.
    if (!failed_ && spare_size_ > written_ && !CutFile(fd_, written_)) failed_ = true;
    const int fd = fd_;
    fd_ = -1;
    if (!failed_ && sync_) {
      if (DeviceOf(fd, device_)) {
        StartWriteback(fd);
      } else if (!SyncFile(fd)) {
        failed_ = true;
      }
    }
    // The lock that marks the file as ours stays until it is renamed or
    // removed (see HoldLock): it is closed (and that checked) only then.
    held_ = HoldLock(fd);
    if (held_ < 0 && !CloseFile(fd)) failed_ = true;
    if (!failed_ && sync_ && device_ != 0) {
      std::lock_guard<std::mutex> lock(g_durable_mutex);
      close_order_ = ++g_closed;
      ++g_devices[device_].waiting;
      waiting_ = true;
    }
  }
  if (failed_) {
    TheSpares().Release();
    Discard();
    return false;
  }
  return !temp_path_.empty();
}

void AtomicFile::StopWaitingForSync() {
  if (!waiting_) return;
  std::lock_guard<std::mutex> lock(g_durable_mutex);
  --g_devices[device_].waiting;
  waiting_ = false;
}

bool AtomicFile::MakeDurable() {
  if (!waiting_) return true;
  std::size_t waiting;
  unsigned long long closed;
  {
    std::lock_guard<std::mutex> lock(g_durable_mutex);
    const DeviceSyncs& syncs = g_devices[device_];
    if (syncs.synced >= close_order_) {  // a sync since its close took it
      --g_devices[device_].waiting;
      waiting_ = false;
      return true;
    }
    waiting = syncs.waiting;
    closed = g_closed;
  }
  // Alone, the file is synced by itself; with others closed meanwhile, one
  // sync of the file system takes them all. Only a sync of the file system
  // that succeeded stands for the others.
  bool ok;
  bool whole = false;
  unsigned long long begun = 0;
  if (waiting <= 1) {
    ok = held_ >= 0 ? SyncFile(held_) : SyncClosedFile(temp_path_);
  } else {
    {
      std::lock_guard<std::mutex> lock(g_durable_mutex);
      begun = ++g_devices[device_].whole_begun;
    }
    whole = SyncFileSystem(FolderOf(temp_path_));
    ok = whole || (held_ >= 0 ? SyncFile(held_) : SyncClosedFile(temp_path_));
  }
  std::lock_guard<std::mutex> lock(g_durable_mutex);
  DeviceSyncs& syncs = g_devices[device_];
  if (whole && closed > syncs.synced) syncs.synced = closed;
  if (whole && begun > syncs.whole_done) syncs.whole_done = begun;
  --syncs.waiting;
  waiting_ = false;
  return ok;
}

bool AtomicFile::Commit() {
  bool old_left = true;
  if (!Close()) return false;
  if (!MakeDurable() || !LetGoOfLock()) {
    Discard();
    return false;
  }
  const bool ok = RenameTemp(temp_path_, path_, exchange_, old_left);
  if (ok && old_left && keep_spare_) {
    // The old file keeps its (temporary, still noted) name: nothing is freed.
    TheSpares().Give(FolderOf(path_), std::move(temp_path_), !sync_, device_);
    temp_path_.clear();
  } else if (ok && (old_left || old_fd_ >= 0)) {
    OldFiles::File old;
    old.fd = old_fd_;
    old.size = old_size_;
    if (old_left) old.name.swap(temp_path_);  // the old file's name now; still noted
    old_fd_ = -1;
    TheOldFiles().Add(std::move(old));
  }
  if (!temp_path_.empty()) {
    if (!ok) RemoveFile(temp_path_);
    UnregisterTemp(temp_path_);
    temp_path_.clear();
  }
  if (old_fd_ >= 0) {
    CloseReplaced(old_fd_);
    old_fd_ = -1;
  }
  if (ok && sync_) NoteChangedFolder(path_);
  return ok;
}

bool AtomicFile::LetGoOfLock() {
  if (held_ < 0) return true;
  const bool ok = CloseFile(held_);
  held_ = -1;
  return ok;
}

void AtomicFile::Discard() {
  StopWaitingForSync();
  if (old_fd_ >= 0) {
    CloseReplaced(old_fd_);
    old_fd_ = -1;
  }
  if (fd_ >= 0) {
    CloseFile(fd_);
    fd_ = -1;
  }
  if (!temp_path_.empty()) {
    RemoveFile(temp_path_);
    UnregisterTemp(temp_path_);
    temp_path_.clear();
  }
  (void)LetGoOfLock();
}


int CreateTemp(const std::string& path, const std::function<int()>& create) {
  BusyWithTemps creating;
  const int fd = create();
  if (fd >= 0) {
    const int error = errno;
    std::lock_guard<std::mutex> lock(g_temps_mutex);
    g_temps.insert(path);
    errno = error;
  }
  return fd;
}

void UnregisterTemp(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_temps_mutex);
  g_temps.erase(path);
}

void RemoveAllTemps() {
  g_dying.store(true);
  while (g_busy.load() > 0) std::this_thread::yield();
  std::lock_guard<std::mutex> lock(g_temps_mutex);
  for (const std::string& path : g_temps) RemoveFile(path);
}

namespace {
std::mutex g_interrupt_mutex;
std::function<void()> g_interrupt;
}  // namespace

void CatchNextInterrupt(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(g_interrupt_mutex);
  g_interrupt = std::move(handler);
}

bool RunInterruptHandler() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(g_interrupt_mutex);
    handler.swap(g_interrupt);
  }
  if (!handler) return false;
  handler();
  return true;
}

void RemoveStaleTempsOnce(const std::string& dir, FolderEntries* listing) {
  {
    std::lock_guard<std::mutex> lock(g_folders_mutex);
    if (!g_swept_folders.insert(dir).second) return;
  }
  RemoveStaleTemps(dir, listing);
}

FolderTraits FolderTraitsOnce(const std::string& dir) {
  {
    std::lock_guard<std::mutex> lock(g_folders_mutex);
    const auto known = g_folder_traits.find(dir);
    if (known != g_folder_traits.end()) return known->second;
  }
  const FolderTraits traits = ExamineFolder(dir);
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  g_folder_traits.emplace(dir, traits);
  return traits;
}

void PrepareFolderFor(const std::string& path, FolderEntries* listing) {
  const std::string dir = FolderOf(path);
  // The folder is read once in the process's life: a folder swept before
  // gives no listing, and its files are looked up one by one.
  RemoveStaleTempsOnce(dir, listing);
  FolderTraitsOnce(dir);
}

std::uint64_t FolderEntries::Key(std::string_view name) {
  // The length too, so that two names must agree in it and in the hash.
  return std::hash<std::string_view>{}(name) ^ (static_cast<std::uint64_t>(name.size()) << 56);
}

void FolderEntries::Finish(std::uint64_t device) {
  device_ = device;
  std::sort(noted_.begin(), noted_.end());
  // A key that two names share tells neither: both are looked up instead.
  keys_.clear();
  low_.clear();
  wide_.clear();
  std::size_t kept = 0;
  bool one_high = true;
  for (std::size_t i = 0; i < noted_.size();) {
    std::size_t j = i + 1;
    while (j < noted_.size() && noted_[j].first == noted_[i].first) ++j;
    if (j == i + 1) {
      noted_[kept++] = noted_[i];
      one_high = one_high && noted_[i].second >> 32 == noted_.front().second >> 32;
    }
    i = j;
  }
  keys_.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) keys_.push_back(noted_[i].first);
  if (one_high) {
    high_ = kept == 0 ? 0 : noted_.front().second >> 32 << 32;
    low_.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) low_.push_back(static_cast<std::uint32_t>(noted_[i].second));
  } else {
    wide_.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) wide_.push_back(noted_[i].second);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>>().swap(noted_);
}

bool FolderEntries::Find(std::string_view name, FileId& id) const {
  const std::uint64_t key = Key(name);
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) return false;
  const auto i = static_cast<std::size_t>(it - keys_.begin());
  id = FileId{device_, wide_.empty() ? high_ | low_[i] : wide_[i]};
  return true;
}

bool TakeSpare(const std::string& dir, std::string& name) { return TheSpares().Take(dir, name); }

std::size_t SparesToMake(const std::string& dir, std::size_t wanted) {
  return TheSpares().ToMake(dir, wanted);
}

void AddMadeSpare(const std::string& dir, std::string name) { TheSpares().AddMade(dir, std::move(name)); }

void DropSpare(std::string name) {
  OldFiles::File file;
  file.name = std::move(name);
  TheOldFiles().Add(std::move(file));
}

std::string TempFileName(const std::string& base, unsigned long pid, unsigned serial) {
  // 255 bytes is the longest file name of the usual file systems; a longer
  // page name would not be opened anyway.
  constexpr std::size_t kMaxName = 255;
  const std::string tail = "." + std::to_string(pid) + "-" + std::to_string(serial) + ".tmp";
  const std::size_t kept = kMaxName - 1 - tail.size();
  return "." + base.substr(0, kept) + tail;
}

bool ParseTempFileName(const std::string& name, unsigned long& pid) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < 1 + 1 + 1 + 1 + 1 + 1 + kEnd.size() || name[0] != '.' ||
      name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    return false;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t pos = name.size() - kEnd.size();  // just past the serial
  const std::size_t serial_end = pos;
  while (pos > 0 && digit(name[pos - 1])) --pos;
  if (pos == serial_end || pos == 0 || name[pos - 1] != '-') return false;
  const std::size_t pid_end = --pos;
  while (pos > 0 && digit(name[pos - 1])) --pos;
  if (pos == pid_end || pid_end - pos > 10 || pos < 3 || name[pos - 1] != '.') return false;
  pid = std::stoul(name.substr(pos, pid_end - pos));
  return true;
}

namespace {
std::atomic<unsigned long> g_metadata_lost{0};
std::mutex g_metadata_mutex;
std::string g_metadata_first;  // the first page noted
}  // namespace

void NoteMetadataLost(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_metadata_mutex);
  if (g_metadata_lost.fetch_add(1) == 0) g_metadata_first = path;
}

bool MetadataNotKept(std::string* first) {
  std::lock_guard<std::mutex> lock(g_metadata_mutex);
  if (g_metadata_lost.exchange(0) == 0) return false;
  if (first != nullptr) *first = g_metadata_first;
  return true;
}

void ReleaseWriteBuffer() { FreeBuffer(); }

void FinishReleasingOldFiles() {
  TheSpares().Release();
  TheOldFiles().Finish();
  // A folder's group may change between runs of a long-lived process.
  std::lock_guard<std::mutex> lock(g_folders_mutex);
  g_folder_traits.clear();
}

bool SyncChangedFolders(std::string* failed) {
  std::set<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(g_folders_mutex);
    folders.swap(g_changed_folders);
  }
  bool ok = true;
  for (const std::string& dir : folders) {
    if (SyncFolder(dir)) continue;
    if (ok && failed != nullptr) *failed = dir.empty() ? "." : dir;
    ok = false;
  }
  return ok;
}

bool WriteTextFileAtomic(const std::string& path, std::string_view text) {
  AtomicFile file;
  const bool ok = file.Open(path) && file.WriteText(text) && file.Commit() && SyncChangedFolders();
  FinishReleasingOldFiles();  // the old file is gone when the call returns
  return ok;
}

}  // namespace kartownik

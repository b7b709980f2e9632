#include "files/page_store.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"

namespace kartownik {

namespace {

// How a page takes its old file's place (see PageStore).
enum class Way {
  kRename,    ///< the new file is renamed over the page
  kExchange,  ///< the new file and the page are exchanged; the old file then goes
  kSpare,     ///< exchanged, and the old file is kept as a spare
};

}  // namespace

struct PageFile::State {
  std::string page;       ///< the page's own name
  std::string temp;       ///< the hidden name of the new file (a new file or a spare)
  int folder_slot = -1;   ///< the store's hold of the page's folder (see Impl::HoldFolderOf), or -1
  int in = -1;            ///< the folder's descriptor there, or -1: whole paths
  Way way = Way::kRename;
  bool sync = true;
  bool local = false;     ///< on a local file system (see FolderTraits)
  bool memory = false;    ///< on a memory file system
  bool ahead = false;     ///< put in place ahead: the old file is under the temporary name
  FileId new_id;          ///< of the new file, where it is exchanged with the page
  int fd = -1;            ///< the new file, while written
  int held = -1;          ///< the new file once written, kept open (it marks the file as ours) until its rename
  int old_fd = -1;        ///< the page's old file, held when its last name goes at the commit
  std::uint64_t old_size = 0;
  std::uint64_t written = 0;     ///< bytes written to the new file
  std::uint64_t spare_size = 0;  ///< of the spare written over, 0 for a new file
  bool failed = false;
  // Durable: closed, and waiting for a sync (see Impl::MakeDurable).
  bool waiting = false;
  std::uint64_t device = 0;
  unsigned long long close_order = 0;
};

struct PageStore::Impl {
  explicit Impl(FileSystem& f, bool s) : files(f), sync(s), spares(*this), old_files(*this) {
    const std::size_t allowed = OpenFilesAllowed();
    most_held = static_cast<int>(std::min<std::size_t>(512, allowed / 4));
    // A few folders held beside what a run's shape counts (see ShapeRun),
    // only where the limit leaves far more than that.
    most_folders = allowed >= 1024 ? 32 : 0;
  }

  FileSystem& files;
  const bool sync;
  bool finished = false;

  // What is known of each folder, read once in the run.
  std::mutex folders_mutex;
  std::map<std::string, FolderTraits> traits;
  std::set<std::string> swept;
  std::set<std::string> changed;  // folders whose entries changed, synced at the end
  // The folders last written into, held open; one is let go for another
  // only while no page in it is under way (a page put in place ahead is no
  // longer), so that never more than most_folders are held.
  struct FolderSlot {
    std::string dir;
    int fd = -1;
    int pages = 0;  ///< under way in it
    unsigned long long used = 0;
  };
  std::mutex held_mutex;
  std::vector<FolderSlot> folder_slots;
  std::size_t last_slot = 0;
  unsigned long long folder_uses = 0;
  std::size_t most_folders = 0;

  std::mutex metadata_mutex;
  std::string metadata_lost;

  // Old files held open (pages under way and old files waiting to be
  // freed), well under the process's limit of open files.
  std::atomic<int> held{0};
  int most_held = 512;

  // Closed files whose data is still to be put on the device, by device:
  // how many, and the close order up to which a sync of the whole file
  // system has taken them. Syncs of the whole file system begun, and the
  // latest begun of those that succeeded: everything done before it began is
  // on the device.
  struct DeviceSyncs {
    std::size_t waiting = 0;
    unsigned long long synced = 0;
    unsigned long long whole_begun = 0;
    unsigned long long whole_done = 0;
  };
  std::mutex durable_mutex;
  std::map<std::uint64_t, DeviceSyncs> devices;
  unsigned long long closed = 0;  // files closed so far, in order

  // The old files that commits replaced: their temporary names removed and
  // their last descriptors closed on threads of their own, in batches, so
  // that the thread committing pages in order only hands them over. Freeing
  // a file costs about as much as the rename or more (its data, on ext4 a
  // journal transaction, on a memory file system every page of it).
  class OldFiles {
   public:
    struct File {
      int fd = -1;  ///< the old file held, or -1
      std::uint64_t size = 0;
      std::string name;  ///< the temporary name that holds it, or ""
    };

    explicit OldFiles(Impl& store) : store_(store) {}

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
            start = threads_.size() < kMostThreads && idle_ == 0 &&
                    (threads_.empty() || files_.size() >= 2 * kBatch);
          }
        }
        if (start) {
          try {
            threads_.emplace_back([this] { Work(); });
          } catch (const std::system_error&) {
            // those there are take the batches, or Finish does
          }
        }
      }
      Free(file);
      if (wake) work_.notify_one();
    }

    /// Frees what is left and ends the threads.
    void Finish() {
      std::vector<std::thread> threads;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
        threads.swap(threads_);
      }
      work_.notify_all();
      for (std::thread& t : threads) t.join();
      std::vector<File> freeing;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        freeing.swap(files_);
        bytes_ = 0;
        finishing_ = false;
      }
      for (const File& file : freeing) Free(file);
    }

   private:
    static constexpr std::size_t kBatch = 16;
    static constexpr std::size_t kMostThreads = 4;
    static constexpr std::uint64_t kMostBytes = std::uint64_t{64} << 20;

    void Free(const File& file) {
      if (!file.name.empty()) {
        store_.files.Remove(file.name);
        UnregisterTemp(file.name);
      }
      if (file.fd >= 0) store_.ReleaseOld(file.fd);
    }

    void Work() {
      std::vector<File> batch;
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        ++idle_;
        work_.wait(lock, [this] { return files_.size() >= kBatch || finishing_; });
        --idle_;
        if (files_.empty()) return;  // finishing
        const std::size_t take = std::min(files_.size(), kBatch);
        for (std::size_t i = files_.size() - take; i < files_.size(); ++i) {
          bytes_ -= files_[i].size;
          batch.push_back(std::move(files_[i]));
        }
        files_.resize(files_.size() - take);
        lock.unlock();
        for (const File& file : batch) Free(file);
        batch.clear();
        lock.lock();
      }
    }

    Impl& store_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::vector<File> files_;
    std::uint64_t bytes_ = 0;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool finishing_ = false;
  };

  // The spares that commits left, of the folder committed into last: pages
  // are committed in order, so the pages prepared next are mostly of that
  // folder. Once commits move on to another folder, or when too many wait,
  // the names are removed as old files are.
  //
  // A durable exchange must be on the device before its old file is written
  // over: a power cut could otherwise leave the page's name on the old file,
  // half written over. Such a spare waits until a sync of its
  // file system (as the commits make them for the files closed meanwhile) or
  // of its folder begun after its exchange has succeeded; whoever finds no
  // spare already safe and enough waiting ones makes that sync of the folder,
  // one for many.
  class Spares {
   public:
    explicit Spares(Impl& store) : store_(store) {}

    /// Unless synced, the spare waits for a sync of its folder, or of the
    /// file system of device, begun after this.
    void Give(const std::string& dir, std::string name, bool synced, std::uint64_t device) {
      const unsigned long long ticket = synced ? 0 : store_.WholeSyncsBegun(device);
      std::vector<std::string> gone;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (dir != dir_) {
          Forget(gone);
          dir_ = dir;
        }
        if (synced_.size() + awaiting_sync_.size() < kMost) {
          if (synced) {
            synced_.push_back(std::move(name));
          } else {
            awaiting_sync_.push_back({std::move(name), device, ticket});
          }
          name.clear();
        }
      }
      for (std::string& spare : gone) store_.DropSpare(std::move(spare));
      if (!name.empty()) store_.DropSpare(std::move(name));
    }

    /// A spare of dir that commits left. (None is made ahead of a folder's
    /// pages: spares made for every folder as a run begins cost a name and
    /// a file each for the run's length, and measured no faster.)
    bool Take(const std::string& dir, std::string& name) {
      std::unique_lock<std::mutex> lock(mutex_);
      return dir == dir_ && TakeLeft(lock, dir, name);
    }

    /// Drops every spare (a full disk may want what they hold; the run's end).
    void Release() {
      std::vector<std::string> gone;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        Forget(gone);
      }
      for (std::string& spare : gone) store_.DropSpare(std::move(spare));
    }

   private:
    // One that commits left in dir, the folder committed into last; lock is
    // held on return.
    bool TakeLeft(std::unique_lock<std::mutex>& lock, const std::string& dir, std::string& name) {
      // Those a sync of the file system has taken since (in the order given).
      std::size_t done = 0;
      while (done < awaiting_sync_.size() &&
             store_.WholeSyncDone(awaiting_sync_[done].device) > awaiting_sync_[done].ticket) {
        synced_.push_back(std::move(awaiting_sync_[done].name));
        ++done;
      }
      awaiting_sync_.erase(awaiting_sync_.begin(), awaiting_sync_.begin() + static_cast<std::ptrdiff_t>(done));
      if (synced_.empty() && awaiting_sync_.size() >= kSyncedTogether && !syncing_) {
        // Every exchange of these was done before this sync starts.
        std::vector<AwaitingSync> batch;
        batch.swap(awaiting_sync_);
        syncing_ = true;
        lock.unlock();
        const bool synced = store_.files.SyncFolder(dir) == 1;
        lock.lock();
        syncing_ = false;
        if (synced && dir == dir_) {
          for (AwaitingSync& spare : batch) synced_.push_back(std::move(spare.name));
          batch.clear();
        }
        if (!batch.empty()) {
          lock.unlock();
          for (AwaitingSync& spare : batch) store_.DropSpare(std::move(spare.name));
          lock.lock();
        }
        if (dir != dir_) return false;
      }
      if (synced_.empty()) return false;
      name = std::move(synced_.back());
      synced_.pop_back();
      return true;
    }

    void Forget(std::vector<std::string>& gone) {
      for (std::string& spare : synced_) gone.push_back(std::move(spare));
      synced_.clear();
      for (AwaitingSync& spare : awaiting_sync_) gone.push_back(std::move(spare.name));
      awaiting_sync_.clear();
    }

    // More than the pages under way at once, so that a folder's pages after
    // the first few are all written over spares.
    static constexpr std::size_t kMost = 512;
    // Spares waiting for a sync that one sync of their folder makes safe.
    static constexpr std::size_t kSyncedTogether = 16;

    struct AwaitingSync {
      std::string name;
      std::uint64_t device;
      unsigned long long ticket;  ///< whole syncs of the device begun before its exchange
    };

    Impl& store_;
    std::mutex mutex_;
    std::string dir_;
    std::vector<std::string> synced_;
    std::vector<AwaitingSync> awaiting_sync_;
    bool syncing_ = false;
  };

  Spares spares;
  OldFiles old_files;

  FolderTraits TraitsOf(const std::string& dir) {
    {
      std::lock_guard<std::mutex> lock(folders_mutex);
      const auto known = traits.find(dir);
      if (known != traits.end()) return known->second;
    }
    const FolderTraits found = files.ExamineFolder(dir);
    std::lock_guard<std::mutex> lock(folders_mutex);
    traits.emplace(dir, found);
    return found;
  }

  // Holds dir, the folder of page, for it; where every folder held has
  // pages under way (or none may be held) the page's calls take whole paths.
  void HoldFolderOf(const std::string& dir, PageFile::State& page) {
    if (most_folders == 0) return;
    std::lock_guard<std::mutex> lock(held_mutex);
    std::size_t pick = folder_slots.size();
    if (last_slot < folder_slots.size() && folder_slots[last_slot].fd >= 0 &&
        folder_slots[last_slot].dir == dir) {
      pick = last_slot;
    }
    for (std::size_t i = 0; pick == folder_slots.size() && i < folder_slots.size(); ++i) {
      if (folder_slots[i].fd >= 0 && folder_slots[i].dir == dir) pick = i;
    }
    if (pick == folder_slots.size()) {
      // The one used longest ago that no page holds, or a new one.
      std::size_t unused = folder_slots.size();
      for (std::size_t i = 0; i < folder_slots.size(); ++i) {
        const bool older = unused == folder_slots.size() || folder_slots[i].used < folder_slots[unused].used;
        if (folder_slots[i].pages == 0 && older) unused = i;
      }
      if (unused == folder_slots.size()) {
        if (folder_slots.size() >= most_folders) return;
        folder_slots.emplace_back();
      }
      FolderSlot& slot = folder_slots[unused];
      if (slot.fd >= 0) files.ReleaseFolder(slot.fd);
      slot.fd = files.HoldFolder(dir);
      slot.dir = dir;
      if (slot.fd < 0) return;
      pick = unused;
    }
    FolderSlot& slot = folder_slots[pick];
    ++slot.pages;
    slot.used = ++folder_uses;
    last_slot = pick;
    page.folder_slot = static_cast<int>(pick);
    page.in = slot.fd;
  }
  void ReleaseFolderOf(PageFile::State& page) {
    if (page.folder_slot < 0) return;
    std::lock_guard<std::mutex> lock(held_mutex);
    --folder_slots[static_cast<std::size_t>(page.folder_slot)].pages;
    page.folder_slot = -1;
    page.in = -1;
  }
  void ReleaseFolders() {
    std::lock_guard<std::mutex> lock(held_mutex);
    for (const FolderSlot& slot : folder_slots) {
      if (slot.fd >= 0) files.ReleaseFolder(slot.fd);
    }
    folder_slots.clear();
  }

  // Removes what a killed run left in dir, once in the run; listing, when
  // given, gets the folder's files from that reading (left as it was for a
  // folder read before).
  void Sweep(const std::string& dir, FolderEntries* listing) {
    {
      std::lock_guard<std::mutex> lock(folders_mutex);
      if (!swept.insert(dir).second) return;
    }
    RemoveStaleTemps(files, dir, listing);
  }

  void NoteMetadataLost(const std::string& page) {
    std::lock_guard<std::mutex> lock(metadata_mutex);
    if (metadata_lost.empty()) metadata_lost = page;
  }

  // Holds the page's old file (facts) open when its last name goes at the
  // commit, so that the rename only takes the name and the file is freed on
  // another thread; -1 where it has other names or too many are held.
  int HoldOld(const std::string& page, const FileFacts& facts) {
    if (facts.links != 1) return -1;
    if (held.fetch_add(1) >= most_held) {
      held.fetch_sub(1);
      return -1;
    }
    const int fd = files.Hold(page);
    FileFacts now;
    if (fd >= 0 && files.LookAt(fd, now) && now.id == facts.id) return fd;
    if (fd >= 0) files.Close(fd);
    held.fetch_sub(1);
    return -1;
  }
  void ReleaseOld(int fd) {
    files.Close(fd);
    held.fetch_sub(1);
  }

  void DropSpare(std::string name) {
    OldFiles::File file;
    file.name = std::move(name);
    old_files.Add(std::move(file));
  }

  unsigned long long WholeSyncsBegun(std::uint64_t device) {
    std::lock_guard<std::mutex> lock(durable_mutex);
    return devices[device].whole_begun;
  }
  unsigned long long WholeSyncDone(std::uint64_t device) {
    std::lock_guard<std::mutex> lock(durable_mutex);
    return devices[device].whole_done;
  }

  // Opens for writing over it a spare: one of our temporary names that holds
  // the file an exchange replaced. -1 unless that is still a regular file
  // with no other name, owned by this process's user and group, and open
  // nowhere else (a reader that opened the old file before the exchange may
  // still be reading it: a write lease is granted only when nobody has it
  // open). Its permissions become mode; size gets its size and id its
  // identity.
  int OpenSpare(int folder, const std::string& name, unsigned mode, std::uint64_t& size, FileId& id) {
    const int fd = files.OpenForWritingIn(folder, name);
    if (fd < 0) return -1;
    FileFacts facts;
    bool ours = files.LookAt(fd, facts) && facts.kind == FileFacts::Kind::kRegular && facts.links == 1 &&
                facts.owner == files.User() && facts.group == files.Group();
    // The lease is let go at once; from now on this descriptor marks the
    // file as in use.
    if (ours) ours = files.TakeLease(fd) == 1;
    if (ours) files.ReleaseLease(fd);
    if (ours && facts.mode != (mode & 07777)) ours = files.SetMode(fd, mode & 07777);
    if (!ours) {
      files.Close(fd);
      return -1;
    }
    size = facts.size;
    id = facts.id;
    return fd;
  }

  bool Open(const std::string& path, bool missing, PageFile::State& page);
  bool PutAhead(PageFile::State& page);
  void TakeBack(PageFile::State& page);
  bool Write(PageFile::State& page, std::string_view text);
  bool Close(PageFile::State& page);
  bool MakeDurable(PageFile::State& page);
  void StopWaiting(PageFile::State& page);
  bool Commit(PageFile::State& page);
  void Discard(PageFile::State& page);
};

bool PageStore::Impl::Open(const std::string& path, bool missing, PageFile::State& page) {
  page.page = path;
  const std::string dir = FolderPartOf(path);
  const FolderTraits here = TraitsOf(dir);
  // A memory file system has no device to put anything on.
  page.sync = sync && !here.memory;
  page.local = here.local;
  page.memory = here.memory;
  HoldFolderOf(dir, page);
  // A missing name's lookup is not cached on a memory file system: each one
  // takes the folder's lock, which the new files of the other threads take.
  FileFacts facts;
  if (!missing && !files.LookAtIn(page.in, path, facts)) return false;
  // A symbolic link is not the page's file: it is replaced as a missing
  // page is created, and nothing is opened where it points.
  const bool exists = facts.kind == FileFacts::Kind::kRegular;
  if (facts.kind == FileFacts::Kind::kFolder || facts.kind == FileFacts::Kind::kOther) return false;
  if (exists && !files.MayWrite(path, facts)) return false;
  Sweep(dir, nullptr);
  // Spares where new files are ours alone, on a local file system.
  const bool keeps_spares = here.ours && here.local;
  // The page's own file written over a spare, or a spare made of it, ends
  // as it began only while it is ours and plain (no extended attribute: no
  // ACL, no label, nothing another page could take on) and has no other
  // name.
  const bool plain = exists && facts.owner == files.User() && facts.group == files.Group() &&
                     !files.HasAttributesIn(page.in, path);
  // An exchange pays where a spare is kept, or where a rename over a file
  // writes the new file out (a disk, not synced).
  const bool exchange = exists && here.local && (keeps_spares || (!page.sync && !here.memory));
  page.way = !exchange ? Way::kRename : keeps_spares && plain && facts.links == 1 ? Way::kSpare : Way::kExchange;
  if (exists && !keeps_spares) page.old_fd = HoldOld(path, facts);
  page.old_size = facts.size;
  const unsigned mode = exists ? facts.mode & 07777 : 0666;
  std::string spare;
  if (plain && keeps_spares && spares.Take(dir, spare)) {
    page.fd = OpenSpare(page.in, spare, mode, page.spare_size, page.new_id);
    if (page.fd >= 0) {
      page.temp = std::move(spare);
      return true;
    }
    DropSpare(std::move(spare));
  }
  page.fd = CreateTempFile(files, dir, path.substr(dir.size()), exists ? mode & 0777 : mode, !here.local,
                           page.temp, page.in);
  if (page.fd < 0) return false;
  // An exchange that must be undone puts the old page back only while the
  // page is still this file (see TakeBack).
  FileFacts made;
  if (page.way != Way::kRename && files.LookAt(page.fd, made)) page.new_id = made.id;
  if (exists && !plain) {
    if (!files.CopyMetadata(path, facts, page.fd)) NoteMetadataLost(path);
  } else if (exists) {
    files.KeepMode(page.fd, mode);
  }
  return true;
}

bool PageStore::Impl::Write(PageFile::State& page, std::string_view text) {
  if (page.fd < 0 || page.failed) return false;
  if (!WriteTextTo(files, page.fd, text, page.written)) {
    page.failed = true;
    spares.Release();  // the disk may be full: what they hold is freed
  }
  return !page.failed;
}

bool PageStore::Impl::Close(PageFile::State& page) {
  if (page.fd >= 0) {
    // A spare written over keeps what lay past the new text until cut.
    if (!page.failed && page.spare_size > page.written && !files.Cut(page.fd, page.written)) page.failed = true;
    const int fd = page.fd;
    page.fd = -1;
    if (!page.failed && page.sync) {
      FileFacts facts;
      if (page.new_id != FileId()) facts.id = page.new_id;
      if (files.SyncsFileSystems() && (page.new_id != FileId() || files.LookAt(fd, facts))) {
        page.device = facts.id.device + 1;  // never 0
        files.StartWriteback(fd);
      } else if (!files.Sync(fd)) {
        page.failed = true;
      }
    }
    // The descriptor stays open until the rename or removal: it marks the
    // file as ours (see RemoveStaleTemps); its close is checked then.
    page.held = fd;
    if (!page.failed && page.device != 0) {
      std::lock_guard<std::mutex> lock(durable_mutex);
      page.close_order = ++closed;
      ++devices[page.device].waiting;
      page.waiting = true;
    }
  }
  if (page.failed) {
    spares.Release();
    Discard(page);
    return false;
  }
  return !page.temp.empty();
}

void PageStore::Impl::StopWaiting(PageFile::State& page) {
  if (!page.waiting) return;
  std::lock_guard<std::mutex> lock(durable_mutex);
  --devices[page.device].waiting;
  page.waiting = false;
}

bool PageStore::Impl::MakeDurable(PageFile::State& page) {
  if (!page.waiting) return true;
  std::size_t waiting;
  unsigned long long closed_now;
  {
    std::lock_guard<std::mutex> lock(durable_mutex);
    DeviceSyncs& syncs = devices[page.device];
    if (syncs.synced >= page.close_order) {  // a sync since its close took it
      --syncs.waiting;
      page.waiting = false;
      return true;
    }
    waiting = syncs.waiting;
    closed_now = closed;
  }
  // Alone, the file is synced by itself; with others closed meanwhile, one
  // sync of the file system takes them all. Only a sync of the file system
  // that succeeded stands for the others.
  bool ok;
  bool whole = false;
  unsigned long long begun = 0;
  if (waiting <= 1) {
    ok = files.Sync(page.held);
  } else {
    {
      std::lock_guard<std::mutex> lock(durable_mutex);
      begun = ++devices[page.device].whole_begun;
    }
    whole = files.SyncFileSystem(FolderPartOf(page.temp));
    ok = whole || files.Sync(page.held);
  }
  std::lock_guard<std::mutex> lock(durable_mutex);
  DeviceSyncs& syncs = devices[page.device];
  if (whole && closed_now > syncs.synced) syncs.synced = closed_now;
  if (whole && begun > syncs.whole_done) syncs.whole_done = begun;
  --syncs.waiting;
  page.waiting = false;
  return ok;
}

bool PageStore::Impl::Commit(PageFile::State& page) {
  if (!Close(page)) return false;
  if (!MakeDurable(page)) {
    Discard(page);
    return false;
  }
  // The new file is closed, and that checked (a network file system may
  // report a failed write only then), before its name is final; an open file
  // is one that no other build's clean-up removes (a lease tells; see
  // RemoveStaleTemps). On a local file system an exchange is made while the
  // file is still open and undone should the close fail; a rename there,
  // which cannot be undone, keeps the file open by a second descriptor.
  const int held_fd = page.held;
  page.held = -1;
  bool ok = false;
  bool old_left = false;  // the old file is under the temporary name
  bool done = false;
  if (page.ahead) {
    // Its new file was closed, and that checked, when it was put in place.
    done = true;
    ok = old_left = true;
    page.ahead = false;
  } else if (page.local && page.way != Way::kRename) {
    TempsBusy renaming;
    const Exchange exchanged = files.ExchangeFilesIn(page.in, page.temp, page.page);
    if (exchanged == Exchange::kDone) {
      done = true;
      ok = old_left = files.Close(held_fd);
      if (!ok) {
        TakeBack(page);  // the old page back, while the page is still ours
        files.Remove(page.temp);
        UnregisterTemp(page.temp);
      }
    } else if (exchanged == Exchange::kFailed) {
      done = true;
      files.Close(held_fd);
      files.Remove(page.temp);
      UnregisterTemp(page.temp);
    }
  }
  if (!done) {
    const int kept = page.local ? files.Duplicate(held_fd) : -1;
    if (!files.Close(held_fd)) {
      if (kept >= 0) files.Close(kept);
      Discard(page);
      return false;
    }
    TempsBusy renaming;
    ok = files.RenameIn(page.in, page.temp, page.page);
    if (!ok) files.Remove(page.temp);
    UnregisterTemp(page.temp);
    if (kept >= 0) files.Close(kept);
  }
  std::string left = std::move(page.temp);  // the old file's name after an exchange
  page.temp.clear();
  if (old_left && page.way == Way::kSpare) {
    // The old file keeps its (temporary, still noted) name: nothing is freed.
    spares.Give(FolderPartOf(page.page), std::move(left), !page.sync, page.device);
  } else if (ok && (old_left || page.old_fd >= 0)) {
    OldFiles::File old;
    old.fd = page.old_fd;
    old.size = page.old_size;
    if (old_left) old.name = std::move(left);
    page.old_fd = -1;
    old_files.Add(std::move(old));
  }
  if (page.old_fd >= 0) {
    ReleaseOld(page.old_fd);
    page.old_fd = -1;
  }
  if (ok && page.sync) {
    std::lock_guard<std::mutex> lock(folders_mutex);
    changed.insert(FolderPartOf(page.page));
  }
  ReleaseFolderOf(page);
  return ok;
}

bool PageStore::Impl::PutAhead(PageFile::State& page) {
  if (!page.memory || page.way == Way::kRename || page.ahead || page.fd >= 0 || page.failed ||
      page.held < 0 || page.temp.empty()) {
    return false;
  }
  if (page.new_id == FileId()) return false;  // the new file was not identified: it is not taken back
  {
    TempsBusy renaming;
    // Refused or failed, nothing changed: the commit in turn tries again.
    if (files.ExchangeFilesIn(page.in, page.temp, page.page) != Exchange::kDone) return false;
  }
  page.ahead = true;
  ReleaseFolderOf(page);  // a page waiting in place holds none
  // The new file has the page's name now: nothing sweeps it, and its
  // descriptor is let go at once, checked, so that a page waiting in place
  // for its commit holds none. Should the close fail, the old page goes back
  // and the commit fails.
  const int fd = page.held;
  page.held = -1;
  if (!files.Close(fd)) {
    TakeBack(page);
    page.ahead = false;
    page.failed = true;
    files.Remove(page.temp);
    UnregisterTemp(page.temp);
    page.temp.clear();
  }
  return true;
}

void PageStore::Impl::TakeBack(PageFile::State& page) {
  // The old file goes back under its name; the temporary name then holds the
  // new one, removed after this. Only while the page is still the file this
  // one put there: another process (a second build of the site) may have put
  // its own page there since, which is not taken back; and should it do so
  // during the exchange, its page is exchanged in again.
  TempsBusy renaming;
  FileFacts now;
  const int in = page.in;
  if (files.LookAtIn(in, page.page, now) && now.id == page.new_id &&
      files.ExchangeFilesIn(in, page.temp, page.page) == Exchange::kDone &&
      (!files.LookAtIn(in, page.temp, now) || now.id != page.new_id)) {
    (void)files.ExchangeFilesIn(in, page.temp, page.page);
  }
}

void PageStore::Impl::Discard(PageFile::State& page) {
  if (page.ahead) {
    TakeBack(page);
    page.ahead = false;
  }
  StopWaiting(page);
  if (page.old_fd >= 0) {
    ReleaseOld(page.old_fd);
    page.old_fd = -1;
  }
  if (page.fd >= 0) {
    files.Close(page.fd);
    page.fd = -1;
  }
  if (!page.temp.empty()) {
    files.Remove(page.temp);
    UnregisterTemp(page.temp);
    page.temp.clear();
  }
  if (page.held >= 0) {
    files.Close(page.held);
    page.held = -1;
  }
  ReleaseFolderOf(page);
}

PageFile::PageFile() = default;

PageFile::PageFile(PageFile&& other) noexcept : store_(other.store_), state_(std::move(other.state_)) {
  other.store_ = nullptr;
}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
  if (this != &other) {
    Discard();
    store_ = other.store_;
    state_ = std::move(other.state_);
    other.store_ = nullptr;
  }
  return *this;
}

PageFile::~PageFile() { Discard(); }

bool PageFile::WriteText(std::string_view text) {
  return state_ != nullptr && store_->impl_->Write(*state_, text);
}

bool PageFile::Close() { return state_ != nullptr && store_->impl_->Close(*state_); }

bool PageFile::Commit() {
  if (state_ == nullptr) return false;
  const bool ok = store_->impl_->Commit(*state_);
  state_.reset();
  store_ = nullptr;
  return ok;
}

bool PageFile::PutInPlaceAhead() { return state_ != nullptr && store_->impl_->PutAhead(*state_); }

void PageFile::Discard() {
  if (state_ == nullptr) return;
  store_->impl_->Discard(*state_);
  state_.reset();
  store_ = nullptr;
}

PageStore::PageStore(bool sync) : PageStore(sync, SystemFileSystem()) {}

PageStore::PageStore(bool sync, FileSystem& files) : impl_(std::make_unique<Impl>(files, sync)) {}

PageStore::~PageStore() {
  if (!impl_->finished) (void)Finish();
}

void PageStore::ReadyFolder(const std::string& page, FolderEntries* listing) {
  const std::string dir = FolderPartOf(page);
  impl_->Sweep(dir, listing);
  (void)impl_->TraitsOf(dir);
}

bool PageStore::BatchesSyncs(const std::string& page) {
  return impl_->sync && impl_->files.SyncsFileSystems() && !impl_->TraitsOf(FolderPartOf(page)).memory;
}

bool PageStore::PutsPagesAhead(const std::string& page) {
  const FolderTraits here = impl_->TraitsOf(FolderPartOf(page));
  return here.memory && here.local;
}

bool PageStore::Open(const std::string& path, PageFile& file) { return Open(path, false, file); }

bool PageStore::OpenMissing(const std::string& path, PageFile& file) { return Open(path, true, file); }

bool PageStore::Open(const std::string& path, bool missing, PageFile& file) {
  file.Discard();
  if (path.find('\0') != std::string::npos) return false;  // names no file
  auto state = std::make_unique<PageFile::State>();
  if (!impl_->Open(path, missing, *state)) {
    impl_->Discard(*state);
    return false;
  }
  file.state_ = std::move(state);
  file.store_ = this;
  return true;
}

StoreReport PageStore::Finish() {
  StoreReport report;
  if (impl_->finished) return report;
  impl_->finished = true;
  impl_->spares.Release();
  impl_->old_files.Finish();
  impl_->ReleaseFolders();
  ReleaseWriteBuffer();
  report.metadata_lost = impl_->metadata_lost;
  std::set<std::string> folders;
  {
    std::lock_guard<std::mutex> lock(impl_->folders_mutex);
    folders.swap(impl_->changed);
  }
  for (const std::string& dir : folders) {
    // A folder that cannot be opened for reading (write and search
    // permission only) cannot be synced by us; the write itself went through.
    if (impl_->files.SyncFolder(dir) != 0) continue;
    if (report.unsynced_folder.empty()) report.unsynced_folder = dir.empty() ? "." : dir;
  }
  return report;
}

}  // namespace kartownik

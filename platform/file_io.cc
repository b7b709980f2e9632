#include "platform/file_io.h"

#include <cerrno>
#include <algorithm>
#include <functional>

#include "platform/line_end_kernels.h"

namespace kartownik {

namespace {

#ifdef _WIN32
constexpr const char* kSlashes = "\\/";
#else
constexpr const char* kSlashes = "/";
#endif

}  // namespace

std::string FolderPartOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSlashes);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

bool WriteTextTo(FileSystem& files, int fd, std::string_view text, std::uint64_t& written) {
  // In pieces, so that a large page is not held a second time with CR LF.
  constexpr std::size_t kPiece = 1 << 20;
  bool ok = true;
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
    if (!files.Write(fd, reinterpret_cast<const char*>(t_buffer.bytes), size)) {
      ok = false;
      break;
    }
    written += size;
    if (text.empty()) break;
  }
  if (t_buffer.size > kLargestKeptBuffer) FreeBuffer();
  return ok;
}

void ReleaseWriteBuffer() { FreeBuffer(); }

int CreateTempFile(FileSystem& files, const std::string& dir, const std::string& base, unsigned mode,
                   bool lock, std::string& name, int folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir + TempFileName(base, files.ProcessId(), NextTempSerial());
    int fd;
    int error;
    {
      TempsBusy creating;
      fd = files.CreateFileIn(folder, name, mode);
      error = errno;
      if (fd >= 0) RegisterTemp(name);
    }
    if (fd >= 0 && (!lock || files.Lock(fd) != 0)) {
      // Locked, or nothing to lock; a file that another process's clean-up
      // took in the moment before the lock has no name left.
      FileFacts facts;
      if (!lock || !files.LookAt(fd, facts) || facts.links > 0) return fd;
    }
    if (fd >= 0) {
      // Another process's clean-up took it (and removes it, or did): the
      // name is not ours to remove.
      files.Close(fd);
      UnregisterTemp(name);
      continue;
    }
    if (error != EEXIST) break;
  }
  name.clear();
  return -1;
}

void RemoveStaleTemps(FileSystem& files, const std::string& dir, FolderEntries* listing) {
  const bool list = listing != nullptr && files.ExamineFolder(dir).listed_numbers;
  std::uint64_t device = 0;
  std::string path;
  const bool read = files.ListFolder(dir, device, [&](const FolderEntry& entry) {
    // Ours begin with a dot: the pages and data files of a folder are
    // passed over without a copy of their names.
    if (entry.name.empty()) return;
    if (entry.name[0] != '.') {
      if (list && entry.regular) listing->Add(entry.name, entry.file);
      return;
    }
    unsigned long pid = 0;
    const std::string name(entry.name);
    if (!ParseTempFileName(name, pid) || pid == files.ProcessId() || files.ProcessMayRun(pid)) return;
    // A process this one sees alive may be an older version of ours, which
    // locks nothing: only a dead one's files are looked at.
    path = dir + name;
    FileFacts facts;
    if (!files.LookAt(path, facts) || facts.kind != FileFacts::Kind::kRegular || facts.owner != files.User()) {
      return;
    }
    (void)files.RemoveIfUnused(path, facts);
  });
  if (listing != nullptr) listing->Finish(read && list ? device : 0);
}

bool ProbeWritable(const std::string& path) {
  FileSystem& files = SystemFileSystem();
  FileFacts facts;
  if (!files.LookAt(path, facts)) return false;
  switch (facts.kind) {
    case FileFacts::Kind::kRegular:
      if (!files.MayWrite(path, facts)) return false;
      break;
    case FileFacts::Kind::kMissing:
    case FileFacts::Kind::kLink:
      break;
    default:
      return false;
  }
  return files.FolderTakesFiles(FolderPartOf(path));
}

bool WriteTextFileAtomic(const std::string& path, std::string_view text) {
  FileSystem& files = SystemFileSystem();
  FileFacts facts;
  if (!files.LookAt(path, facts)) return false;
  const bool exists = facts.kind == FileFacts::Kind::kRegular;
  if (facts.kind != FileFacts::Kind::kMissing && facts.kind != FileFacts::Kind::kLink && !exists) return false;
  if (exists && !files.MayWrite(path, facts)) return false;
  const std::string dir = FolderPartOf(path);
  RemoveStaleTemps(files, dir);
  std::string temp;
  const FolderTraits traits = files.ExamineFolder(dir);
  const int fd = CreateTempFile(files, dir, path.substr(dir.size()), exists ? facts.mode & 0777 : 0666,
                                !traits.local, temp);
  if (fd < 0) return false;
  if (exists && (facts.owner != files.User() || facts.group != files.Group() || files.HasAttributes(path, -1))) {
    (void)files.CopyMetadata(path, facts, fd);
  } else if (exists) {
    files.KeepMode(fd, facts.mode & 07777);
  }
  std::uint64_t written = 0;
  bool ok = WriteTextTo(files, fd, text, written) && files.Sync(fd);
  ok = files.Close(fd) && ok;
  {
    TempsBusy renaming;
    ok = ok && files.Rename(temp, path);
    if (!ok) files.Remove(temp);
    UnregisterTemp(temp);
  }
  return ok && files.SyncFolder(dir) != 0;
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

}  // namespace kartownik

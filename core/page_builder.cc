#include "core/page_builder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "platform/cp1250.h"
#include "core/length_code.h"
#include "core/texts.h"
#include "platform/file_id.h"
#include "platform/file_io.h"
#include "core/run_plan.h"

namespace kartownik {

int DefaultJobs() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

namespace {

// Whether the run may leave pages as they are: a page's preparation then
// depends on the pages committed before it.
bool SkipsPages(const BuildOptions& options) { return options.date_mode != DateMode::kEvery; }

}  // namespace

void PrepareTemplateText(std::string text, const MacroProgram* byte_macros, PageEncoding& encoding,
                         TemplateProgram& program, TemplateProgram& byte_program) {
  if (encoding.utf8 && byte_macros != nullptr && ClassifyText(text) != TextKind::kUtf8) {
    byte_program = TemplateProgram(text);
    encoding.byte_program = &byte_program;
    encoding.byte_macros = byte_macros;
  }
  ToPageText(text, encoding);
  program = TemplateProgram(std::move(text));
}

void BuildPageText(const TemplateProgram& program, const MacroProgram& macros,
                   const PageEncoding& encoding, std::string_view data, DataIndex& index,
                   std::string& page, std::string& scratch) {
  page.clear();
  if (BuiltAsBytes(data, encoding)) {
    index.Build(data);
    MergeParsed(*encoding.byte_program, index, page);
    encoding.byte_macros->Apply(page, scratch);
    EncodeBytePage(page, encoding, scratch);
    return;
  }
  index.Build(SourceForPage(data, encoding, scratch));
  MergeParsed(program, index, page);
  macros.Apply(page, scratch);
  EncodePage(page, encoding, scratch);
}

PageBuilder::PageBuilder(const TemplateProgram& program, const MacroList& macros, int reserve,
                         const BuildOptions& options, const SharedInputs& inputs, PageStore& store)
    : program_(program), macros_(macros), options_(options), inputs_(inputs), store_(store) {
  // The reservation only saves reallocations while a page grows; a size the
  // memory cannot give is simply not reserved.
  if (reserve > 0) {
    try {
      page_.reserve(static_cast<std::size_t>(reserve));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
  }
}

PageReason PageBuilder::Decide(const std::string& data_path, const std::string& output_name,
                               InputTimes& inputs, bool& data_exists) {
  data_exists = true;
  long long page_time = 0;
  const bool page_exists = FileModTime(output_name, page_time);
  if (options_.date_mode == DateMode::kEvery && options_.times == nullptr) {
    return page_exists ? PageReason::kAlways : PageReason::kNew;
  }
  // The data file's time is taken before it is read: a change after that
  // makes the recorded time differ, so the page is built again.
  inputs = InputTimes{0, inputs_.template_time, inputs_.macro_time, inputs_.list_time};
  data_exists = FileModTime(data_path, inputs.data);
  const RecordedPage* recorded = options_.date_mode == DateMode::kDifferent && options_.times != nullptr
                                     ? options_.times->Find(output_name)
                                     : nullptr;
  return DecidePage(options_.date_mode, page_exists, page_time, inputs, recorded);
}

std::string DataSizeNote(const PageOutcome& outcome) {
  if (outcome.status != PageStatus::kNoMemory || outcome.data_size == 0) return std::string();
  const std::uint64_t mb = (outcome.data_size + (1u << 19)) >> 20;
  return texts::kDataSizeOpening + std::to_string(mb) + texts::kDataSizeEnding;
}

void PageBuilder::ReadyFolder(const std::string& output_name) {
  const std::string_view folder =
      std::string_view(output_name).substr(0, output_name.find_last_of("/\\") + 1);
  if (ready_folder_known_ && folder == ready_folder_) return;
  ready_folder_.assign(folder);
  ready_folder_known_ = true;
  store_.ReadyFolder(output_name);
}

bool PageBuilder::PrepareUpTo(const std::string& data_path, const std::string& output_name,
                              std::uint64_t most_data, PageOutcome& out) {
  out.reason = PageReason::kAlways;
  const bool page_missing = page_missing_;
  page_missing_ = false;
  if (options_.date_mode != DateMode::kEvery || options_.dry_run || options_.times != nullptr) {
    if (options_.only_data != nullptr && options_.times == nullptr && !options_.dry_run &&
        options_.date_mode != DateMode::kEvery && options_.only_data->count(data_path) == 0) {
      out.reason = PageReason::kUpToDate;
      out.status = PageStatus::kUpToDate;
      return true;
    }
    // A run that may find every page up to date still clears each page's
    // folder of what a killed run left there, as writing a page would.
    if (!options_.dry_run) ReadyFolder(output_name);
    bool data_exists = true;
    out.reason = Decide(data_path, output_name, out.inputs, data_exists);
    if (out.reason == PageReason::kUpToDate) {
      // A missing data file still gets its message, as in a full build.
      out.status = data_exists ? PageStatus::kUpToDate : PageStatus::kNoData;
      return true;
    }
  }
  // A data file whose page cannot fit in the memory there is (the page is
  // at least as large as the data, and both are held at once) is refused
  // before any of it is read.
  // Asked for once, when the first data file is to be read: a builder of a
  // run that finds every page up to date reads none.
  if (!memory_known_) {
    memory_ = MemoryAvailable();
    memory_known_ = true;
  }
  const std::uint64_t most_memory = memory_ / 2;
  bool larger = false;
  if (!data_.Open(data_path, std::min(most_data, most_memory), &larger)) {
    if (!larger) {
      out.status = PageStatus::kNoData;
      return true;
    }
    FileId id;
    std::uint64_t size = 0;
    if (most_memory >= most_data || !IdentifyFile(data_path, id, &size) || size <= most_memory) {
      return false;
    }
    out.status = PageStatus::kNoMemory;
    out.data_size = size;
    return true;
  }
  out.utf8_source = DamagedByWatch(data_.Text(), options_.encoding);
  if (options_.dry_run) {
    out.status = ProbeWritable(output_name) ? PageStatus::kWouldWrite : PageStatus::kCannotOpen;
    if (out.status == PageStatus::kWouldWrite && options_.on_text) {
      try {
        BuildPageText(program_, macros_, options_.encoding, data_.Text(), index_, page_, scratch_);
        out.text.assign(page_);
      } catch (const std::bad_alloc&) {
        out.status = PageStatus::kNoMemory;
      } catch (const std::length_error&) {
        out.status = PageStatus::kNoMemory;
      }
    }
    return true;
  }
  if (!(page_missing ? store_.OpenMissing(output_name, out.file) : store_.Open(output_name, out.file))) {
    out.status = PageStatus::kCannotOpen;
    return true;
  }
  // A page larger than the memory can hold (macro commands that multiply
  // it, a huge data file) ends as a page that cannot be written does.
  try {
    BuildPageText(program_, macros_, options_.encoding, data_.Text(), index_, page_, scratch_);
    out.status = out.file.WriteText(page_) && out.file.Close() ? PageStatus::kWritten
                                                               : PageStatus::kCannotWrite;
    if (options_.on_text && out.status == PageStatus::kWritten) out.text.assign(page_);
  } catch (const std::bad_alloc&) {
    out.status = PageStatus::kNoMemory;
  } catch (const std::length_error&) {
    out.status = PageStatus::kNoMemory;
  }
  if (out.status == PageStatus::kNoMemory) {
    // What the page took goes back at once, for the pages that follow.
    std::string().swap(page_);
    std::string().swap(scratch_);
    index_ = DataIndex();
  }
  if (out.status != PageStatus::kWritten) out.file.Discard();
  return true;
}

namespace {

// How much of a data path the page's name keeps: all but its last three
// characters. A Windows-1250 path (and any path not well-formed UTF-8) has a
// character a byte; a UTF-8 one is cut before the lead byte of its third
// character from the end, so the name stays UTF-8. Where the last three
// bytes are ASCII both give the same cut, and the path need not be looked at.
std::size_t OutputNameKept(std::string_view path) {
  if (path.size() <= 3) return 0;
  std::size_t kept = path.size() - 3;
  bool ascii_tail = true;
  for (std::size_t i = kept; i < path.size(); ++i) {
    ascii_tail = ascii_tail && static_cast<unsigned char>(path[i]) < 0x80;
  }
  if (ascii_tail || ClassifyText(path) != TextKind::kUtf8) return kept;
  kept = path.size();
  for (int characters = 0; characters < 3 && kept > 0; ++characters) {
    do {
      --kept;
    } while (kept > 0 && (static_cast<unsigned char>(path[kept]) & 0xC0) == 0x80);
  }
  return kept;
}

}  // namespace

void OutputNameInto(std::string_view data_path, std::string& out) {
  const std::size_t kept = OutputNameKept(data_path);
  out.clear();
  out.reserve(kept + 4);
  out.append(data_path.substr(0, kept));
  out.append("html");
}

namespace {

// A whole path every this many jobs: reading job k decodes at most this many.
constexpr std::size_t kEvery = 32;
// The beginning of the last path kept for comparing with the next; a longer
// shared beginning is simply stored again.
constexpr std::size_t kLongestShared = 255;
// A job's strings that grew beyond this (a huge path) give their memory back
// after the page.
constexpr std::size_t kLargestKeptJob = 64 << 10;

void ReleaseLarge(PageJob& job) {
  if (job.data_path.capacity() > kLargestKeptJob || job.output_name.capacity() > kLargestKeptJob ||
      job.block.capacity() > kLargestKeptJob) {
    job = PageJob();
  }
}

}  // namespace

void PageJobs::Reserve(std::size_t jobs) { starts_.reserve(jobs / kEvery + 1); }

void PageJobs::Add(std::string_view data_path) {
  std::size_t shared = 0;
  if (count_ % kEvery == 0) {
    starts_.push_back(bytes_.size());
  } else {
    shared = SharedLength(last_, data_path);
  }
  PutLength(bytes_, shared);
  PutLength(bytes_, data_path.size() - shared);
  bytes_.append(data_path.substr(shared));
  last_.assign(data_path.substr(0, kLongestShared));
  ++count_;
}

void PageJobs::TakeEntriesLastFirst(const EntryList& entries) {
  if (count_ != 0) return;
  from_entries_ = true;
  // Room for them all at once: a million entries' blocks take megabytes.
  std::size_t bytes_needed = 0;
  std::size_t blocks = 0;
  entries.ForEachBlock([&](std::string_view bytes, std::size_t count) {
    bytes_needed += bytes.size();
    blocks += count != 0;
  });
  bytes_.reserve(bytes_needed);
  block_at_.reserve(blocks + 1);
  block_first_.reserve(blocks + 1);
  entries.ForEachBlock([this](std::string_view bytes, std::size_t count) {
    if (count == 0) return;
    block_at_.push_back(bytes_.size());
    block_first_.push_back(count_);
    bytes_.append(bytes);
    count_ += count;
  });
  block_at_.push_back(bytes_.size());
  block_first_.push_back(count_);
}

void PageJobs::ShrinkToFit() {
  bytes_.shrink_to_fit();
  starts_.shrink_to_fit();
  block_at_.shrink_to_fit();
  block_first_.shrink_to_fit();
}

void PageJobs::ReadEntryBlock(std::size_t entry, PageJob& job) const {
  const std::size_t b =
      static_cast<std::size_t>(std::upper_bound(block_first_.begin(), block_first_.end() - 1, entry) -
                               block_first_.begin()) - 1;
  const char* p = bytes_.data() + block_at_[b];
  if (block_at_[b + 1] - block_at_[b] > kLargestKeptJob) {
    // A block of huge entries is not held decoded beside the job's path:
    // the path is made from the entries before it in the block.
    std::string().swap(job.block);
    job.block_ends.clear();
    job.block_from = SIZE_MAX;
    for (std::size_t i = block_first_[b];; ++i) {
      const std::size_t shared = i == block_first_[b] ? 0 : GetLength(p);
      const std::size_t own = GetLength(p);
      job.data_path.resize(shared);
      job.data_path.append(p, own);
      p += own;
      if (i == entry) return;
    }
  }
  // Each entry is made of the one before it in the block as decoded.
  job.block.clear();
  job.block_ends.clear();
  std::size_t previous = 0;
  for (std::size_t i = block_first_[b]; i < block_first_[b + 1]; ++i) {
    const std::size_t shared = i == block_first_[b] ? 0 : GetLength(p);
    const std::size_t own = GetLength(p);
    const std::size_t start = job.block.size();
    job.block.append(job.block, previous, shared);
    job.block.append(p, own);
    p += own;
    previous = start;
    job.block_ends.push_back(job.block.size());
  }
  job.block_from = block_first_[b];
}

void PageJobs::Get(std::size_t k, PageJob& job) const {
  if (from_entries_) {
    const std::size_t entry = count_ - 1 - k;
    if (job.read_from != this || job.block_from == SIZE_MAX || entry < job.block_from ||
        entry >= job.block_from + job.block_ends.size()) {
      job.read_from = this;
      ReadEntryBlock(entry, job);
      if (job.block_from == SIZE_MAX) {  // read into the path alone
        OutputNameInto(job.data_path, job.output_name);
        return;
      }
    }
    const std::size_t i = entry - job.block_from;
    const std::size_t from = i == 0 ? 0 : job.block_ends[i - 1];
    job.data_path.assign(job.block, from, job.block_ends[i] - from);
    OutputNameInto(job.data_path, job.output_name);
    return;
  }
  std::string& path = job.data_path;
  const bool from_last = job.read_from == this && job.next == k && k % kEvery != 0 && k < count_;
  const char* p = bytes_.data() + (from_last ? job.next_at : starts_[k / kEvery]);
  for (std::size_t i = from_last ? k : k - k % kEvery;; ++i) {
    const std::size_t shared = GetLength(p);
    const std::size_t own = GetLength(p);
    path.resize(shared);
    path.append(p, own);
    p += own;
    if (i == k) break;
  }
  job.read_from = this;
  job.next = k + 1;
  job.next_at = static_cast<std::size_t>(p - bytes_.data());
  OutputNameInto(path, job.output_name);
}

namespace {

// Pages prepared ahead of the one being committed, per thread, and at
// least in all: enough that the loop seldom waits for a page and the threads
// are seldom woken, and that a durable build's pages closed meanwhile are
// synced together. Not more: a folder's first pages, as many as the window,
// are written into new files before its commits leave spares, and as many
// old files are left as spares at the folder's end. A waiting page holds a
// closed temporary file, not its text.
constexpr std::size_t kAheadPerThread = 8;
constexpr std::size_t kLeastAhead = 64;
// A data file larger than this is left to the commit loop, so that the
// threads do not multiply the memory of huge pages.
constexpr std::uint64_t kLargestAhead = std::uint64_t{8} << 20;
// Folders' listings kept for each lane of the scan (see ListingFor): a
// folder of a few thousand pages spans a few blocks of a lane, taken a round
// of the lanes apart, and a lane comes to a new one every few rounds.
constexpr std::size_t kListingsPerLane = 4;
// Jobs that a thread looks at in one go before the pages.
constexpr std::size_t kScanBlock = 256;
// Pages found up to date before the run that the loop hands on at once, at
// most.
constexpr std::size_t kMostUpToDateAtOnce = 4096;
// Where the threads put pages in place ahead (see PagesAhead), each takes
// runs of jobs in a row, of at most this many and at least the least
// (fewer as the list runs out, so that the threads end together): the
// pages of a folder come together in a list, and an exchange, as the making
// or removal of a file, takes its folder's lock, so threads that take
// consecutive jobs all wait on one folder. With runs, the threads work in
// folders far apart.
constexpr std::size_t kMostInARow = 512;
constexpr std::size_t kLeastInARow = 8;
// A date-checked run of at most this many jobs looks at their files on the
// calling thread, before any thread is started: quicker than starting
// threads for them, and a run that finds every page up to date starts none.
constexpr std::size_t kLookedAtAlone = 2 * kScanBlock;

// Threads that prepare pages ahead of the commit loop, in a ring of slots:
// the p-th job they prepare lives in slot p % slots until the loop takes it.
// Each thread takes the next job, except in a run that writes every page
// and puts them in place ahead (a memory file system): there each thread
// takes a run of jobs in a row, and the ring holds two runs for each thread.
// A page that waits in place for its commit holds no open file; the other
// pages prepared wait within the window after the next to commit, as many
// as the run's limit of open files allows (and the files left beyond it).
// First they look at every job's files, and the run is planned from what
// they found (core/run_plan.h): in a date-checked run a page found up to
// date is handed to no thread, the loop takes it as it comes. A job that
// depends on an earlier page is left to the loop, which prepares it after
// that page is committed, as the sequential run reads it; so is a huge data
// file, so that the threads do not multiply the memory of huge pages.
class PagesAhead {
 public:
  PagesAhead(const PageJobs& jobs, const TemplateProgram& program, const MacroList& macros,
             int reserve, const BuildOptions& options, const SharedInputs& inputs,
             PageStore& store, const RunShape& shape)
      : jobs_(jobs), program_(program), macros_(macros), reserve_(reserve), options_(options),
        inputs_(inputs), store_(store), window_(shape.window),
        slots_(window_), most_beyond_(shape.files_left) {
    const std::size_t threads = shape.threads;
    if (SkipsPages(options_) && !options_.dry_run && jobs_.size() <= kLookedAtAlone) {
      // A small date-checked run: this thread looks at the files alone, and
      // threads are started only for the pages found to be written.
      StartScan(0);
      ScanFiles();
      ReadyLaterFolders();
      FindDependencies();
      std::size_t to_write = 0;
      for (std::size_t k = 0; k < jobs_.size() && to_write < threads; ++k) to_write += !plan_.UpToDate(k);
      if (to_write < 2) return;
      StartWorkers(to_write, /*scan=*/false);
      return;
    }
    StartScan(threads);
    StartWorkers(threads, /*scan=*/true);
    if (workers_.empty()) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    ScanFiles();
    try {
      FindDependencies();
    } catch (...) {
      Stop();
      throw;
    }
  }
  ~PagesAhead() { Stop(); }

  /// Job k's page was found up to date before the run: the caller takes it
  /// as such, and no thread prepares it (false once the threads stopped).
  bool UpToDate(std::size_t k) const { return !stopped_ && planned_ && plan_.UpToDate(k); }

  /// Waits for job k, the next job that is not UpToDate; false when it was
  /// left to the caller (always, without threads).
  bool Take(std::size_t k, PageOutcome& outcome) {
    if (stopped_ || workers_.empty()) return false;
    const std::size_t place = taken_++;
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_for_ = place;
    Slot& slot = slots_[place % slots_.size()];
    if (in_rows_ && !slot.ready && idle_workers_ > 0 && woken_at_ != slots_emptied_) {
      // The thread that prepares this job may wait for room that commits
      // made since the last wake-up.
      woken_at_ = slots_emptied_;
      space_.notify_all();
    }
    slot_ready_.wait(lock, [&] { return slot.ready; });
    waiting_for_ = SIZE_MAX;
    slot.ready = false;
    if (slot.beyond) --files_beyond_;
    if (slot.job != k) std::abort();  // the threads and the loop disagree on the order
    if (slot.left_to_caller) return false;
    outcome = std::move(slot.outcome);
    return true;
  }

  /// Jobs before k are committed (or discarded), the last of them taken:
  /// their slots are free. Waiting threads are woken together once a
  /// quarter of the window is free (or every job left fits), not one for
  /// every page: a wake-up costs the commit loop a system call, and the loop
  /// is what the threads wait for.
  void CommittedUpTo(std::size_t k) {
    if (stopped_) return;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      committed_ = k;
      slots_emptied_ = taken_;
      if (idle_workers_ > 0 && in_rows_) {
        wake = slots_emptied_ >= woken_at_ + wake_every_;
        if (wake) woken_at_ = slots_emptied_;
      } else if (idle_workers_ > 0) {
        const std::size_t free_slots = slots_emptied_ + window_ - next_place_;
        const std::size_t left = jobs_.size() - next_job_;
        wake = free_slots >= std::min(window_ / 4, left);
      }
    }
    if (wake) space_.notify_all();
  }

  /// Stops the threads and discards what they prepared.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    space_.notify_all();
    for (std::thread& t : workers_) {
      if (t.joinable()) t.join();
    }
    for (Slot& slot : slots_) slot.outcome.file.Discard();
  }

 private:
  struct Listing {
    bool claimed = false;  // a thread came to the folder (under listings_mutex_)
    std::once_flag read;
    FolderEntries entries;
  };
  struct Slot {
    bool ready = false;
    bool left_to_caller = false;
    bool beyond = false;  // it holds one of the files left beyond the window
    std::size_t job = 0;
    PageOutcome outcome;
  };

  // Starts up to threads threads that prepare pages, after their part of
  // the scan when scan; fewer where the system gives fewer.
  void StartWorkers(std::size_t threads, bool scan) {
    workers_.reserve(threads);
    for (std::size_t t = 0; t < threads; ++t) {
      try {
        workers_.emplace_back([this, scan] {
          if (scan) {
            ScanFiles();
            ReadyLaterFolders();
          }
          Work();
          ReleaseWriteBuffer();
          ReleaseFoldBuffer();
        });
      } catch (const std::system_error&) {
        break;  // fewer threads: the others take more pages
      }
    }
  }

  // Every job's page and data file are looked at before any page is
  // prepared: a system call or two per job, which the threads share, taking
  // blocks of jobs in turn, into files_.
  void StartScan(std::size_t threads) {
    const std::size_t n = jobs_.size();
    if (options_.dry_run) return;
    files_.Resize(n);
    // The blocks in the order they are taken: the first of each of as many
    // stretches of the list as there are threads, then the second of each,
    // and so on. The threads then begin in folders far apart, and one
    // thread's reading of a folder (see ListingFor) seldom keeps another
    // waiting.
    const std::size_t blocks = (n + kScanBlock - 1) / kScanBlock;
    const std::size_t lanes = std::max<std::size_t>(1, std::min(blocks, threads + 1));
    listings_kept_ = kListingsPerLane * lanes;
    scan_order_.reserve(blocks);
    for (std::size_t round = 0; scan_order_.size() < blocks; ++round) {
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        const std::size_t first = lane * blocks / lanes;
        const std::size_t end = (lane + 1) * blocks / lanes;
        if (first + round < end) scan_order_.push_back(static_cast<std::uint32_t>(first + round));
      }
    }
  }

  void ScanFiles() {
    // A run that writes nothing depends on nothing else.
    if (!options_.dry_run) ScanBlocks();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++scanners_done_;
    }
    scan_done_.notify_one();  // only the calling thread waits
  }

  void ScanBlocks() {
    const std::size_t n = jobs_.size();
    FileIdentifier files;
    PageJob job;
    // The run readies each folder as it comes (its stale temporary files
    // removed, also where every page is up to date). Readying it reads the
    // folder, and that listing identifies its files.
    // A date-checked run looks at each file for its time too, and decides
    // its page then; a folder's listing tells no times.
    const bool dated = SkipsPages(options_);
    std::string last_folder;
    std::shared_ptr<Listing> held;  // of last_folder
    const FolderEntries* listing = nullptr;  // held's
    auto identify = [&](const std::string& path, FileId& id) {
      const std::size_t slash = path.rfind('/');
      if (listing != nullptr && slash != std::string::npos &&
          std::string_view(path).substr(0, slash + 1) == last_folder &&
          listing->Find(std::string_view(path).substr(slash + 1), id)) {
        return true;
      }
      return files.Identify(path, id);
    };
    for (;;) {
      const std::size_t taken = next_scan_.fetch_add(1);
      if (taken >= scan_order_.size()) break;
      const std::size_t from = std::size_t{scan_order_[taken]} * kScanBlock;
      for (std::size_t k = from; k < std::min(n, from + kScanBlock); ++k) {
        jobs_.Get(k, job);
        {
          // The name up to its last separator (either kind: a name that
          // merely holds a backslash is readied once more, nothing else).
          const std::string_view name(job.output_name);
          const std::string_view folder = name.substr(0, name.find_last_of("/\\") + 1);
          if (folder != last_folder) {
            last_folder.assign(folder);
            held = ListingFor(last_folder, job.output_name, !dated);
            listing = &held->entries;
          }
        }
        if (dated) {
          LookAt(k, job, files);
          continue;
        }
        FileId id;
        if (identify(job.data_path, id)) files_.data[k] = FileKey(id);
        if (identify(job.output_name, id)) files_.pages[k] = FileKey(id);
      }
      last_folder.clear();
      listing = nullptr;
      held.reset();
    }
    ReleaseLarge(job);
  }

  // Readies the folders left for the end of the scan (see ListingFor) that
  // no other thread has taken. The threads do so when done with their
  // blocks and again once the whole scan is done, before any page: the
  // calling thread meanwhile plans the run and takes the pages found up to
  // date, and the run ends only once the threads have.
  void ReadyLaterFolders() {
    for (;;) {
      std::string page;
      {
        std::lock_guard<std::mutex> lock(listings_mutex_);
        if (next_later_ >= later_.size()) return;
        page = std::move(later_[next_later_++]);
      }
      store_.ReadyFolder(page);
    }
  }

  // The folder readied for the scan (see PageStore::ReadyFolder), by the
  // first thread that comes to it. With list, the others wait for its listing;
  // without, they go on at once (the pages are written only after the whole
  // scan) and get an empty listing, and the folder is readied at the end of
  // the scan (see ReadyLaterFolders): reading a folder while other threads
  // look at its files slowed both (the kernel takes a reference to each
  // file's entry as the folder is read, and to the one looked at).
  //
  // The listings of the folders last come to are kept, the oldest let go
  // once more than listings_kept_ are held (a thread still reading one keeps
  // it): the lanes go through their folders in turn, so a folder's later
  // blocks come while it is kept, and a run of many folders does not hold
  // all their listings. A folder that comes again after is looked at file by
  // file (the store reads a folder once in a run).
  std::shared_ptr<Listing> ListingFor(const std::string& folder, const std::string& page, bool list) {
    std::shared_ptr<Listing> listing;
    bool first = false;
    {
      std::lock_guard<std::mutex> lock(listings_mutex_);
      std::shared_ptr<Listing>& known = listings_[folder];
      if (known == nullptr) {
        known = std::make_shared<Listing>();
        listings_order_.push_back(folder);
      }
      listing = known;
      first = !listing->claimed;
      listing->claimed = true;
      while (listings_.size() > listings_kept_) {
        listings_.erase(listings_order_.front());
        listings_order_.pop_front();
      }
    }
    if (!list) {
      if (first) {
        std::lock_guard<std::mutex> lock(listings_mutex_);
        later_.push_back(page);
      }
      return listing;
    }
    std::call_once(listing->read, [&] { store_.ReadyFolder(page, &listing->entries); });
    return listing;
  }

  // What a date-checked run needs of job k: its files' identities and
  // times, and whether the date check leaves its page as it is (as
  // PageBuilder::PrepareUpTo decides; a job with a missing data file is left
  // to it, for its message).
  void LookAt(std::size_t k, const PageJob& job, FileIdentifier& files) {
    std::uint8_t& flags = files_.flags[k];
    if (options_.only_data != nullptr && options_.times == nullptr &&
        options_.only_data->count(job.data_path) == 0) {
      flags = RunFiles::kFoundUpToDate;
      return;
    }
    FileId id;
    long long page_time = 0;
    const bool page_exists = files.Look(job.output_name, id, page_time);
    files_.pages[k] = FileKey(id);
    if (files_.pages[k] == 0) {
      // A page without an identity (one that does not exist yet) is known
      // by its name: an earlier job that creates it still decides whether
      // this one is up to date.
      std::error_code ec;
      const std::string name =
          std::filesystem::absolute(job.output_name, ec).lexically_normal().string();
      if (!ec) files_.pages[k] = PageNameKey(NameKey(name));
    }
    InputTimes inputs{0, inputs_.template_time, inputs_.macro_time, inputs_.list_time};
    if (!files.Look(job.data_path, id, inputs.data)) return;
    files_.data[k] = FileKey(id);
    const RecordedPage* recorded = options_.date_mode == DateMode::kDifferent && options_.times != nullptr
                                       ? options_.times->Find(job.output_name)
                                       : nullptr;
    if (DecidePage(options_.date_mode, page_exists, page_time, inputs, recorded) ==
        PageReason::kUpToDate) {
      flags |= RunFiles::kFoundUpToDate;
    }
  }

  // Waits for every thread's part of the scan, plans the run, and lets the
  // threads go on to the pages.
  void FindDependencies() {
    {
      // The threads are all started: only this thread changes workers_.
      std::unique_lock<std::mutex> lock(mutex_);
      scan_done_.wait(lock, [&] { return scanners_done_ == workers_.size() + 1; });
    }
    {
      std::lock_guard<std::mutex> lock(listings_mutex_);
      listings_.clear();
      listings_order_.clear();
    }
    // A run that writes nothing depends on nothing else.
    if (!options_.dry_run) {
      plan_ = RunPlan(files_, SkipsPages(options_));
      planned_ = true;
    }
    files_ = RunFiles();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      TakeRowsWhereTheyPay();
      scanned_ = true;
    }
    space_.notify_all();
  }

  // The threads take runs of jobs in a row where most pages go in place
  // ahead; slots_ then holds two runs a thread (under mutex_, before the
  // threads go on to the pages).
  void TakeRowsWhereTheyPay() {
    const std::size_t n = jobs_.size();
    const std::size_t threads = workers_.size();
    if (!planned_ || SkipsPages(options_) || threads < 2 || n < 2 * window_) return;
    std::size_t ahead = 0;
    for (std::size_t k = 0; k < n; ++k) ahead += plan_.MayGoInPlaceAhead(k);
    if (ahead < n - n / 8) return;
    PageJob job;
    jobs_.Get(0, job);
    if (!store_.PutsPagesAhead(job.output_name)) return;
    in_rows_ = true;
    in_a_row_ = std::clamp(n / (4 * threads), kLeastInARow, kMostInARow);
    wake_every_ = std::max<std::size_t>(1, in_a_row_ / 4);
    const std::size_t slots = std::max(window_, 2 * threads * in_a_row_);
    if (slots > slots_.size()) {
      std::vector<Slot>().swap(slots_);
      slots_.resize(slots);
    }
  }

  // The length of the run of jobs a thread takes in a row when left jobs
  // are left: shorter towards the end, so that no thread is left alone with
  // a long run.
  std::size_t RunOfJobs(std::size_t left) const {
    return std::min(left, std::clamp(left / (2 * workers_.size()), kLeastInARow, in_a_row_));
  }

  // Whether job k, in rows, would wait beyond the window, where a page
  // that holds its new file open takes one of the files left (under
  // mutex_).
  bool BeyondTheWindow(std::size_t k) const { return in_rows_ && k >= slots_emptied_ + window_; }

  // Takes one of the files left beyond the window for a page prepared
  // there; false when none is left (under mutex_).
  bool TakeFileBeyond() {
    if (files_beyond_ >= most_beyond_) return false;
    ++files_beyond_;
    return true;
  }

  // Wake-ups are sent only to a thread that waits, so that pages that cost
  // almost nothing (changed-only runs) are not drowned in thread switches.
  void Work() {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      space_.wait(lock, [&] { return scanned_ || stopping_; });
      if (stopping_) return;
    }
    ReadyLaterFolders();
    PageBuilder builder(program_, macros_, reserve_, options_, inputs_, store_);
    PageJob job;
    const std::size_t n = jobs_.size();
    std::size_t row = 0;      // the next job of this thread's run, in rows
    std::size_t row_end = 0;  // the end of that run
    for (;;) {
      std::size_t k;
      std::size_t place;
      bool prepare;
      bool beyond = false;  // it took one of the files left beyond the window
      {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
          if (stopping_) return;
          if (scanned_ && in_rows_) {
            if (row == row_end) {
              if (next_job_ >= n) return;
              row = next_job_;
              row_end = row + RunOfJobs(n - row);
              next_job_ = row_end;
            }
            if (row < slots_emptied_ + slots_.size()) break;  // its slot is free
          } else if (scanned_) {
            while (next_job_ < n && planned_ && plan_.UpToDate(next_job_)) ++next_job_;
            if (next_job_ >= n) return;
            if (next_place_ < slots_emptied_ + window_) break;
          }
          ++idle_workers_;
          space_.wait(lock);
          --idle_workers_;
        }
        if (in_rows_) {
          k = place = row++;  // every job is prepared: places are jobs
        } else {
          k = next_job_++;
          place = next_place_++;
        }
        // Its data file may still change: the page it depends on is not yet
        // committed.
        prepare = !planned_ || plan_.MayPrepare(k, committed_);
        // Beyond the window, a page that does not go in place ahead holds
        // its new file open until its commit: one of the files left, or it
        // is left to the loop.
        if (prepare && BeyondTheWindow(k) && !plan_.MayGoInPlaceAhead(k)) prepare = beyond = TakeFileBeyond();
      }
      PageOutcome outcome;
      bool in_place = false;
      if (prepare) {
        jobs_.Get(k, job);
        if (planned_ && plan_.PageWasMissing(k)) builder.PageWasMissing();
        prepare = builder.PrepareUpTo(job.data_path, job.output_name, kLargestAhead, outcome);
        ReleaseLarge(job);
        if (prepare && outcome.status == PageStatus::kWritten && planned_ && plan_.MayGoInPlaceAhead(k)) {
          in_place = outcome.file.PutInPlaceAhead();
        }
      }
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool holds_file = prepare && !in_place && outcome.status == PageStatus::kWritten;
        if (beyond && !holds_file) {
          --files_beyond_;
          beyond = false;
        } else if (holds_file && !beyond && BeyondTheWindow(k) && !(beyond = TakeFileBeyond())) {
          // It went not in place after all, and would wait holding its new
          // file open beyond the window: the loop prepares it in its turn.
          outcome.file.Discard();
          prepare = false;
        }
        Slot& slot = slots_[place % slots_.size()];
        slot.outcome = std::move(outcome);
        slot.beyond = beyond;
        slot.left_to_caller = !prepare;
        slot.job = k;
        slot.ready = true;
        wake = waiting_for_ == place;
      }
      if (wake) slot_ready_.notify_one();
    }
  }

  const PageJobs& jobs_;
  const TemplateProgram& program_;
  const MacroList& macros_;
  const int reserve_;
  const BuildOptions& options_;
  const SharedInputs inputs_;
  PageStore& store_;
  const std::size_t window_;  // pages prepared that may hold open files, from the next to commit
  std::vector<Slot> slots_;
  RunFiles files_;  // until the scan ends
  RunPlan plan_;    // once scanned_
  bool planned_ = false;  // plan_ is made (not in a dry run)
  std::vector<std::uint32_t> scan_order_;  // blocks of kScanBlock jobs
  std::atomic<std::size_t> next_scan_{0};   // into scan_order_
  std::mutex listings_mutex_;
  std::unordered_map<std::string, std::shared_ptr<Listing>> listings_;  // the last come to
  std::deque<std::string> listings_order_;  // their folders, the oldest first
  std::vector<std::string> later_;  // a page of each folder to ready at the end of the scan
  std::size_t next_later_ = 0;      // into later_
  std::size_t listings_kept_ = 0;
  std::vector<std::thread> workers_;
  bool stopped_ = false;  // touched by the calling thread only
  std::size_t taken_ = 0;  // jobs the commit loop took from the slots; its thread only

  std::mutex mutex_;
  std::condition_variable slot_ready_;
  std::condition_variable space_;
  std::condition_variable scan_done_;
  std::size_t scanners_done_ = 0;  // threads done with the scan, the calling one too
  bool scanned_ = false;           // the dependencies are known
  std::size_t next_job_ = 0;            // the next job a worker looks at
  std::size_t next_place_ = 0;          // the place in the slots of the next job a worker takes
  std::size_t committed_ = 0;           // jobs the commit loop is done with
  std::size_t slots_emptied_ = 0;       // slots the commit loop has taken its jobs from
  std::size_t waiting_for_ = SIZE_MAX;  // the place the commit loop waits for, if any
  std::size_t idle_workers_ = 0;
  bool stopping_ = false;
  // In rows (see the class): set before scanned_.
  bool in_rows_ = false;
  std::size_t in_a_row_ = 0;    // the longest run of jobs a thread takes
  std::size_t wake_every_ = 1;  // slots emptied between wake-ups of waiting threads
  std::size_t woken_at_ = 0;    // slots_emptied_ at the last wake-up
  const std::size_t most_beyond_;  // open files left for pages beyond the window
  std::size_t files_beyond_ = 0;   // of those, held by pages in the slots
};

}  // namespace

RunShape ShapeRun(std::size_t jobs, std::size_t pages, std::size_t open_files) {
  // Files open whatever the threads do: the standard streams, the template
  // and lists being read, a folder being read or synced, the page prepared
  // in turn (its data file, its temporary file, a spare); and the replaced
  // files held until their names go, at most a quarter of the limit.
  constexpr std::size_t kFixed = 16;
  const std::size_t held = std::min<std::size_t>(512, open_files / 4);
  const std::size_t spare_files = open_files > kFixed + held ? open_files - kFixed - held : 0;
  // Each thread: a data file, the temporary file it writes, the folder its
  // scan keeps open and one it reads. Each page waiting prepared: its
  // closed temporary file, kept open until its commit.
  constexpr std::size_t kPerThread = 4;
  RunShape shape;
  for (std::size_t threads = std::min(jobs, pages); threads > 1; --threads) {
    if (threads * kPerThread >= spare_files) continue;
    const std::size_t window =
        std::min(std::max(threads * kAheadPerThread, kLeastAhead), spare_files - threads * kPerThread);
    // Fewer pages waiting than two a thread keep the threads waiting more
    // than working: fewer threads then.
    if (window < 2 * threads) continue;
    shape.threads = threads;
    shape.window = window;
    shape.files_left = spare_files - threads * kPerThread - window;
    break;
  }
  return shape;
}

StoreReport RunPages(const PageJobs& jobs, const TemplateProgram& program, const MacroList& macros,
              int reserve, const BuildOptions& options, const SharedInputs& inputs,
              const std::function<void(std::size_t)>& before,
              const std::function<bool(std::size_t, std::size_t)>& up_to_date,
              const std::function<bool(std::size_t, const PageJob&, PageOutcome&)>& handle) {
  const std::size_t n = jobs.size();
  const std::size_t threads = static_cast<std::size_t>(std::max(options.jobs, 1));
  RunShape shape = ShapeRun(threads, n, OpenFilesAllowed());
  PageStore store(options.sync);
  PageJob job;
  if (threads == 1 && n > 1 && !options.dry_run) {
    jobs.Get(0, job);
    if (store.BatchesSyncs(job.output_name)) {
      // One thread prepares the pages a window ahead of the commits, as two
      // would, so that one sync takes the pages closed meanwhile.
      shape = ShapeRun(2, n, OpenFilesAllowed());
      shape.threads = std::min<std::size_t>(shape.threads, 1);
    }
  }
  PageBuilder in_turn(program, macros, reserve, options, inputs, store);
  std::unique_ptr<PagesAhead> ahead;
  if (shape.threads > 0 && n <= kMostPlannedJobs) {
    try {
      ahead = std::make_unique<PagesAhead>(jobs, program, macros, reserve, options, inputs, store, shape);
    } catch (const std::system_error&) {
      // No thread could be started: the pages are prepared in turn.
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (ahead != nullptr && ahead->UpToDate(k)) {
      std::size_t end = k + 1;
      while (end < n && end - k < kMostUpToDateAtOnce && ahead->UpToDate(end)) ++end;
      if (!up_to_date(k, end)) break;
      k = end - 1;
      continue;
    }
    before(k);
    jobs.Get(k, job);
    PageOutcome outcome;
    bool prepared = ahead != nullptr && ahead->Take(k, outcome);
    // A page prepared ahead saw the files as they were before the pages in
    // front of it were committed. A failure can depend on that: a data file
    // that an earlier page creates, a full disk that replaced pages free and
    // pages prepared ahead fill. So a missing data file is looked for again
    // in its turn, and after a page that cannot be written, or built for
    // lack of the memory the pages prepared ahead hold, the run goes on with
    // nothing prepared ahead, as the sequential run would.
    if (prepared && (outcome.status == PageStatus::kCannotOpen ||
                     outcome.status == PageStatus::kCannotWrite ||
                     outcome.status == PageStatus::kNoMemory)) {
      ahead->Stop();
    }
    if (prepared && outcome.status != PageStatus::kWritten &&
        outcome.status != PageStatus::kUpToDate && outcome.status != PageStatus::kWouldWrite) {
      outcome.file.Discard();
      prepared = false;
    }
    if (!prepared) {
      outcome = PageOutcome{};
      in_turn.Prepare(job.data_path, job.output_name, outcome);
    }
    const bool go_on = handle(k, job, outcome);
    ReleaseLarge(job);
    outcome.file.Discard();  // what handle did not commit
    if (!go_on) break;
    if (ahead != nullptr) ahead->CommittedUpTo(k + 1);
  }
  // Pages prepared after a stop are discarded with their slots.
  if (ahead != nullptr) ahead->Stop();
  ReleaseFoldBuffer();
  return store.Finish();
}

}  // namespace kartownik

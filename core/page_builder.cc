#include "core/page_builder.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

namespace kartownik {

const char* PageReasonText(PageReason reason) {
  switch (reason) {
    case PageReason::kAlways: return "zawsze";
    case PageReason::kNew: return "nowa strona";
    case PageReason::kDataChanged: return "zmieniony plik danych";
    case PageReason::kTemplateChanged: return "zmieniony wzorzec";
    case PageReason::kMacrosChanged: return "zmieniony plik makro";
    case PageReason::kListChanged: return "zmieniona lista";
    case PageReason::kUpToDate: return "aktualna";
  }
  return "";
}

PageBuilder::PageBuilder(const TemplateProgram& program, const MacroList& macros, int reserve,
                         const BuildOptions& options, const SharedInputs& inputs)
    : program_(program), macros_(macros), options_(options), inputs_(inputs) {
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
                               bool& data_exists) {
  data_exists = true;
  long long page_time = 0;
  if (!FileModTime(output_name, page_time)) return PageReason::kNew;
  if (!options_.changed_only) return PageReason::kAlways;
  long long data_time = 0;
  data_exists = FileModTime(data_path, data_time);
  if (data_exists && data_time > page_time) return PageReason::kDataChanged;
  if (inputs_.template_time > page_time) return PageReason::kTemplateChanged;
  if (inputs_.macro_time > page_time) return PageReason::kMacrosChanged;
  if (inputs_.list_time > page_time) return PageReason::kListChanged;
  return PageReason::kUpToDate;
}

void PageBuilder::Prepare(const std::string& data_path, const std::string& output_name,
                          PageOutcome& out) {
  out.reason = PageReason::kAlways;
  if (options_.changed_only || options_.dry_run) {
    bool data_exists = true;
    out.reason = Decide(data_path, output_name, data_exists);
    if (out.reason == PageReason::kUpToDate) {
      // A missing data file still gets its message, as in a full build.
      out.status = data_exists ? PageStatus::kUpToDate : PageStatus::kNoData;
      return;
    }
  }
  if (!data_.Open(data_path)) {
    out.status = PageStatus::kNoData;
    return;
  }
  if (options_.dry_run) {
    out.status = ProbeWritable(output_name) ? PageStatus::kWouldWrite : PageStatus::kCannotOpen;
    return;
  }
  if (!out.file.Open(output_name)) {
    out.status = PageStatus::kCannotOpen;
    return;
  }
  page_.clear();
  index_.Build(data_.Text());
  MergeParsed(program_, index_, page_);
  macros_.Apply(page_, scratch_);
  out.status = out.file.WriteText(page_) && out.file.Close() ? PageStatus::kWritten
                                                             : PageStatus::kCannotWrite;
  if (out.status == PageStatus::kCannotWrite) out.file.Discard();
}

namespace {

// Pages prepared ahead of the one being committed, per thread.
constexpr std::size_t kAheadPerThread = 4;

}  // namespace

void RunPages(const std::vector<PageJob>& jobs, const TemplateProgram& program,
              const MacroList& macros, int reserve, const BuildOptions& options,
              const SharedInputs& inputs, const std::function<void(std::size_t)>& before,
              const std::function<bool(std::size_t, PageOutcome&)>& handle) {
  const std::size_t n = jobs.size();
  const std::size_t threads =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), n);
  if (threads <= 1) {
    PageBuilder builder(program, macros, reserve, options, inputs);
    for (std::size_t k = 0; k < n; ++k) {
      before(k);
      PageOutcome outcome;
      builder.Prepare(jobs[k].data_path, jobs[k].output_name, outcome);
      if (!handle(k, outcome)) return;
    }
    return;
  }

  // A ring of slots: job k lives in slot k % window until it is committed.
  const std::size_t window = threads * kAheadPerThread;
  struct Slot {
    bool ready = false;
    PageOutcome outcome;
  };
  std::vector<Slot> slots(window);
  std::mutex mutex;
  std::condition_variable slot_ready;
  std::condition_variable room;
  std::size_t next_job = 0;   // the next job a worker takes
  std::size_t committed = 0;  // jobs handled by the calling thread
  std::size_t waiting_for = n;  // the job the calling thread waits for, if any
  std::size_t idle_workers = 0;
  bool stopping = false;

  // Wake-ups are sent only to a thread that waits, so that pages that cost
  // almost nothing (changed-only runs) are not drowned in thread switches.
  auto work = [&] {
    PageBuilder builder(program, macros, reserve, options, inputs);
    for (;;) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping && next_job < n && next_job >= committed + window) {
          ++idle_workers;
          room.wait(lock);
          --idle_workers;
        }
        if (stopping || next_job >= n) return;
        k = next_job++;
      }
      PageOutcome outcome;
      builder.Prepare(jobs[k].data_path, jobs[k].output_name, outcome);
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(mutex);
        slots[k % window].outcome = std::move(outcome);
        slots[k % window].ready = true;
        wake = waiting_for == k;
      }
      if (wake) slot_ready.notify_one();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (std::size_t t = 0; t < threads; ++t) workers.emplace_back(work);

  PageBuilder inline_builder(program, macros, reserve, options, inputs);
  bool sequential = false;  // the workers are stopped; the rest is done here
  auto stop_workers = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    room.notify_all();
    for (std::thread& t : workers) {
      if (t.joinable()) t.join();
    }
    for (Slot& slot : slots) slot.outcome.file.Discard();
  };
  for (std::size_t k = 0; k < n; ++k) {
    before(k);
    PageOutcome outcome;
    if (!sequential) {
      std::unique_lock<std::mutex> lock(mutex);
      waiting_for = k;
      slot_ready.wait(lock, [&] { return slots[k % window].ready; });
      waiting_for = n;
      outcome = std::move(slots[k % window].outcome);
      slots[k % window].ready = false;
    }
    // A page prepared ahead saw the files as they were before the pages in
    // front of it were committed. Success cannot depend on that, but a
    // failure can: a data file that an earlier page is, a full disk that
    // replaced pages free and pages prepared ahead fill. So a missing data
    // file is looked for again in its turn, and after a page that cannot be
    // written the run goes on alone, with nothing prepared ahead, as the
    // sequential run would.
    if (!sequential && (outcome.status == PageStatus::kCannotOpen ||
                        outcome.status == PageStatus::kCannotWrite)) {
      stop_workers();
      sequential = true;
    }
    if (sequential || outcome.status == PageStatus::kNoData) {
      outcome.file.Discard();
      outcome = PageOutcome{};
      inline_builder.Prepare(jobs[k].data_path, jobs[k].output_name, outcome);
    }
    const bool go_on = handle(k, outcome);
    outcome.file.Discard();  // what handle did not commit
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      committed = k + 1;
      if (!go_on) stopping = true;
      wake = idle_workers > 0;
    }
    if (!go_on) {
      room.notify_all();
      break;
    }
    if (wake) room.notify_one();
  }
  for (std::thread& t : workers) {
    if (t.joinable()) t.join();
  }
  // Pages prepared after a stop are discarded with their slots.
  for (Slot& slot : slots) slot.outcome.file.Discard();
}

}  // namespace kartownik

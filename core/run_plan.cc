#include "core/run_plan.h"

#include <algorithm>
#include <functional>

namespace kartownik {

namespace {

std::uint64_t Mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  return h;
}

constexpr std::uint32_t kNone = UINT32_MAX;

// The last job so far of each page key: a hash table of jobs, open
// addressing, whose keys are the jobs' own (pages[job]).
class LastJobOfPage {
 public:
  explicit LastJobOfPage(const std::vector<std::uint32_t>& pages) : pages_(pages) {
    std::size_t keyed = 0;
    for (const std::uint32_t key : pages) keyed += key != 0;
    std::size_t size = 16;
    while (size < 2 * keyed) size *= 2;
    mask_ = size - 1;
    jobs_.assign(size, kNone);
  }

  /// The last job noted for key (not 0); kNone for none.
  std::uint32_t Last(std::uint32_t key) const { return jobs_[SlotOf(key)]; }
  /// Job k is the last one so far whose page is pages[k] (not 0); returns
  /// the one before it, or kNone.
  std::uint32_t Note(std::uint32_t k) {
    std::uint32_t& slot = jobs_[SlotOf(pages_[k])];
    const std::uint32_t before = slot;
    slot = k;
    return before;
  }

 private:
  std::size_t SlotOf(std::uint32_t key) const {
    std::size_t slot = static_cast<std::size_t>(Mix(key)) & mask_;
    while (jobs_[slot] != kNone && pages_[jobs_[slot]] != key) slot = (slot + 1) & mask_;
    return slot;
  }

  const std::vector<std::uint32_t>& pages_;
  std::vector<std::uint32_t> jobs_;  // by slot
  std::size_t mask_ = 0;
};

// A number's low 32 bits, never 0.
std::uint32_t KeyOf(std::uint64_t h) {
  const auto key = static_cast<std::uint32_t>(h);
  return key == 0 ? 1 : key;
}

}  // namespace

std::uint32_t FileKey(const FileId& id) {
  if (id == FileId{}) return 0;
  return KeyOf(Mix(id.file ^ Mix(id.device + 0x9E3779B97F4A7C15u)));
}

std::uint32_t PageNameKey(std::string_view full_name) {
  return KeyOf(Mix(std::hash<std::string_view>{}(full_name) ^ full_name.size()));
}

RunPlan::RunPlan(const RunFiles& files, bool skips_pages)
    : depends_on_(files.pages.size(), 0), flags_(files.pages.size(), 0) {
  const std::size_t n = files.pages.size();
  // One pass in the run's order: when job k comes, the table holds the last
  // earlier job of every page. In a run that writes every page, a page may
  // go in place ahead when it exists (its key is the file's own, not 0), its
  // job waits for nothing, and it is the page of one job alone: the first
  // job of a key is marked, and unmarked when a later one has it too.
  LastJobOfPage last(files.pages);
  for (std::size_t k = 0; k < n; ++k) {
    std::uint32_t depends_on = 0;
    if (files.data[k] != 0) {
      const std::uint32_t j = last.Last(files.data[k]);
      if (j != kNone) depends_on = j + 1;
    }
    bool alone = false;
    if (files.pages[k] != 0) {
      const std::uint32_t j = last.Note(static_cast<std::uint32_t>(k));
      if (j != kNone) {
        if (skips_pages) depends_on = std::max(depends_on, j + 1);
        flags_[j] &= static_cast<std::uint8_t>(~kAhead);
      }
      alone = !skips_pages && j == kNone;
    }
    depends_on_[k] = depends_on;
    std::uint8_t flags = 0;
    if ((files.flags[k] & RunFiles::kFoundUpToDate) != 0 && depends_on == 0) flags |= kUpToDate;
    if (alone && depends_on == 0) flags |= kAhead;
    if (!skips_pages && files.pages[k] == 0) flags |= kMissing;
    flags_[k] = flags;
  }
  if (skips_pages) return;
  // No job's data file: the last job of a key is the only one of a page
  // still marked.
  for (std::size_t k = 0; k < n; ++k) {
    if (files.data[k] == 0) continue;
    const std::uint32_t j = last.Last(files.data[k]);
    if (j != kNone) flags_[j] &= static_cast<std::uint8_t>(~kAhead);
  }
}

}  // namespace kartownik

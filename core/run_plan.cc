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

// The jobs of each page key, in the run's order: First(key) is the first
// job whose page has it, Next(k) the next one after job k. A hash table of
// the first job of each key, open addressing.
class JobsByPage {
 public:
  explicit JobsByPage(const std::vector<std::uint64_t>& pages)
      : pages_(pages), next_(pages.size(), kNone) {
    std::size_t keyed = 0;
    for (const std::uint64_t key : pages) keyed += key != 0;
    std::size_t size = 16;
    while (size < 2 * keyed) size *= 2;
    mask_ = size - 1;
    first_.assign(size, kNone);
    std::vector<std::uint32_t> last(size, kNone);
    for (std::size_t k = 0; k < pages.size(); ++k) {
      if (pages[k] == 0) continue;
      const std::size_t slot = SlotOf(pages[k]);
      if (first_[slot] == kNone) {
        first_[slot] = static_cast<std::uint32_t>(k);
      } else {
        next_[last[slot]] = static_cast<std::uint32_t>(k);
      }
      last[slot] = static_cast<std::uint32_t>(k);
    }
  }

  std::uint32_t First(std::uint64_t key) const { return key == 0 ? kNone : first_[SlotOf(key)]; }
  std::uint32_t Next(std::size_t k) const { return next_[k]; }

 private:
  std::size_t SlotOf(std::uint64_t key) const {
    std::size_t slot = static_cast<std::size_t>(Mix(key)) & mask_;
    while (first_[slot] != kNone && pages_[first_[slot]] != key) slot = (slot + 1) & mask_;
    return slot;
  }

  const std::vector<std::uint64_t>& pages_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint32_t> first_;  // by slot
  std::size_t mask_ = 0;
};

}  // namespace

std::uint64_t FileKey(const FileId& id) {
  if (id == FileId{}) return 0;
  const std::uint64_t key = Mix(id.file ^ Mix(id.device + 0x9E3779B97F4A7C15u));
  return key == 0 ? 1 : key;
}

std::uint64_t PageNameKey(std::string_view full_name) {
  const std::uint64_t key = Mix(std::hash<std::string_view>{}(full_name) ^ full_name.size());
  return key == 0 ? 1 : key;
}

RunPlan::RunPlan(const RunFiles& files, bool skips_pages)
    : depends_on_(files.pages.size(), 0), up_to_date_(files.pages.size(), 0) {
  const std::size_t n = files.pages.size();
  const JobsByPage by_page(files.pages);
  for (std::size_t k = 0; k < n; ++k) {
    // The last job before k whose page is k's data file.
    for (std::uint32_t j = by_page.First(files.data[k]); j < k; j = by_page.Next(j)) {
      depends_on_[k] = j + 1;
    }
  }
  if (skips_pages) {
    // The last earlier job with the same page stands just before it.
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint32_t next = files.pages[k] == 0 ? kNone : by_page.Next(k);
      if (next != kNone) {
        depends_on_[next] = std::max(depends_on_[next], static_cast<std::uint32_t>(k + 1));
      }
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    up_to_date_[k] = (files.flags[k] & RunFiles::kFoundUpToDate) != 0 && depends_on_[k] == 0;
  }
}

}  // namespace kartownik

// The plan of a run of pages, from what a look at its files found and
// without touching them again: which job must wait for an earlier job's
// page to be committed, which jobs may be prepared ahead of the loop that
// commits in order, and which are already known to be up to date.
//
// The result must be that of the sequential run, which handles job k after
// every earlier page is in place. Job k's files can change before its turn
// only through an earlier job's page: its data file may be such a page, and
// in a run that may leave pages as they are (a date check) its own page may
// be one too (its time decides whether it is written). Such a job depends on
// the last earlier job whose page that is, and is looked at only after it.
//
// Files are compared by a number of 32 bits made from their identity
// (FileKey). Two files that share one are taken for one file: a job then
// waits for no reason, or its page is not put in place ahead, and nothing
// worse. At a million pages about one job in 4,000 does so, and the plan's
// record of a run's files takes 9 bytes a job instead of 17.
#ifndef KARTOWNIK_CORE_RUN_PLAN_H_
#define KARTOWNIK_CORE_RUN_PLAN_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file_id.h"

namespace kartownik {

/// A file's identity as one number, never 0; 0 for a zero identity (none).
std::uint32_t FileKey(const FileId& id);
/// A page that does not exist yet, by its full name in normal form (no "."
/// or ".." parts), as one number, never 0.
std::uint32_t PageNameKey(std::string_view full_name);

/// What the look at a run's files found, job by job in the run's order.
struct RunFiles {
  /// The data file's FileKey; 0 when it is missing or was not looked at.
  std::vector<std::uint32_t> data;
  /// The page's FileKey; for a page without an identity (missing), in a run
  /// that may leave pages as they are, the PageNameKey of its name; else 0.
  std::vector<std::uint32_t> pages;
  /// kFoundUpToDate, or 0.
  std::vector<std::uint8_t> flags;

  enum : std::uint8_t {
    kFoundUpToDate = 1,  ///< the date check, on the files as found, leaves the page as it is
  };

  void Resize(std::size_t jobs) {
    data.assign(jobs, 0);
    pages.assign(jobs, 0);
    flags.assign(jobs, 0);
  }
};

/// The plan of one run.
class RunPlan {
 public:
  RunPlan() = default;
  /// The plan of the jobs files describes. skips_pages: the run may leave
  /// pages as they are (a date check), so a page's own time is an input.
  RunPlan(const RunFiles& files, bool skips_pages);

  std::size_t size() const { return depends_on_.size(); }
  /// The last earlier job that job k must see committed, plus one; 0 for none.
  std::uint32_t DependsOn(std::size_t k) const { return depends_on_[k]; }
  /// Whether job k may be prepared once the first committed jobs are in place.
  bool MayPrepare(std::size_t k, std::size_t committed) const { return depends_on_[k] <= committed; }
  /// Job k's page is up to date: the run need not prepare it.
  bool UpToDate(std::size_t k) const { return (flags_[k] & kUpToDate) != 0; }
  /// Job k's page may take its place before the jobs in front of it are
  /// committed (and be taken back should the run stop before it): every
  /// file the run reads is still read as the sequential run reads it. So in
  /// a run that writes every page, for an existing page that no other job
  /// writes or reads, of a job that depends on nothing.
  bool MayGoInPlaceAhead(std::size_t k) const { return (flags_[k] & kAhead) != 0; }
  /// Job k's page was not there when looked at, in a run that writes every
  /// page: it need not be looked for again (see PageStore::OpenMissing;
  /// should an earlier job make it, it is replaced as the sequential run
  /// replaces it, the new file given a new file's mode either way).
  bool PageWasMissing(std::size_t k) const { return (flags_[k] & kMissing) != 0; }

 private:
  enum : std::uint8_t {
    kUpToDate = 1,
    kAhead = 2,  // never in a run that may leave pages as they are
    kMissing = 4,  // likewise
  };

  std::vector<std::uint32_t> depends_on_;
  std::vector<std::uint8_t> flags_;
};

/// The most jobs a plan takes: a run of more prepares its pages in turn.
inline constexpr std::size_t kMostPlannedJobs = UINT32_MAX - 1;

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_RUN_PLAN_H_

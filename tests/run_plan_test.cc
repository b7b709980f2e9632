// The plan of a run from what a look at its files found: no disk, only the
// files' keys, job by job.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_plan.h"

namespace kartownik {
namespace {

// A job as a table row: its data file and page as small numbers standing
// for keys (0: missing or unknown), and whether the date check found it up
// to date.
struct Job {
  std::uint32_t data;
  std::uint32_t page;
  bool found_up_to_date = false;
};

RunFiles FilesOf(const std::vector<Job>& jobs) {
  RunFiles files;
  files.Resize(jobs.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    files.data[k] = jobs[k].data;
    files.pages[k] = jobs[k].page;
    files.flags[k] = jobs[k].found_up_to_date ? RunFiles::kFoundUpToDate : 0;
  }
  return files;
}

TEST(RunPlanTest, DependenciesOnEarlierPages) {
  const struct {
    const char* name;
    bool skips_pages;
    std::vector<Job> jobs;
    std::vector<std::uint32_t> depends_on;  // per job
    std::string up_to_date;                 // per job: 'u' taken as up to date, '-' not
  } cases[] = {
      {"independent", true, {{1, 2}, {3, 4}, {5, 6}}, {0, 0, 0}, "---"},
      {"data_is_an_earlier_page", false, {{1, 2}, {3, 4}, {2, 6}}, {0, 0, 1}, "---"},
      // The earlier job is handled first: it reads the file before the later
      // job replaces it, and waits for nothing; the page is still read.
      {"data_is_a_later_page", false, {{6, 2}, {3, 4}, {5, 6}}, {0, 0, 0}, "---"},
      // The last earlier job that writes the file is the one to wait for.
      {"data_written_twice_before", false, {{1, 7}, {3, 7}, {7, 8}}, {0, 0, 2}, "---"},
      // Writing every page, two jobs with one page need no order before
      // their commits; leaving pages as they are, the later one's decision
      // sees the earlier one's page.
      {"one_page_every_page_written", false, {{1, 9}, {3, 9}}, {0, 0}, "--"},
      {"one_page_date_checked", true, {{1, 9}, {3, 9}, {5, 9}}, {0, 1, 2}, "---"},
      {"missing_data_waits_for_nothing", true, {{0, 2}, {0, 4}}, {0, 0}, "--"},
      {"unknown_page_is_no_one_s", true, {{1, 0}, {3, 0}, {5, 0}}, {0, 0, 0}, "---"},
      // Found up to date on the files as they were: true only where no
      // earlier page can change them.
      {"up_to_date_unless_it_waits",
       true,
       {{1, 2, true}, {2, 4, true}, {5, 6, true}, {7, 6, true}},
       {0, 1, 0, 3}, "u-u-"},
  };
  for (const auto& c : cases) {
    const RunPlan plan(FilesOf(c.jobs), c.skips_pages);
    ASSERT_EQ(plan.size(), c.jobs.size()) << c.name;
    std::vector<std::uint32_t> depends_on;
    std::string up_to_date;
    for (std::size_t k = 0; k < plan.size(); ++k) {
      depends_on.push_back(plan.DependsOn(k));
      up_to_date += plan.UpToDate(k) ? 'u' : '-';
      EXPECT_EQ(plan.MayPrepare(k, 0), plan.DependsOn(k) == 0) << c.name << " job " << k;
      EXPECT_TRUE(plan.MayPrepare(k, plan.DependsOn(k))) << c.name << " job " << k;
    }
    EXPECT_EQ(depends_on, c.depends_on) << c.name;
    EXPECT_EQ(up_to_date, c.up_to_date) << c.name;
  }
}

// Which pages may take their places ahead of the pages in front of them:
// in a run that writes every page, an existing page of one job alone that no
// job reads and whose job waits for nothing; and which were found missing
// (in such a run only: a date check looks at a page again in its turn).
TEST(RunPlanTest, PagesThatMayGoInPlaceAhead) {
  const struct {
    const char* name;
    bool skips_pages;
    std::vector<Job> jobs;
    std::string ahead;  // per job: 'a' may go in place ahead, 'm' was missing, '-' neither
  } cases[] = {
      {"independent", false, {{1, 2}, {3, 4}}, "aa"},
      {"missing_page", false, {{1, 0}, {3, 4}}, "ma"},
      {"missing_page_of_two_jobs", false, {{1, 0}, {3, 0}}, "mm"},
      {"one_page_for_two_jobs", false, {{1, 9}, {3, 9}, {5, 6}}, "--a"},
      {"one_page_for_jobs_apart", false, {{1, 9}, {3, 8}, {5, 9}, {7, 9}}, "-a--"},
      {"page_read_by_a_later_job", false, {{1, 2}, {2, 4}}, "--"},
      {"page_read_by_an_earlier_job", false, {{6, 2}, {3, 4}, {5, 6}}, "aa-"},
      {"date_checked", true, {{1, 2}, {3, 4}, {5, 0}}, "---"},
  };
  for (const auto& c : cases) {
    const RunPlan plan(FilesOf(c.jobs), c.skips_pages);
    std::string ahead;
    for (std::size_t k = 0; k < plan.size(); ++k) {
      ahead += plan.MayGoInPlaceAhead(k) ? 'a' : plan.PageWasMissing(k) ? 'm' : '-';
    }
    EXPECT_EQ(ahead, c.ahead) << c.name;
  }
}

// Keys of identities and names: never 0, equal for equal files, apart for
// files that differ in their device or number only.
TEST(RunPlanTest, KeysOfFilesAndNames) {
  EXPECT_EQ(FileKey(FileId{}), 0u);
  const FileId a{5, 100}, b{5, 101}, c{6, 100};
  EXPECT_NE(FileKey(a), 0u);
  EXPECT_EQ(FileKey(a), FileKey(FileId{5, 100}));
  EXPECT_NE(FileKey(a), FileKey(b));
  EXPECT_NE(FileKey(a), FileKey(c));
  EXPECT_NE(PageNameKey(""), 0u);
  EXPECT_EQ(PageNameKey("/s/p.html"), PageNameKey(std::string("/s/p.html")));
  EXPECT_NE(PageNameKey("/s/p.html"), PageNameKey("/s/q.html"));
}

}  // namespace
}  // namespace kartownik

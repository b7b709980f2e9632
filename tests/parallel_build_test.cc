// Parallel builds give the sequential run's result, and changed-only builds
// write exactly the pages whose inputs changed.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "platform/file_system.h"
#include "run_fixture.h"

namespace kartownik {
namespace {

class ParallelBuildTest : public RunFixture {
 protected:
  ParallelBuildTest() = default;
  explicit ParallelBuildTest(const std::string& base) : RunFixture(base) {}
  void SetUp() override {
    WriteCrLf("etc/default.makro", "NBSP\n\" w \" \" w&nbsp;\"\n\"\"\n");
    WriteCrLf("page.twz", "Opis\n<h1><<<1>>></h1><<<2>>>\n");
  }
  // A folder of n data files; every seventh is missing, and page number
  // blocked (if any) cannot be written because a folder stands there.
  /// With per_folder, the pages go into folders of that many.
  std::vector<std::string> MakeSite(const std::string& sub, int n, int blocked, int per_folder = 0) {
    std::vector<std::string> entries;
    for (int i = 0; i < n; ++i) {
      const std::string folder = per_folder > 0 ? sub + "/f" + std::to_string(100 + i / per_folder) : sub;
      if (per_folder > 0) std::filesystem::create_directories(dir.File(folder));
      const std::string name = folder + "/p" + std::to_string(1000 + i) + ".tda";
      if (i % 7 != 3) {
        WriteCrLf(name, "<<<1>>>Strona " + std::to_string(i) + " w domu<<<2>>>" +
                            std::string(static_cast<std::size_t>(i * 13 % 500), 'x'));
      }
      if (i == blocked) std::filesystem::create_directories(dir.File(folder + "/p" + std::to_string(1000 + i) + ".html"));
      entries.push_back(dir.File(name));
    }
    return entries;
  }
  void EarlierPageIsReadAfterItIsWritten();
  void EntriesSharingAPageWriteItInTurn();
  std::map<std::string, std::string> Disk() {
    std::map<std::string, std::string> out;
    for (const auto& f : Files()) out[f] = ScopedTempDir::Read(dir.File(f));
    return out;
  }
  struct Result {
    std::vector<std::string> log;
    std::map<std::string, std::string> disk;
    RunReport report;
  };
  // Runs with the pages removed first, or (keep_pages) over the pages there.
  Result Run(int jobs, bool list_of_lists, const std::vector<std::string>& entries,
             bool keep_pages = false, bool dry_run = false, bool changed_only = false) {
    for (const auto& f : Files()) {
      if (!keep_pages && f.size() > 5 && f.substr(f.size() - 5) == ".html") {
        std::filesystem::remove(dir.File(f));
      }
    }
    RecordingWindow w;
    w.stores_entries = !entries_one_by_one;
    WindowState run(w);
    run.m_strMacroFile = core.m_strMacroFile;
    run.m_strTemplatePath = dir.File("page.twz");
    run.m_bListOfLists = list_of_lists ? 1 : 0;
    run.m_build.jobs = jobs;
    run.m_build.dry_run = dry_run;
    if (changed_only) run.m_nDateMode = 2;
    w.checks[IDC_OPT_NBSP] = true;
    w.Add(entries);
    run.OnConvert();
    return {w.log, Disk(), run.LastRun()};
  }
  /// Run's window gives its entries one by one, as the Qt window does,
  /// instead of as stored.
  bool entries_one_by_one = false;
};

TEST_F(ParallelBuildTest, SameResultAsSequential) {
  const struct {
    const char* name;
    int pages;
    int blocked;  // -1: none
    int per_folder;  // 0: one folder
  } cases[] = {{"skips", 120, -1, 0},
               {"stops", 120, 40, 0},
               {"stops_at_first", 30, 29, 0},
               // More folders than the scan keeps listings of: the first
               // ones' are let go while it goes on.
               {"many_folders", 120, -1, 2}};
  for (const auto& c : cases) {
    const std::string sub = c.name;
    const std::vector<std::string> entries = MakeSite(sub, c.pages, c.blocked, c.per_folder);
    const Result one = Run(1, false, entries);
    const Result eight = Run(8, false, entries);
    EXPECT_EQ(one.log, eight.log) << c.name;
    EXPECT_EQ(one.disk, eight.disk) << c.name;
    entries_one_by_one = true;
    const Result by_one = Run(8, false, entries);
    entries_one_by_one = false;
    EXPECT_EQ(one.log, by_one.log) << c.name;
    EXPECT_EQ(one.disk, by_one.disk) << c.name;
    // Over the pages just written: the scan identifies them by the listings.
    const Result again = Run(8, false, entries, true);
    EXPECT_EQ(one.log, again.log) << c.name;
    EXPECT_EQ(one.disk, again.disk) << c.name;
    EXPECT_EQ(one.report.pages_written, eight.report.pages_written) << c.name;
    EXPECT_EQ(one.report.stopped, c.blocked >= 0) << c.name;
    for (const auto& [file, bytes] : eight.disk) {
      EXPECT_EQ(file.find(".tmp"), std::string::npos) << c.name << ": " << file;
    }
    std::filesystem::remove_all(dir.File(sub));
  }
}

// The threads and the pages waiting prepared stay within the files the
// process may open: fewer threads and a smaller window under a low limit,
// none at all where even two threads would not fit.
TEST(ShapeRunTest, KeepsWithinTheOpenFilesAllowed) {
  const struct {
    const char* name;
    std::size_t jobs, pages, open_files;
    std::size_t threads, window;
  } cases[] = {
      {"usual_limit", 15, 10000, 1024, 15, 120},
      {"few_jobs", 2, 10000, 1024, 2, 64},
      {"fewer_pages_than_jobs", 15, 3, 1024, 3, 64},
      {"one_job", 1, 10000, 1024, 0, 0},
      {"one_page", 15, 1, 1024, 0, 0},
      {"limit_64", 15, 10000, 64, 5, 12},
      {"limit_10", 15, 400, 10, 0, 0},
      {"no_limit", 15, 10000, std::size_t{1} << 20, 15, 120},
  };
  for (const auto& c : cases) {
    const RunShape shape = ShapeRun(c.jobs, c.pages, c.open_files);
    EXPECT_EQ(c.threads, shape.threads) << c.name;
    EXPECT_EQ(c.window, shape.window) << c.name;
    if (shape.threads > 1) {
      EXPECT_LE(16 + std::min<std::size_t>(512, c.open_files / 4) + 4 * shape.threads + shape.window +
                    shape.files_left,
                c.open_files) << c.name;
    }
  }
}

#ifndef _WIN32
// The number of a process of ours that has ended (and been reaped), which no
// process runs under now; -1 when none could be made.
pid_t EndedProcess() {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  if (ended < 0 || ::waitpid(ended, nullptr, 0) != ended) return -1;
  return ended;
}

// A run that writes pages removes the temporary files that an ended process
// of ours left in the folders it writes into, whether threads prepare the
// pages or not; a dry run leaves them.
TEST_F(ParallelBuildTest, TemporaryFilesOfAnEndedProcessGoWhenPagesAreWritten) {
  const pid_t ended = EndedProcess();
  ASSERT_GT(ended, 0);
  const struct {
    const char* name;
    int jobs;
    bool dry_run;
    bool removed;
  } cases[] = {{"one_job", 1, false, true}, {"threads", 4, false, true}, {"dry_run", 4, true, false}};
  for (const auto& c : cases) {
    const std::string sub = c.name;
    const std::vector<std::string> entries = MakeSite(sub, 40, -1);
    const std::string stale = dir.Write(
        sub + "/" + TempFileName("p1020.html", static_cast<unsigned long>(ended), 1), "old");
    Run(c.jobs, false, entries, false, c.dry_run);
    EXPECT_EQ(!ScopedTempDir::Exists(stale), c.removed) << c.name;
  }
}

// So does a changed-only run that finds every page up to date and writes
// none: in every folder of the list, whether its threads look at the files
// (more jobs than the calling thread looks at alone) or it does.
TEST_F(ParallelBuildTest, TemporaryFilesOfAnEndedProcessGoWhenEveryPageIsUpToDate) {
  const pid_t ended = EndedProcess();
  ASSERT_GT(ended, 0);
  const struct {
    const char* name;
    int jobs;
    int pages;
  } cases[] = {{"threads", 4, 700}, {"calling_thread", 4, 60}, {"one_job", 1, 700}};
  for (const auto& c : cases) {
    const std::string sub = c.name;
    // Only data files there are: one that is missing is handed to its turn,
    // which readies its folder as any page written does.
    std::vector<std::string> entries;
    for (const std::string& entry : MakeSite(sub, c.pages, -1, 100)) {
      if (std::filesystem::exists(entry)) entries.push_back(entry);
    }
    ASSERT_GT(Run(c.jobs, false, entries).report.pages_written, 0u) << c.name;
    std::vector<std::string> stale;
    for (int f = 0; f * 100 < c.pages; ++f) {
      stale.push_back(dir.Write(sub + "/f" + std::to_string(100 + f) + "/" +
                                    TempFileName("p1000.html", static_cast<unsigned long>(ended), 1),
                                "old"));
    }
    const Result result = Run(c.jobs, false, entries, /*keep_pages=*/true, false, /*changed_only=*/true);
    EXPECT_EQ(result.report.pages_written, 0u) << c.name;
    EXPECT_EQ(result.report.up_to_date, entries.size()) << c.name;
    for (const std::string& file : stale) EXPECT_FALSE(ScopedTempDir::Exists(file)) << c.name << ": " << file;
  }
}
#endif

TEST_F(ParallelBuildTest, ListOfListsSameResultAsSequential) {
  std::vector<std::string> lists;
  for (int l = 0; l < 4; ++l) {
    const std::string sub = "list" + std::to_string(l);
    const std::vector<std::string> data = MakeSite(sub, 40, l == 1 ? 25 : -1);
    std::string text = "-" + dir.File("page.twz") + "\nstrona\n" + (l % 2 ? "$NBSP\n" : "");
    for (const auto& d : data) text += d + "\n";
    lists.push_back(WriteCrLf(sub + ".tls", text));
  }
  const Result one = Run(1, true, lists);
  const Result eight = Run(8, true, lists);
  EXPECT_EQ(one.log, eight.log);
  EXPECT_EQ(one.disk, eight.disk);
  EXPECT_TRUE(one.report.stopped);
}

// Pages that replace existing ones, with a stop in the middle and without:
// every replaced page is let go, so that a long run does not run out of
// descriptors, and the pages are those of the sequential run.
TEST_F(ParallelBuildTest, ReplacedPagesLeaveNoDescriptorOpen) {
#ifdef _WIN32
  // Under Wine /proc/self/fd lists Wine's own descriptors, which come and go.
  GTEST_SKIP() << "replaced pages are held by descriptor on POSIX systems only";
#endif
  if (!std::filesystem::is_directory("/proc/self/fd")) GTEST_SKIP() << "no /proc/self/fd here";
  auto open_descriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  for (int blocked : {-1, 50}) {
    const std::string sub = blocked < 0 ? "all" : "stops";
    const std::vector<std::string> entries = MakeSite(sub, 150, blocked);
    RecordingWindow w;
    WindowState run(w);
    run.m_strMacroFile = core.m_strMacroFile;
    run.m_strTemplatePath = dir.File("page.twz");
    w.checks[IDC_OPT_NBSP] = true;
    w.Add(entries);
    run.OnConvert();  // the pages now exist
    const std::map<std::string, std::string> first = Disk();
    for (int jobs : {8, 1}) {
      const std::size_t before = open_descriptors();
      RecordingWindow again;
      WindowState rerun(again);
      rerun.m_strMacroFile = core.m_strMacroFile;
      rerun.m_strTemplatePath = dir.File("page.twz");
      rerun.m_build.jobs = jobs;
      again.checks[IDC_OPT_NBSP] = true;
      again.Add(entries);
      rerun.OnConvert();
      EXPECT_EQ(open_descriptors(), before) << sub << ", jobs " << jobs;
      EXPECT_EQ(Disk(), first) << sub << ", jobs " << jobs;
      EXPECT_EQ(rerun.LastRun().stopped, blocked >= 0);
    }
    std::filesystem::remove_all(dir.File(sub));
  }
}

// An earlier entry's page is a later entry's data file: the later page is
// built from the page as the earlier entry wrote it, however the path is
// spelled, as in the sequential run.
void ParallelBuildTest::EarlierPageIsReadAfterItIsWritten() {
  WriteCrLf("t.twz", "opis\n<h1><<<1>>></h1>\n");
  struct Case {
    const char* name;
    const char* data;  // the later entry: the page p.html, spelled so from its folder
  };
  std::vector<Case> cases = {{"same_path", "/p.html"}, {"dot_slash", "/./p.html"}, {"dot_dot", "/a/../p.html"}};
#ifdef _WIN32
  // No symbolic links without special rights; names ignore case instead.
  cases.push_back({"other_case", "/P.HTML"});
  cases.push_back({"backslashes", "/a\\..\\p.html"});
#else
  cases.push_back({"symbolic_link", "/a-link.html"});
#endif
  int folders = 0;
  for (const auto& c : cases) {
    for (const bool list_of_lists : {false, true}) {
      // A folder of its own, first written into by the run with threads:
      // a folder is read once in a process's life.
      const std::string sub = "c" + std::to_string(folders++);
      const std::string root = dir.File(sub);
      std::filesystem::create_directories(dir.File(sub + "/a"));
#ifndef _WIN32
      std::filesystem::create_symlink("p.html", dir.File(sub + "/a-link.html"));
#endif
      const std::string data = root + c.data;
      std::map<std::string, std::string> disks[2];
      std::vector<std::string> logs[2];
      for (const int jobs : {8, 1}) {
        dir.Write(sub + "/p.xyz", "<<<1>>>fresh<<<");
        dir.Write(sub + "/p.html", "<<<1>>>stale");
        for (const char* old : {"/p.hhtml", "/a-link.hhtml"}) std::filesystem::remove(root + old);
        RecordingWindow w;
        WindowState run(w);
        run.m_strMacroFile = core.m_strMacroFile;
        run.m_build.jobs = jobs;
        run.m_bClearAfter = 0;
        // Filler entries after them keep the threads busy ahead.
        std::vector<std::string> entries;
        for (int i = 0; i < 20; ++i) {
          entries.push_back(WriteCrLf(sub + "/z/f" + std::to_string(i) + ".tda", "<<<1>>>f"));
        }
        if (list_of_lists) {
          std::string text = "-" + dir.File("t.twz") + "\nt\n" + root + "/p.xyz\n" + data + "\n";
          for (const std::string& e : entries) text += e + "\n";
          run.m_bListOfLists = 1;
          w.Add({WriteCrLf(sub + "/member.tls", text)});
        } else {
          run.m_strTemplatePath = dir.File("t.twz");
          entries.push_back(root + "/p.xyz");
          entries.push_back(data);
          w.Add(entries);
        }
        run.OnConvert();
        const std::string page = data.substr(0, data.size() - 3) + "html";
        disks[jobs == 1 ? 0 : 1] = Disk();
        logs[jobs == 1 ? 0 : 1] = w.log;
        EXPECT_EQ(ScopedTempDir::Read(page), "<h1></h1>\r\n") << c.name << " jobs " << jobs;
      }
      EXPECT_EQ(disks[0], disks[1]) << c.name << (list_of_lists ? " in a member list" : "");
      EXPECT_EQ(logs[0], logs[1]) << c.name << (list_of_lists ? " in a member list" : "");
    }
  }
}

TEST_F(ParallelBuildTest, PageOfAnEarlierEntryIsReadAfterItIsWritten) {
  EarlierPageIsReadAfterItIsWritten();
}

// Entries whose data files differ but whose page is one file (p100.tda and
// p100.xyz both write p100.html) write it in turn, the later one last: in a
// full run over the old pages and in a changed-only run where some data
// files are newer than their pages.
void ParallelBuildTest::EntriesSharingAPageWriteItInTurn() {
  std::vector<std::string> entries;
  auto base = [](int i) { return "s/p" + std::to_string(100 + i); };
  for (int i = 0; i < 30; ++i) {
    entries.push_back(WriteCrLf(base(i) + ".tda", "<<<1>>>tda " + std::to_string(i)));
    if (i % 3 == 0) entries.push_back(WriteCrLf(base(i) + ".xyz", "<<<1>>>xyz " + std::to_string(i)));
  }
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const bool changed_only : {false, true}) {
    Result results[2];
    for (const int jobs : {1, 8}) {
      for (int i = 0; i < 30; ++i) {
        const std::string page = dir.Write(base(i) + ".html", "old");
        std::filesystem::last_write_time(page, now - std::chrono::hours(1));
        for (const char* ext : {".tda", ".xyz"}) {
          if (!ScopedTempDir::Exists(dir.File(base(i) + ext))) continue;
          std::filesystem::last_write_time(dir.File(base(i) + ext),
                                           i % 2 == 0 ? now : now - std::chrono::hours(2));
        }
      }
      results[jobs == 1 ? 0 : 1] = Run(jobs, false, entries, /*keep_pages=*/true, false, changed_only);
    }
    EXPECT_EQ(results[0].log, results[1].log) << (changed_only ? "changed only" : "full");
    EXPECT_EQ(results[0].disk, results[1].disk) << (changed_only ? "changed only" : "full");
  }
}

TEST_F(ParallelBuildTest, EntriesSharingAPageWriteItInTurn) { EntriesSharingAPageWriteItInTurn(); }

// In a changed-only run, a page whose data file is an earlier entry's page
// is decided after that page is written, also where it was up to date
// before the run: the earlier page is then newer than it. A small run looks
// at its files before it starts threads, a large one with them.
TEST_F(ParallelBuildTest, ChangedOnlyDecidesAfterTheEarlierPage) {
  const auto now = std::filesystem::file_time_type::clock::now();
  auto age = [&](const std::string& name, int hours) {
    std::filesystem::last_write_time(dir.File(name), now - std::chrono::hours(hours));
  };
  for (const int fillers : {40, 700}) {
    const std::string sub = "u" + std::to_string(fillers);
    std::vector<std::string> entries;
    for (int i = 0; i < fillers; ++i) entries.push_back(dir.File(sub + "/f" + std::to_string(i) + ".tda"));
    entries.insert(entries.begin() + 10, dir.File(sub + "/p.xyz"));
    entries.insert(entries.begin() + 20, dir.File(sub + "/p.html"));
    Result results[2];
    for (const int jobs : {1, 8}) {
      for (int i = 0; i < fillers; ++i) {
        const std::string f = sub + "/f" + std::to_string(i);
        WriteCrLf(f + ".tda", "<<<1>>>f" + std::to_string(i));
        dir.Write(f + ".html", "up to date");
        age(f + ".tda", 2);
        age(f + ".html", 1);
      }
      WriteCrLf(sub + "/p.xyz", "<<<1>>>fresh");
      dir.Write(sub + "/p.html", "<<<1>>>stale");
      dir.Write(sub + "/p.hhtml", "kept unless rebuilt");
      age(sub + "/p.html", 2);
      age(sub + "/p.hhtml", 1);
      for (const char* input : {"page.twz", "etc/default.makro"}) age(input, 3);
      results[jobs == 1 ? 0 : 1] = Run(jobs, false, entries, /*keep_pages=*/true, false, true);
      const std::string where = sub + " jobs " + std::to_string(jobs);
      EXPECT_EQ(ScopedTempDir::Read(dir.File(sub + "/p.hhtml")), "<h1></h1>\r\n") << where;
      EXPECT_EQ(ScopedTempDir::Read(dir.File(sub + "/f3.html")), "up to date") << where;
      EXPECT_EQ(results[jobs == 1 ? 0 : 1].report.up_to_date, static_cast<std::size_t>(fillers)) << where;
    }
    EXPECT_EQ(results[0].log, results[1].log) << sub;
    EXPECT_EQ(results[0].disk, results[1].disk) << sub;
  }
}

// Pages found up to date before the run are handed on in stretches, without
// their paths read unless on_page asks for them: every page is still told,
// with its own paths, in the list's order, around the page written and the
// missing data files between stretches, and the window sees what it sees
// with one job.
TEST_F(ParallelBuildTest, PagesFoundUpToDateAreToldInTheirPlace) {
  const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const int pages : {60, 700}) {
    const std::string sub = "s" + std::to_string(pages);
    const std::vector<std::string> entries = MakeSite(sub, pages, -1, 100);
    Run(1, false, entries);
    const int changed = pages / 2;  // not missing: i % 7 != 3
    const std::string touched = sub + "/f" + std::to_string(100 + changed / 100) + "/p" +
                                std::to_string(1000 + changed) + ".tda";
    std::vector<std::string> told[2];
    std::vector<std::string> shown[2];
    for (const int jobs : {1, 4}) {
      std::vector<std::string>& seen = told[jobs == 1 ? 0 : 1];
      for (const auto& f : Files()) std::filesystem::last_write_time(dir.File(f), past);
      std::filesystem::last_write_time(dir.File(touched), past + std::chrono::minutes(30));
      RecordingWindow w;
      WindowState run(w);
      run.m_strMacroFile = core.m_strMacroFile;
      run.m_strTemplatePath = dir.File("page.twz");
      run.m_build.jobs = jobs;
      run.m_nDateMode = 2;
      run.m_bClearAfter = 1;
      run.m_build.on_page = [&](const std::string& data, const std::string& page, PageStatus status,
                                PageReason reason) {
        seen.push_back(data + " " + page + " " + std::to_string(static_cast<int>(status)) + " " +
                       PageReasonText(reason));
      };
      w.checks[IDC_OPT_NBSP] = true;
      w.Add(entries);
      run.OnConvert();
      shown[jobs == 1 ? 0 : 1] = w.log;
      EXPECT_EQ(w.entries.Count(), 0) << sub << " jobs " << jobs;
      EXPECT_EQ(run.LastRun().pages_written, 1u) << sub << " jobs " << jobs;
    }
    ASSERT_EQ(told[0].size(), entries.size()) << sub;
    // The last entry first; the page of each is beside its data file.
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::string& data = entries[entries.size() - 1 - k];
      const std::string page = data.substr(0, data.size() - 3) + "html";
      const std::size_t i = entries.size() - 1 - k;
      const char* expected = i % 7 == 3 ? " 1 " : static_cast<int>(i) == changed ? " 0 " : " 4 ";
      EXPECT_EQ(told[0][k].rfind(data + " " + page + expected, 0), 0u) << sub << ": " << told[0][k];
    }
    EXPECT_EQ(told[0], told[1]) << sub;
    EXPECT_EQ(shown[0], shown[1]) << sub;
    std::filesystem::remove_all(dir.File(sub));
  }
}

// On a memory file system, where the threads that prepare pages also swap
// them in ahead of the loop that commits them in order.
std::string MemoryFsFolder() {
#ifdef __linux__
  struct statfs fs;
  if (::statfs("/dev/shm", &fs) == 0 && fs.f_type == TMPFS_MAGIC) return "/dev/shm";
#endif
  return std::filesystem::temp_directory_path().string();
}

class MemoryFsBuildTest : public ParallelBuildTest {
 protected:
  MemoryFsBuildTest() : ParallelBuildTest(MemoryFsFolder()) {}
  void SetUp() override {
    if (MemoryFsFolder() != "/dev/shm") GTEST_SKIP() << "no memory file system at /dev/shm";
    ParallelBuildTest::SetUp();
  }
};

TEST_F(MemoryFsBuildTest, PageOfAnEarlierEntryIsReadAfterItIsWritten) {
  EarlierPageIsReadAfterItIsWritten();
}

TEST_F(MemoryFsBuildTest, EntriesSharingAPageWriteItInTurn) { EntriesSharingAPageWriteItInTurn(); }

// Existing pages are put in place by the threads that prepare them, ahead of
// the pages in front of them. A stop before them puts the old pages back: the
// folder is that of the sequential run.
TEST_F(MemoryFsBuildTest, PagesPutInPlaceAheadGoBackWhenTheRunStops) {
  const std::vector<std::string> entries = MakeSite("s", 200, 151);
  auto page = [](int i) { return "s/p" + std::to_string(1000 + i) + ".html"; };
  Result results[2];
  for (const int jobs : {1, 8}) {
    for (int i = 0; i < 200; ++i) {
      if (i != 151) dir.Write(page(i), "old " + std::to_string(i));
    }
    results[jobs == 1 ? 0 : 1] = Run(jobs, false, {entries}, /*keep_pages=*/true);
  }
  EXPECT_EQ(results[0].log, results[1].log);
  EXPECT_EQ(results[0].disk, results[1].disk);
  EXPECT_TRUE(results[1].report.stopped);
  // The run goes from the last entry to the first: 150 to 0 come after the stop.
  for (int i = 0; i < 151; ++i) EXPECT_EQ(results[1].disk[page(i)], "old " + std::to_string(i));
  for (int i = 152; i < 200; ++i) {
    if (i % 7 != 3) {
      EXPECT_NE(results[1].disk[page(i)].find("Strona"), std::string::npos) << i;
    }
  }
}

#ifdef __linux__
// Where the threads take runs of jobs in a row, in folders apart, pages go
// in place far ahead of the commits. A stop puts back every page after it;
// a page that cannot go in place ahead (one that another job reads) waits
// within the files the process may open, or is left to the loop; nothing is
// left open or beside the pages; and the run is the sequential one.
TEST_F(MemoryFsBuildTest, PagesFarAheadAreThoseOfTheSequentialRun) {
  constexpr int kPages = 1200;
  // Run from the last entry to the first: entry i is job kPages - 1 - i.
  const struct {
    const char* name;
    int blocked;        // -1: none
    rlim_t open_files;  // 0: as it is
  } cases[] = {{"whole", -1, 0},
               {"stop_early", kPages - 40, 0},
               {"stop_late", 151, 0},
               {"few_files", -1, 128},
               {"few_files_stop", 600, 128}};
  auto page = [](int i) { return "s/f" + std::to_string(100 + i / 50) + "/p" + std::to_string(1000 + i) + ".html"; };
  auto open_descriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  for (const auto& c : cases) {
    std::vector<std::string> entries = MakeSite("s", kPages, c.blocked, 50);
    // Every twentieth page is the data file of an entry of its own.
    for (int i = 5; i < kPages; i += 20) entries.push_back(dir.File(page(i)));
    Result results[2];
    for (const int jobs : {1, 8}) {
      for (int i = 0; i < kPages; ++i) {
        if (i != c.blocked) dir.Write(page(i), "<<<1>>>old " + std::to_string(i));
      }
      rlimit limit{};
      ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
      const rlimit before = limit;
      if (c.open_files != 0) {
        limit.rlim_cur = c.open_files;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
      }
      const std::size_t open = open_descriptors();
      results[jobs == 1 ? 0 : 1] = Run(jobs, false, entries, /*keep_pages=*/true);
      EXPECT_EQ(open_descriptors(), open) << c.name << ", jobs " << jobs;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    }
    EXPECT_EQ(results[0].log, results[1].log) << c.name;
    EXPECT_EQ(results[0].disk, results[1].disk) << c.name;
    EXPECT_EQ(results[1].report.stopped, c.blocked >= 0) << c.name;
    for (int i = 0; i < c.blocked; ++i) {
      EXPECT_EQ(results[1].disk[page(i)], "<<<1>>>old " + std::to_string(i)) << c.name << ": " << i;
    }
    for (int i = std::max(c.blocked + 1, 0); i < kPages; ++i) {
      if (i % 7 != 3) {
        EXPECT_NE(results[1].disk[page(i)].find("Strona"), std::string::npos) << c.name << ": " << i;
      }
    }
    for (const auto& [file, bytes] : results[1].disk) {
      EXPECT_EQ(file.find(".tmp"), std::string::npos) << c.name << ": " << file;
    }
    std::filesystem::remove_all(dir.File("s"));
  }
}
#endif

// A page that an earlier job reads as its data file is put in place after
// that read, as in the sequential run, though a thread prepares it at once:
// the reading job and those before it have large data files, and the loop
// prepares them in their turn, long after.
TEST_F(MemoryFsBuildTest, APageReadByAnEarlierJobIsPutInPlaceAfterTheRead) {
  WriteCrLf("t.twz", "opis\n<h1><<<1>>></h1>\n");
  const std::string large = "<<<2>>>" + std::string(9 << 20, 'x');
  // The list is sorted and run from its end: z/h2, z/h1, z/h0, p.html, p.abc.
  std::vector<std::string> entries = {WriteCrLf("p.abc", "<<<1>>>fresh"),
                                      dir.Write("p.html", "<<<1>>>stale" + large)};
  for (int i = 0; i < 3; ++i) entries.push_back(dir.Write("z/h" + std::to_string(i) + ".tda", large));
  RecordingWindow w;
  WindowState run(w);
  run.m_strMacroFile = core.m_strMacroFile;
  run.m_strTemplatePath = dir.File("t.twz");
  run.m_build.jobs = 8;
  w.Add(entries);
  run.OnConvert();
  EXPECT_EQ(ScopedTempDir::Read(dir.File("p.hhtml")), "<h1>stale</h1>\r\n");
  EXPECT_EQ(ScopedTempDir::Read(dir.File("p.html")), "<h1>fresh</h1>\r\n");
}

class ChangedOnlyTest : public RunFixture {
 protected:
  void SetUp() override {
    WriteCrLf("etc/default.makro", "NBSP\n\" w \" \" w&nbsp;\"\n\"\"\n");
    core.m_strTemplatePath = WriteCrLf("page.twz", "Opis\n[<<<1>>>]\n");
    for (const char* name : {"a", "b", "c"}) WriteCrLf(std::string(name) + ".tda", "<<<1>>>x w y");
    list = WriteCrLf("site.tls", "-" + core.m_strTemplatePath + "\npage.twz\na.tda\nb.tda\nc.tda\n");
    core.m_bClearAfter = 0;
    core.m_nDateMode = 2;
    core.m_build.on_page = [this](const std::string&, const std::string& page, PageStatus status,
                                  PageReason reason) {
      seen.push_back(FileNameOf(page) + " " + std::to_string(static_cast<int>(status)) + " " +
                     PageReasonText(reason));
    };
    window.Add({dir.File("a.tda"), dir.File("b.tda"), dir.File("c.tda")});
    core.m_strListFile = list;
    window.checks[IDC_OPT_NBSP] = true;
    core.ConvertList();
    seen.clear();
    Age();
  }
  // Moves every file an hour into the past, so that a later change is newer.
  void Age() {
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& f : Files()) std::filesystem::last_write_time(dir.File(f), past);
  }
  void Touch(const std::string& name) {
    std::filesystem::last_write_time(dir.File(name), std::filesystem::file_time_type::clock::now());
  }
  std::vector<std::string> Rebuild() {
    seen.clear();
    core.ConvertList();
    return seen;
  }
  std::map<std::string, std::string> Disk() {
    std::map<std::string, std::string> out;
    for (const auto& f : Files()) out[f] = ScopedTempDir::Read(dir.File(f));
    return out;
  }
  std::string list;
  std::vector<std::string> seen;
};

TEST_F(ChangedOnlyTest, WritesOnlyWhatChanged) {
  EXPECT_EQ(Rebuild(), (std::vector<std::string>{"c.html 4 aktualna", "b.html 4 aktualna",
                                                 "a.html 4 aktualna"}));
  EXPECT_EQ(core.LastRun().up_to_date, 3u);
  EXPECT_EQ(core.LastRun().pages_written, 0u);

  const struct {
    const char* name;
    std::string touched;  // empty: remove b.html
    std::vector<std::string> pages;
  } cases[] = {
      {"data_file", "b.tda", {"c.html 4 aktualna", "b.html 0 zmieniony plik danych", "a.html 4 aktualna"}},
      {"page_missing", "", {"c.html 4 aktualna", "b.html 0 nowa strona", "a.html 4 aktualna"}},
      {"template", "page.twz", {"c.html 0 zmieniony wzorzec", "b.html 0 zmieniony wzorzec", "a.html 0 zmieniony wzorzec"}},
      {"macro_file", "etc/default.makro", {"c.html 0 zmieniony plik makro", "b.html 0 zmieniony plik makro", "a.html 0 zmieniony plik makro"}},
      {"list_file", "site.tls", {"c.html 0 zmieniona lista", "b.html 0 zmieniona lista", "a.html 0 zmieniona lista"}},
  };
  for (const auto& c : cases) {
    Age();
    if (c.touched.empty()) {
      std::filesystem::remove(dir.File("b.html"));
    } else {
      Touch(c.touched);
    }
    EXPECT_EQ(Rebuild(), c.pages) << c.name;
  }
  // Without a ticked option the macro file is no input.
  Age();
  window.checks[IDC_OPT_NBSP] = false;
  Touch("etc/default.makro");
  EXPECT_EQ(Rebuild().front(), "c.html 4 aktualna");
}

TEST_F(ChangedOnlyTest, DryRunWritesNothing) {
  core.m_build.dry_run = true;
  Touch("a.tda");
  std::filesystem::remove(dir.File("c.html"));
  const auto before = Disk();
  EXPECT_EQ(Rebuild(), (std::vector<std::string>{"c.html 5 nowa strona", "b.html 4 aktualna",
                                                 "a.html 5 zmieniony plik danych"}));
  EXPECT_EQ(Disk(), before);
  EXPECT_EQ(core.LastRun().pages_written, 2u);
}

}  // namespace
}  // namespace kartownik

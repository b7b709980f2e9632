// Every file the program writes (pages, list files, the settings file) under
// failing disks: something standing where the file should be, a failing
// create, write, close or rename at every point of a small run, a disk that
// fills after any number of bytes, a real full disk and a real permission
// error. After each: the message and exit status, every file as the run's
// rules leave it (the old ones byte for byte) and no temporary file.
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"
#include "tests/fault/fault_util.h"

namespace kartownik::fault {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const char kStop[] = "\nPrzerywam działanie\n";

// The counts the shim appends at exit.
std::map<std::string, long> Counts(const std::string& path) {
  std::map<std::string, long> counts;
  const std::string text = ReadBytes(path);
  const std::regex field("(\\w+)=(\\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), field); it != std::sregex_iterator(); ++it) {
    counts[(*it)[1]] += std::stol((*it)[2]);
  }
  return counts;
}

std::vector<std::string> WithShim(std::vector<std::string> env, const std::vector<std::string>& fault) {
  env.push_back("LD_PRELOAD=" + ShimPath());
  env.insert(env.end(), fault.begin(), fault.end());
  return env;
}

// A run in a folder of its own: root/w/site holds the files, root/w/etc is
// the fixed directory. Commands run in site/ with relative paths, so that the
// same fixture also works copied onto a small disk of its own.
class Workspace {
 public:
  Workspace() : work_(dir_.File("w")) {
    fs::create_directories(work_ + "/site");
    fs::create_directories(work_ + "/etc");
  }
  const std::string& Work() const { return work_; }
  std::string Site() const { return work_ + "/site"; }
  std::string At(const std::string& rel) const { return work_ + "/" + rel; }
  void Put(const std::string& rel, const std::string& bytes) const { WriteBytes(At(rel), bytes); }
  Files Snap() const { return Snapshot(work_); }
  std::string Scratch(const std::string& name) const { return dir_.File(name); }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = BaseEnv();
    env.push_back("KARTOWNIK_ETC=../etc");
    return env;
  }
  Result Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) const {
    return fault::Run(argv, env, Site());
  }

  /// Runs argv on a tmpfs of its own (inside a private mount namespace) that
  /// holds a copy of the workspace and is filled up, then freed by
  /// free_kib kilobytes, before the run; afterwards the workspace holds what
  /// the run left there. False when mounting is not permitted here.
  bool RunOnFullDisk(const std::vector<std::string>& argv, int free_kib, Result& result) const {
    const std::string mnt = dir_.File("mnt");
    fs::create_directories(mnt);
    std::string cmd;
    for (const auto& a : argv) cmd += " '" + a + "'";
    const std::string script =
        "mount -t tmpfs -o size=1m,mode=0755 kartownik-full \"$MNT\" 2>/dev/null || exit 77\n"
        "cp -a \"$WORK\"/. \"$MNT\"/ || exit 78\n"
        "cat /dev/zero > \"$MNT/filler\" 2>/dev/null\n"
        "if [ \"$FREE_KIB\" -gt 0 ]; then truncate -s -\"$FREE_KIB\"K \"$MNT/filler\"; fi\n"
        "cd \"$MNT/site\" || exit 78\n"
        "\"$@\" >\"$OUT.out\" 2>\"$OUT.err\"; status=$?\n"
        "rm -f \"$MNT/filler\"\n"
        "rm -rf \"$WORK\"/* && cp -a \"$MNT\"/. \"$WORK\"/ || exit 78\n"
        "exit $status\n";
    std::vector<std::string> full = {"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh",
                                     "-c", script, "sh"};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<std::string> env = Env();
    env.push_back("MNT=" + mnt);
    env.push_back("WORK=" + work_);
    env.push_back("OUT=" + dir_.File("full"));
    env.push_back("FREE_KIB=" + std::to_string(free_kib));
    const Result r = fault::Run(full, env, dir_.path());
    if (r.status == 77 || !fs::exists("/usr/bin/unshare")) return false;
    result.status = r.status;
    result.out = ReadBytes(dir_.File("full.out"));
    result.err = ReadBytes(dir_.File("full.err"));
    return true;
  }

  /// Runs argv without the capabilities that override file permissions.
  /// False when they cannot be dropped here.
  bool RunWithoutOverride(const std::vector<std::string>& argv, Result& result) const {
    std::vector<std::string> full = {"/usr/bin/setpriv", "--inh-caps=-all",
                                     "--bounding-set=-dac_override,-dac_read_search,-fowner"};
    // Probe: a folder without write permission must then refuse a new file.
    const std::string probe = dir_.File("probe");
    fs::create_directories(probe);
    ::chmod(probe.c_str(), 0555);
    std::vector<std::string> touch = full;
    touch.insert(touch.end(), {"/bin/sh", "-c", "echo x > \"$0/x\" 2>/dev/null", probe});
    const Result t = fault::Run(touch, Env(), dir_.path());
    ::chmod(probe.c_str(), 0755);
    if (t.status != 1 && t.status != 2) return false;
    full.insert(full.end(), argv.begin(), argv.end());
    result = Run(full, Env());
    return true;
  }

 private:
  ScopedTempDir dir_;
  std::string work_;
};

// ---------------------------------------------------------------------------
// Pages.

// Three data files and their old pages; the ordinary run takes them from the
// last entry to the first (c, b, a), the list-of-lists run from the top of
// its list down (a, b, c).
struct RunKind {
  const char* name;
  const char* html;  // how the page messages write "HTML"
  bool list_of_lists;
};
const RunKind kOrdinary{"ordinary", "HTML", false};
const RunKind kListOfLists{"list_of_lists", "html", true};

std::string NewPage(const std::string& x, int size) {
  return std::string(static_cast<std::size_t>(size), x[0]) + " strona\r\n";
}
std::string OldPage(const std::string& x) { return "stara " + x + "\r\n"; }

// A message with the folder the workspace stands in cut from its full path
// (".../w/site/b.html" as "site/b.html"), the same on a disk of its own.
std::string WithoutRoot(std::string err) {
  const std::size_t site = err.find("/site/");
  const std::size_t root = err.find(" /");
  if (site != std::string::npos && root != std::string::npos && root < site) {
    err.erase(root + 1, site + 1 - (root + 1));
  }
  return err;
}

class PageRun {
 public:
  /// jobs is the number of threads preparing pages: with one and NoSync, the
  /// files are written in the run's order, so the Nth operation is that of
  /// the Nth page (a durable run prepares pages ahead of their commits).
  /// count pages named a, b, c, ...
  explicit PageRun(const RunKind& kind, int page_size = 1, int jobs = 1, int count = 3)
      : kind_(kind), size_(page_size), jobs_(jobs), count_(count) {
    ws_.Put("site/t.twz", "opis\r\n<<<1>>> strona\r\n");
    std::string list = "-t.twz\r\nnazwa\r\n";
    for (int i = 0; i < count; ++i) {
      const std::string x(1, static_cast<char>('a' + i));
      ws_.Put("site/" + x + ".tda", "<<<1>>>" + std::string(static_cast<std::size_t>(page_size), x[0]));
      ws_.Put("site/" + x + ".html", OldPage(x));
      list += x + ".tda\r\n";
      order_.insert(kind.list_of_lists ? order_.end() : order_.begin(), x);
    }
    ws_.Put("site/l.tls", list);
    ws_.Put("site/all.tls", "+\r\nl.tls\r\n");
  }
  int Count() const { return count_; }
  Workspace& Ws() { return ws_; }
  /// A scratch build: nothing synced, existing pages exchanged with the new.
  void NoSync() { no_sync_ = true; }

  std::vector<std::string> Argv() const {
    std::vector<std::string> argv = {CliPath(), "build", "-q", "--jobs", std::to_string(jobs_)};
    if (no_sync_) argv.push_back("--no-sync");
    if (kind_.list_of_lists) {
      argv.push_back("all.tls");
      return argv;
    }
    argv.push_back("--template");
    argv.push_back("t.twz");
    for (const std::string& x : order_) argv.push_back(x + ".tda");
    return argv;
  }
  Result Run(const std::vector<std::string>& env) const { return ws_.Run(Argv(), env); }

  /// The files after a run that wrote the first `written` pages of its order
  /// and then stopped (or, with written == Count(), ended), from the files before.
  Files After(Files before, int written) const {
    for (int i = 0; i < written; ++i) before["site/" + order_[i] + ".html"] = NewPage(order_[i], size_);
    return before;
  }
  /// What standard error shows when page `failing` (its index in the order)
  /// stopped the run; open or write names the failing step.
  std::string Message(int failing, bool open) const {
    return std::string("Uwaga!: Nie mogę ") + (open ? "otworzyć" : "zapisać") + " pliku " + kind_.html +
           " site/" + order_[failing] + ".html" + kStop;
  }
  /// Checks a run that stopped at page `failing`, or ended when failing is Count().
  void Expect(const Files& before, const Result& r, int failing, bool open) const {
    EXPECT_EQ(failing < count_ ? Message(failing, open) : "", WithoutRoot(r.err));
    EXPECT_EQ(failing < count_ ? 2 : 0, r.status);
    EXPECT_EQ(failing == count_ && kind_.list_of_lists ? "Sukces!: Zakończono przetwarzanie listy list\n" : "", r.out);
    EXPECT_EQ(After(before, failing), ws_.Snap());
  }
  /// Checks a run whose pages were prepared on several threads, so that the
  /// page that meets the fault is not known beforehand: the run is one that a
  /// sequential run could give, stopped at the first page in its order that
  /// failed, the pages before it new and whole, that one and the rest
  /// untouched, no temporary file left. A page that failed while prepared
  /// ahead is prepared again in its turn, so a fault that does not repeat may
  /// also leave a run that wrote every page.
  void ExpectAsSomeSequentialRun(const Files& before, const Result& r, bool open) const {
    const Files now = ws_.Snap();
    int written = 0;
    while (written < count_ && now.at("site/" + order_[written] + ".html") == NewPage(order_[written], size_)) {
      ++written;
    }
    Expect(before, r, written, open);
  }

 private:
  RunKind kind_;
  int size_;
  int jobs_;
  int count_;
  bool no_sync_ = false;
  std::vector<std::string> order_;  // the pages in the order the run writes them
  Workspace ws_;
};

TEST(PageFaults, UnfaultedRunWritesEveryPage) {
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    SCOPED_TRACE(kind.name);
    PageRun run(kind);
    const Files before = run.Ws().Snap();
    run.Expect(before, run.Run(run.Ws().Env()), 3, false);
  }
}

TEST(PageFaults, SomethingStandsWhereThePageShouldBe) {
  struct Row {
    const char* name;
    void (*make)(const Workspace&);
  };
  const std::vector<Row> rows = {
      {"folder", [](const Workspace& ws) {
         fs::remove(ws.At("site/b.html"));
         ws.Put("site/b.html/inside", "kept");
       }},
  };
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind.name) + " " + row.name);
      PageRun run(kind);
      row.make(run.Ws());
      const Files before = run.Ws().Snap();
      run.Expect(before, run.Run(run.Ws().Env()), 1, true);
    }
  }
}

// A page that is a symbolic link is replaced by the page, as a new page is
// written: wherever the link points (a page elsewhere, nothing, a path
// through a file or a missing folder) nothing is opened or created.
TEST(PageFaults, LinkedPageIsReplacedNotWrittenThrough) {
  const struct {
    const char* name;
    const char* to;
    bool target_exists;
  } rows[] = {
      {"to_an_existing_page", "out/b.html", true},
      {"dangling", "out/b.html", false},
      {"through_a_regular_file", "t.twz/b.html", false},
      {"to_a_missing_folder", "nowhere/b.html", false},
  };
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(kind.name) + " " + row.name);
      PageRun run(kind);
      fs::remove(run.Ws().At("site/b.html"));
      fs::create_directories(run.Ws().At("site/out"));
      if (row.target_exists) run.Ws().Put("site/out/b.html", OldPage("b"));
      fs::create_symlink(row.to, run.Ws().At("site/b.html"));
      Files expected = run.After(run.Ws().Snap(), 3);
      const Result r = run.Run(run.Ws().Env());
      EXPECT_EQ("", r.err);
      EXPECT_EQ(0, r.status);
      EXPECT_EQ(expected, run.Ws().Snap());
    }
  }
}

// Whether path is on a memory file system, where nothing is synced.
bool OnMemoryFs(const std::string& path) {
  struct statfs fs;
  return ::statfs(path.c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}

// One create, write, close and exchange for each page of a scratch build with
// one job (existing pages are swapped with the new ones; no spare is written
// over): the fault loops over every one of them.
TEST(PageFaults, EachFileOperationFailsInTurn) {
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    {
      PageRun run(kind);
      run.NoSync();
      const std::string counts = run.Ws().Scratch("counts");
      const Result r = run.Run(
          WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_COUNTS=" + counts, "KARTOWNIK_FAULT_NO_SPARES=1"}));
      EXPECT_EQ(0, r.status) << r.err;
      const std::map<std::string, long> expected = {
          {"create", 3}, {"write", 3},     {"close", 3},
          {"rename", 0}, {"exchange", 3}, {"datasync", 0}, {"bytes", 3 * 10}};
      EXPECT_EQ(expected, Counts(counts)) << kind.name;
    }
    for (const std::string op : {"create", "write", "close", "exchange"}) {
      for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(std::string(kind.name) + " " + op + " " + std::to_string(at));
        PageRun run(kind);
        run.NoSync();
        const Files before = run.Ws().Snap();
        const Result r = run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_OP=" + op, "KARTOWNIK_FAULT_AT=" + std::to_string(at),
                                                           "KARTOWNIK_FAULT_NO_SPARES=1"}));
        run.Expect(before, r, at, op == "create");
      }
    }
  }
}

// A scratch build swaps each new page with the old one too; a page that did
// not exist, or a file system without the exchange, takes a rename. Either way the pages come out as from a rename, nothing is left
// under a temporary name, and a failing exchange stops the run at its page.
TEST(PageFaults, ScratchBuildExchangesOrRenames) {
  struct Row {
    const char* name;
    bool refused;    // the file system has no exchange
    bool new_page;   // b.html does not exist before the run
    long exchanges;  // tried
    long renames;
  };
  const Row rows[] = {
      {"exchange", false, false, 3, 0},
      {"new_page_renamed", false, true, 2, 1},
      {"refused_then_renamed", true, false, 3, 3},
  };
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind.name) + " " + row.name);
      PageRun run(kind);
      run.NoSync();
      if (row.new_page) fs::remove(run.Ws().At("site/b.html"));
      const Files before = run.Ws().Snap();
      const std::string counts = run.Ws().Scratch("counts");
      std::vector<std::string> fault = {"KARTOWNIK_FAULT_COUNTS=" + counts};
      if (row.refused) fault.push_back("KARTOWNIK_FAULT_NO_EXCHANGE=1");
      run.Expect(before, run.Run(WithShim(run.Ws().Env(), fault)), 3, false);
      const std::map<std::string, long> c = Counts(counts);
      EXPECT_EQ(row.exchanges, c.at("exchange"));
      EXPECT_EQ(row.renames, c.at("rename"));
    }
    for (int at = 0; at < 3; ++at) {
      SCOPED_TRACE(std::string(kind.name) + " failing exchange " + std::to_string(at));
      PageRun run(kind);
      run.NoSync();
      const Files before = run.Ws().Snap();
      const Result r = run.Run(
          WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_OP=exchange", "KARTOWNIK_FAULT_AT=" + std::to_string(at)}));
      run.Expect(before, r, at, false);
    }
  }
}

// A scratch build writes the second and third pages over the old files of
// the pages before them (spares): a write, close or exchange failing there
// stops the run at its page as it does for a new file.
TEST(PageFaults, PagesWrittenOverSparesFailAsNewFilesDo) {
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    {
      PageRun run(kind);
      run.NoSync();
      const std::string counts = run.Ws().Scratch("counts");
      const Result r = run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_COUNTS=" + counts}));
      EXPECT_EQ(0, r.status) << r.err;
      const std::map<std::string, long> expected = {
          {"create", 1}, {"write", 3},     {"close", 3},
          {"rename", 0}, {"exchange", 3}, {"datasync", 0}, {"bytes", 3 * 10}};
      EXPECT_EQ(expected, Counts(counts)) << kind.name;
    }
    for (const std::string op : {"write", "close", "exchange"}) {
      for (int at = 1; at < 3; ++at) {
        SCOPED_TRACE(std::string(kind.name) + " " + op + " " + std::to_string(at));
        PageRun run(kind);
        run.NoSync();
        const Files before = run.Ws().Snap();
        const Result r = run.Run(
            WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_OP=" + op, "KARTOWNIK_FAULT_AT=" + std::to_string(at)}));
        run.Expect(before, r, at, false);
      }
    }
  }
}

// Pages closed meanwhile are synced by one sync of the file system; where
// that fails, each page is synced by itself before it is put in place.
TEST(PageFaults, FailingSyncOfTheFileSystemLeavesEachPageToItsOwnSync) {
  PageRun run(kOrdinary, 1, 4, 12);
  if (OnMemoryFs(run.Ws().Site())) GTEST_SKIP() << "nothing is synced on a memory file system";
  const std::string counts = run.Ws().Scratch("counts");
  const Files before = run.Ws().Snap();
  run.Expect(before,
             run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_COUNTS=" + counts, "KARTOWNIK_FAULT_NO_SYNCFS=1"})),
             12, false);
  EXPECT_EQ(12, Counts(counts).at("datasync"));
}

// The same with the pages prepared ahead of their commits: on three threads,
// or on one in a durable build: wherever the fault lands, the run ends as a
// sequential run could have.
TEST(PageFaults, EachFileOperationFailsWithPagesPreparedAhead) {
  struct Shape {
    int jobs;
    bool no_sync;
  };
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (const std::string op : {"create", "write", "close", "exchange"}) {
      for (const Shape shape : {Shape{3, false}, Shape{3, true}, Shape{1, false}}) {
        const bool no_sync = shape.no_sync;
        for (int at = 0; at < 3; ++at) {
          SCOPED_TRACE(std::string(kind.name) + " " + op + " " + std::to_string(at) + " jobs " +
                       std::to_string(shape.jobs) + (no_sync ? " no sync" : ""));
          PageRun run(kind, 1, shape.jobs);
          if (no_sync) run.NoSync();
          const Files before = run.Ws().Snap();
          const Result r = run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_OP=" + op, "KARTOWNIK_FAULT_AT=" + std::to_string(at),
                                                             "KARTOWNIK_FAULT_NO_SPARES=1"}));
          // Pages are swapped in the run's order, but on a memory file
          // system the threads swap them in ahead of it, and a swap that
          // failed there is tried again in its turn.
          if (op == "exchange" && !OnMemoryFs(run.Ws().Site())) {
            run.Expect(before, r, at, false);
          } else {
            run.ExpectAsSomeSequentialRun(before, r, op == "create");
          }
        }
      }
    }
  }
}

// Twelve pages on four threads, the fault at every create, write and close.
TEST(PageFaults, LongerRunWithPagesPreparedAhead) {
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (const std::string op : {"create", "write", "close"}) {
      for (int at = 0; at < 12; ++at) {
        SCOPED_TRACE(std::string(kind.name) + " " + op + " " + std::to_string(at));
        PageRun run(kind, 1, 4, 12);
        const Files before = run.Ws().Snap();
        const Result r = run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_OP=" + op, "KARTOWNIK_FAULT_AT=" + std::to_string(at),
                                                           "KARTOWNIK_FAULT_NO_SPARES=1"}));
        run.ExpectAsSomeSequentialRun(before, r, op == "create");
      }
    }
  }
}

// The disk fills after any number of bytes: the page whose bytes do not all
// fit stops the run, with the pages before it whole and the rest untouched.
// With pages prepared ahead on threads the bytes go to pages in no fixed
// order, but the run must still stop as a sequential run would.
TEST(PageFaults, DiskFillsAfterAnyByteCount) {
  const int page_bytes = 10 + 2;  // "aaa strona\r\n"
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (int limit = 0; limit <= 3 * page_bytes; ++limit) {
      SCOPED_TRACE(std::string(kind.name) + " limit " + std::to_string(limit));
      for (const int jobs : {1, 3}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        PageRun run(kind, 3, jobs);
        const Files before = run.Ws().Snap();
        const Result r = run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_BYTES=" + std::to_string(limit)}));
        if (jobs == 1 || limit >= 3 * page_bytes) {
          run.Expect(before, r, limit / page_bytes, false);
        } else {
          run.ExpectAsSomeSequentialRun(before, r, false);
        }
      }
    }
  }
}

TEST(PageFaults, ShortWritesStillGiveWholePages) {
  PageRun run(kOrdinary, 5000);
  const Files before = run.Ws().Snap();
  run.Expect(before, run.Run(WithShim(run.Ws().Env(), {"KARTOWNIK_FAULT_SHORT=7"})), 3, false);
}

// A real small disk. New pages take three blocks each and the old ones one:
// with four blocks free the first page fits (and its rename frees the old
// one's block), the second does not. Pages prepared ahead on threads fill the
// disk sooner, but the run must end as the sequential one does.
TEST(PageFaults, RealDiskFull) {
  struct Row {
    const char* name;
    int free_kib;
    int failing;
  };
  const std::vector<Row> rows = {{"full_from_the_start", 0, 0}, {"fills_during_the_run", 16, 1}};
  for (const RunKind& kind : {kOrdinary, kListOfLists}) {
    for (const Row& row : rows) {
      for (const int jobs : {1, 3}) {
        SCOPED_TRACE(std::string(kind.name) + " " + row.name + " jobs " + std::to_string(jobs));
        PageRun run(kind, 3 * 4096 - 1000, jobs);
        const Files before = run.Ws().Snap();
        Result r;
        if (!run.Ws().RunOnFullDisk(run.Argv(), row.free_kib, r)) GTEST_SKIP() << "mounting a tmpfs is not permitted";
        run.Expect(before, r, row.failing, false);
      }
    }
  }
}

TEST(PageFaults, PermissionDenied) {
  struct Row {
    const char* name;
    const char* chmod_path;  // made read-only
    int failing;             // index in the ordinary run's order
  };
  const std::vector<Row> rows = {{"read_only_folder", "site", 0}, {"read_only_page", "site/b.html", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PageRun run(kOrdinary);
    ::chmod(run.Ws().At(row.chmod_path).c_str(), 0555);
    const Files before = run.Ws().Snap();
    Result r;
    const bool ran = run.Ws().RunWithoutOverride(run.Argv(), r);
    ::chmod(run.Ws().At("site").c_str(), 0755);
    if (!ran) GTEST_SKIP() << "cannot drop the capabilities that override permissions";
    run.Expect(before, r, row.failing, true);
  }
}

// ---------------------------------------------------------------------------
// List files and the settings file: each is replaced whole or not at all.

struct StoredFile {
  const char* name;
  std::string target;             // relative to the workspace
  std::string old_bytes;
  std::string written;            // a piece of what a good run writes
  std::vector<std::string> argv;  // run in site/
  std::string message;            // standard error when it cannot be written
};

const std::vector<StoredFile>& StoredFiles() {
  static const std::vector<StoredFile> files = {
      {"list_file", "site/list.tls", "stara lista\r\n", "y.tda\r\nx.tda\r\n",
       {SaveListDriverPath(), "list.tls", "x.tda", "y.tda"},
       "Uwaga!: Nie mogę zapisać pliku listy list.tls\n"},
      {"settings_file", "etc/kartownik.conf", "SIZE=5\r\nLISTA=CZYSC\r\n", "\r\nSIZE=5\r\n",
       {CliPath(), "settings", "set", "LISTA=ZACHOWAJ"},
       "Uwaga!: Nie mogę zapisać pliku ustawień ../etc/kartownik.conf\n"},
  };
  return files;
}

void PutOld(const Workspace& ws, const StoredFile& f) { ws.Put(f.target, f.old_bytes); }

void ExpectUnchanged(const Workspace& ws, const StoredFile& f, const Files& before, const Result& r) {
  EXPECT_EQ(f.message, r.err);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(before, ws.Snap());
}

TEST(StoredFileFaults, GoodRunReplacesTheFile) {
  for (const StoredFile& f : StoredFiles()) {
    SCOPED_TRACE(f.name);
    Workspace ws;
    PutOld(ws, f);
    const std::string counts = ws.Scratch("counts");
    const Result r = ws.Run(f.argv, WithShim(ws.Env(), {"KARTOWNIK_FAULT_COUNTS=" + counts}));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, ReadBytes(ws.At(f.target)).find(f.written));
    EXPECT_EQ(3u, ws.Snap().size()) << "a temporary file is left";  // site/, etc/ and the file
    const std::map<std::string, long> c = Counts(counts);
    EXPECT_EQ(1, c.at("create"));
    EXPECT_EQ(1, c.at("rename"));
  }
}

TEST(StoredFileFaults, SomethingStandsWhereTheFileShouldBe) {
  for (const StoredFile& f : StoredFiles()) {
    {
      SCOPED_TRACE(std::string(f.name) + " folder");
      Workspace ws;
      ws.Put(f.target + "/inside", "kept");
      const Files before = ws.Snap();
      ExpectUnchanged(ws, f, before, ws.Run(f.argv, ws.Env()));
    }
    {
      SCOPED_TRACE(std::string(f.name) + " path through a regular file");
      Workspace ws;
      ws.Put("site/plain", "a regular file");
      std::vector<std::string> argv = f.argv;
      std::vector<std::string> env = ws.Env();
      std::string message = f.message;
      if (f.name == std::string("list_file")) {
        argv[1] = "plain/list.tls";
        message = "Uwaga!: Nie mogę zapisać pliku listy plain/list.tls\n";
      } else {
        env.push_back("KARTOWNIK_ETC=plain/etc");
        message = "Uwaga!: Nie mogę zapisać pliku ustawień plain/etc/kartownik.conf\n";
      }
      const Files before = ws.Snap();
      const Result r = ws.Run(argv, env);
      EXPECT_EQ(message, r.err);
      EXPECT_EQ(2, r.status);
      EXPECT_EQ(before, ws.Snap());
    }
  }
}

TEST(StoredFileFaults, EachFileOperationFails) {
  for (const StoredFile& f : StoredFiles()) {
    for (const std::string op : {"create", "write", "close", "rename"}) {
      SCOPED_TRACE(std::string(f.name) + " " + op);
      Workspace ws;
      PutOld(ws, f);
      const Files before = ws.Snap();
      ExpectUnchanged(ws, f, before, ws.Run(f.argv, WithShim(ws.Env(), {"KARTOWNIK_FAULT_OP=" + op})));
    }
  }
}

TEST(StoredFileFaults, DiskFillsAfterAnyByteCount) {
  for (const StoredFile& f : StoredFiles()) {
    Workspace probe;
    PutOld(probe, f);
    const std::string counts = probe.Scratch("counts");
    probe.Run(f.argv, WithShim(probe.Env(), {"KARTOWNIK_FAULT_COUNTS=" + counts}));
    const long total = Counts(counts).at("bytes");
    ASSERT_GT(total, 0);
    // Every byte count for the short list file; for the settings file
    // (about 1.6 KB) a spread of them, the edges included.
    for (long limit = 0; limit < total; limit += total < 64 ? 1 : total / 23 + 1) {
      for (const long at : {limit, total - 1 - limit}) {
        if (at < 0) continue;
        SCOPED_TRACE(std::string(f.name) + " limit " + std::to_string(at));
        Workspace ws;
        PutOld(ws, f);
        const Files before = ws.Snap();
        ExpectUnchanged(ws, f, before,
                        ws.Run(f.argv, WithShim(ws.Env(), {"KARTOWNIK_FAULT_BYTES=" + std::to_string(at)})));
      }
    }
  }
}

TEST(StoredFileFaults, RealDiskFull) {
  for (const StoredFile& f : StoredFiles()) {
    SCOPED_TRACE(f.name);
    Workspace ws;
    PutOld(ws, f);
    const Files before = ws.Snap();
    Result r;
    if (!ws.RunOnFullDisk(f.argv, 0, r)) GTEST_SKIP() << "mounting a tmpfs is not permitted";
    ExpectUnchanged(ws, f, before, r);
  }
}

TEST(StoredFileFaults, PermissionDenied) {
  for (const StoredFile& f : StoredFiles()) {
    for (const bool whole_folder : {true, false}) {
      SCOPED_TRACE(std::string(f.name) + (whole_folder ? " read-only folder" : " read-only file"));
      Workspace ws;
      PutOld(ws, f);
      const std::string target = ws.At(f.target);
      const std::string folder = fs::path(target).parent_path().string();
      ::chmod((whole_folder ? folder : target).c_str(), whole_folder ? 0555 : 0444);
      const Files before = ws.Snap();
      Result r;
      const bool ran = ws.RunWithoutOverride(f.argv, r);
      ::chmod(folder.c_str(), 0755);
      if (!ran) GTEST_SKIP() << "cannot drop the capabilities that override permissions";
      ExpectUnchanged(ws, f, before, r);
    }
  }
}

}  // namespace
}  // namespace kartownik::fault

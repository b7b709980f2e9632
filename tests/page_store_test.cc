#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "files/page_store.h"
#include "platform/file_io.h"

namespace kartownik {
namespace {

// Two pages replaced one after the other, as a run replaces them: what each
// step returned ('o' the open failed, 'w' the write, 'c' the commit, 'k'
// committed), and what the store reported.
struct TwoPages {
  std::string steps;
  StoreReport report;
};

TwoPages ReplaceTwo(PageStore& store) {
  TwoPages out;
  for (const char* name : {"site/a.html", "site/b.html"}) {
    PageFile file;
    if (!store.Open(name, file)) {
      out.steps += 'o';
      continue;
    }
    if (!file.WriteText(std::string("new ") + name[5])) {
      out.steps += 'w';
      continue;  // discarded as the file goes
    }
    out.steps += file.Commit() ? 'k' : 'c';
  }
  out.report = store.Finish();
  return out;
}

// One row per failing call of the file system: the pages on disk after the
// run (the failing page old, whole; the other new), nothing left beside
// them, no descriptor open, and what the run reports.
TEST(PageStoreTest, EachFailingCallLeavesThePageOldAndNothingBehind) {
  struct Row {
    const char* name;
    const char* op;    // the failing call ("" none)
    int nth;           // which of them, from 0
    bool sync;
    const char* steps;  // see TwoPages
    const char* unsynced_folder;
  };
  const Row rows[] = {
      {"nothing_fails", "", 0, true, "kk", ""},
      {"looking_at_the_page", "look", 0, true, "ok", ""},
      {"creating_the_new_file", "create", 0, true, "ok", ""},
      // Not identified, the new file is still committed (it is only never
      // put in place ahead).
      {"identifying_the_new_file", "look_fd", 0, true, "kk", ""},
      {"writing", "write", 0, true, "wk", ""},
      {"syncing_the_new_file", "sync", 0, true, "ck", ""},
      {"closing_the_new_file", "close", 0, true, "ck", ""},
      {"exchanging", "exchange", 0, true, "ck", ""},
      {"syncing_the_folder", "syncdir", 0, true, "kk", "site/"},
      // Not synced, the second page is written over the first one's old file.
      {"cutting_a_spare", "cut", 0, false, "kc", ""},
      {"spare_open_elsewhere", "lease", 0, false, "kk", ""},
      {"opening_a_spare", "open", 0, false, "kk", ""},
      {"writing_over_a_spare", "write", 1, false, "kw", ""},
      // Not held, the folder's files are named by their whole paths.
      {"holding_the_folder", "hold_folder", 0, true, "kk", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFileSystem fs;
    fs.AddFolder("site/");
    fs.Put("site/a.html", "old page a");
    fs.Put("site/b.html", "old page b");
    if (row.op[0] != '\0') fs.FailAt(row.op, row.nth);
    PageStore store(row.sync, fs);
    const TwoPages run = ReplaceTwo(store);
    EXPECT_EQ(run.steps, row.steps);
    EXPECT_EQ(fs.Content("site/a.html"), run.steps[0] == 'k' ? "new a" : "old page a");
    EXPECT_EQ(fs.Content("site/b.html"), run.steps[1] == 'k' ? "new b" : "old page b");
    EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
    EXPECT_EQ(fs.HeldFolders(), 0u);
    EXPECT_EQ(fs.wrong_folder, 0);
    EXPECT_EQ(run.report.unsynced_folder, row.unsynced_folder);
    EXPECT_EQ(run.report.metadata_lost, "");
    if (row.op[0] != '\0') {
      EXPECT_GT(fs.Count(row.op), row.nth) << "the failing call was not made";
    }
  }
}

// The store holds the folders it writes into, a few at a time: a page under
// way keeps its folder held while more folders come and go, every call in a
// held folder names a file of that folder, no more than 32 are held at once,
// and nothing stays held at the end.
TEST(PageStoreTest, PageUnderWayKeepsItsFolderWhileOthersComeAndGo) {
  if (OpenFilesAllowed() < 1024) GTEST_SKIP() << "folders are held only with 1024 open files allowed";
  for (const bool exchanges : {true, false}) {
    SCOPED_TRACE(exchanges ? "exchanged" : "renamed");
    FakeFileSystem fs;
    fs.exchanges = exchanges;
    std::vector<std::string> pages;
    for (int i = 0; i < 40; ++i) {
      const std::string dir = "site/" + std::to_string(i) + "/";
      fs.AddFolder(dir);
      pages.push_back(dir + "p.html");
      fs.Put(pages.back(), "old");
    }
    PageStore store(false, fs);
    PageFile first;
    ASSERT_TRUE(store.Open(pages[0], first));
    ASSERT_TRUE(first.WriteText("new 0"));
    for (std::size_t i = 1; i < pages.size(); ++i) {
      PageFile file;
      ASSERT_TRUE(store.Open(pages[i], file));
      ASSERT_TRUE(file.WriteText("new " + std::to_string(i)));
      ASSERT_TRUE(file.Commit());
    }
    EXPECT_GT(fs.Count("release_folder"), 0) << "no folder was let go while the run went on";
    ASSERT_TRUE(first.Commit());
    store.Finish();
    for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(fs.Content(pages[i]), "new " + std::to_string(i));
    EXPECT_EQ(fs.wrong_folder, 0);
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
    EXPECT_EQ(fs.HeldFolders(), 0u);
    EXPECT_EQ(fs.Count("hold_folder"), 40);
    EXPECT_LE(fs.most_held_folders, 32u);
  }
}

// A new file whose close fails after its exchange is taken back only while
// it is still the page: a page that another build put there meanwhile stays.
TEST(PageStoreTest, FailedCloseAfterAnExchangeTakesBackOnlyItsOwnPage) {
  for (const bool other_build : {false, true}) {
    SCOPED_TRACE(other_build ? "another build replaced the page" : "the page is still ours");
    FakeFileSystem fs;
    fs.AddFolder("site/");
    fs.Put("site/a.html", "old page a");
    fs.Put("site/b.html", "old page b");
    fs.FailAt("close", 0);
    fs.before_call = [&](const std::string& op, int nth) {
      if (other_build && op == "close" && nth == 0) fs.Put("site/a.html", "other build's a");
    };
    PageStore store(true, fs);
    const TwoPages run = ReplaceTwo(store);
    EXPECT_EQ(run.steps, "ck");
    EXPECT_EQ(fs.Content("site/a.html"), other_build ? "other build's a" : "old page a");
    EXPECT_EQ(fs.Content("site/b.html"), "new b");
    EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
  }
}

// On a memory file system a page is put in place ahead of its commit: it
// then holds no descriptor; its commit finishes it, a discard puts the old
// page back, and a new file whose close fails there puts it back at once,
// its commit failing.
TEST(PageStoreTest, PagePutInPlaceAheadHoldsNoDescriptor) {
  const struct {
    const char* name;
    bool commit;        // else discarded
    bool close_fails;   // the new file's close, as it is put in place
    const char* page;   // afterwards
  } rows[] = {{"committed", true, false, "new a"},
              {"discarded", false, false, "old page a"},
              {"close_fails", true, true, "old page a"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeFileSystem fs;
    fs.traits.memory = true;
    fs.AddFolder("site/");
    fs.Put("site/a.html", "old page a");
    if (row.close_fails) fs.FailAt("close", 0);
    PageStore store(false, fs);
    PageFile file;
    ASSERT_TRUE(store.Open("site/a.html", file));
    ASSERT_TRUE(file.WriteText("new a"));
    ASSERT_TRUE(file.Close());
    EXPECT_TRUE(file.PutInPlaceAhead());
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
    EXPECT_EQ(fs.Content("site/a.html"), row.close_fails ? "old page a" : "new a");
    if (row.commit) {
      EXPECT_EQ(file.Commit(), !row.close_fails);
    } else {
      file.Discard();
    }
    store.Finish();
    EXPECT_EQ(fs.Content("site/a.html"), row.page);
    EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{"a.html"}));
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
  }
}

// A page found missing earlier in the run is not looked for again: one that
// is there by now (another build's) is replaced as a missing page is, with
// a new file's mode and without becoming a spare.
TEST(PageStoreTest, PageFoundMissingIsNotLookedForAgain) {
  FakeFileSystem fs;
  fs.AddFolder("site/");
  fs.Put("site/a.html", "another build's page");
  fs.Find("site/a.html")->mode = 0600;
  PageStore store(false, fs);
  PageFile file;
  ASSERT_TRUE(store.OpenMissing("site/a.html", file));
  EXPECT_EQ(fs.Count("look"), 0);
  ASSERT_TRUE(file.WriteText("new a"));
  ASSERT_TRUE(file.Commit());
  store.Finish();
  EXPECT_EQ(fs.Content("site/a.html"), "new a");
  EXPECT_EQ(fs.Find("site/a.html")->mode, 0644u);
  EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{"a.html"}));
  EXPECT_EQ(fs.OpenDescriptors(), 0u);
}

// Where exchanges are refused every page takes a rename, its new file kept
// open by a second descriptor until then: a failing rename leaves that page
// old, a second descriptor that cannot be had only leaves the file unkept.
TEST(PageStoreTest, FailingRenameLeavesThePageOld) {
  struct Row {
    const char* op;
    int nth;
    const char* steps;
  };
  for (const Row& row : {Row{"", 0, "kk"}, Row{"rename", 0, "ck"}, Row{"rename", 1, "kc"}, Row{"dup", 0, "kk"}}) {
    SCOPED_TRACE(std::string(row.op) + " " + std::to_string(row.nth));
    FakeFileSystem fs;
    fs.exchanges = false;
    fs.AddFolder("site/");
    fs.Put("site/a.html", "old page a");
    fs.Put("site/b.html", "old page b");
    if (row.op[0] != '\0') fs.FailAt(row.op, row.nth);
    PageStore store(true, fs);
    const TwoPages run = ReplaceTwo(store);
    EXPECT_EQ(run.steps, row.steps);
    EXPECT_EQ(fs.Content("site/a.html"), run.steps[0] == 'k' ? "new a" : "old page a");
    EXPECT_EQ(fs.Content("site/b.html"), run.steps[1] == 'k' ? "new b" : "old page b");
    EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
    EXPECT_EQ(fs.Count("exchange"), 2);
    EXPECT_EQ(fs.Count("dup"), 2);
  }
}

// A page of another user that the process may not give away gets what a new
// file gets, and the run names it; a page with extended attributes keeps
// them and is never made a spare, so the next page does not take them on.
TEST(PageStoreTest, PagesKeepTheirOwnMetadataOrTheRunSaysSo) {
  FakeFileSystem fs;
  fs.AddFolder("site/");
  fs.Put("site/a.html", "old page a");
  fs.Put("site/b.html", "old page b");
  fs.Find("site/a.html")->owner = 2000;
  fs.Find("site/a.html")->mode = 06755;
  PageStore store(false, fs);
  const TwoPages run = ReplaceTwo(store);
  EXPECT_EQ(run.steps, "kk");
  EXPECT_EQ(run.report.metadata_lost, "site/a.html");
  EXPECT_EQ(fs.Find("site/a.html")->owner, FakeFileSystem::kUser);
  EXPECT_EQ(fs.Find("site/a.html")->mode, 0755u) << "set-user-ID and set-group-ID go with the owner";
  EXPECT_EQ(fs.Count("open"), 0) << "another user's old page became a spare";

  FakeFileSystem labelled;
  labelled.AddFolder("site/");
  labelled.Put("site/a.html", "old page a");
  labelled.Put("site/b.html", "old page b");
  labelled.Find("site/a.html")->attributes = true;
  PageStore again(false, labelled);
  EXPECT_EQ(ReplaceTwo(again).steps, "kk");
  EXPECT_TRUE(labelled.Find("site/a.html")->attributes);
  EXPECT_FALSE(labelled.Find("site/b.html")->attributes);
  EXPECT_EQ(labelled.Count("open"), 0) << "a page with attributes became a spare";
}

// Where a page can only be renamed over (Windows: no exchange, no spares),
// its new file is given the page's own before the rename; a page whose own
// cannot be given is still rebuilt, with what a new file gets, and the run
// names it.
TEST(PageStoreTest, RenamedPagesGetTheirOwnBeforeTheRename) {
  struct Row {
    int failing_copy;  // -1 none
    const char* metadata_lost;
    bool a_kept, b_kept;
  };
  for (const Row& row : {Row{-1, "", true, true}, Row{0, "site/a.html", false, true},
                         Row{1, "site/b.html", true, false}}) {
    SCOPED_TRACE(row.failing_copy);
    FakeFileSystem fs;
    fs.traits = FolderTraits();
    fs.exchanges = false;
    fs.AddFolder("site/");
    fs.Put("site/a.html", "old page a");
    fs.Put("site/b.html", "old page b");
    fs.Find("site/a.html")->attributes = true;
    fs.Find("site/b.html")->attributes = true;
    if (row.failing_copy >= 0) fs.FailAt("copy_metadata", row.failing_copy);
    PageStore store(true, fs);
    const TwoPages run = ReplaceTwo(store);
    EXPECT_EQ(run.steps, "kk");
    EXPECT_EQ(run.report.metadata_lost, row.metadata_lost);
    EXPECT_EQ(fs.Content("site/a.html"), "new a");
    EXPECT_EQ(fs.Content("site/b.html"), "new b");
    EXPECT_EQ(fs.Find("site/a.html")->attributes, row.a_kept);
    EXPECT_EQ(fs.Find("site/b.html")->attributes, row.b_kept);
    EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{"a.html", "b.html"}));
    EXPECT_EQ(fs.OpenDescriptors(), 0u);
    // Each page's copy comes before its rename.
    std::string order;
    for (const std::string& call : fs.calls) {
      if (call == "copy_metadata") order += 'c';
      if (call == "rename") order += 'r';
    }
    EXPECT_EQ(order, "crcr");
  }
}

// The first page of a folder removes what a dead process of ours left
// there, and nothing else: not a live process's file, not another user's,
// not one still open, not a name of another pattern.
TEST(PageStoreTest, FirstPageOfAFolderRemovesOnlyStaleFilesOfOurs) {
  FakeFileSystem fs;
  fs.AddFolder("site/");
  fs.running = {98};
  fs.Put("site/.a.html.99-1.tmp", "dead");
  fs.Put("site/.a.html.98-1.tmp", "live");
  fs.Put("site/.a.html.97-1.tmp", "another user's");
  fs.Find("site/.a.html.97-1.tmp")->owner = 2000;
  fs.Put("site/.a.html.96-1.tmp", "open");
  const int open = fs.Hold("site/.a.html.96-1.tmp");
  fs.Put("site/.a.html.tmp", "not ours");
  {
    PageStore store(true, fs);
    PageFile file;
    ASSERT_TRUE(store.Open("site/a.html", file));
    file.Discard();
    PageFile second;
    ASSERT_TRUE(store.Open("site/b.html", second));  // the folder is read once
    store.Finish();
  }
  EXPECT_EQ(fs.Names("site/"), (std::vector<std::string>{".a.html.96-1.tmp", ".a.html.97-1.tmp",
                                                        ".a.html.98-1.tmp", ".a.html.tmp"}));
  EXPECT_EQ(fs.Count("list"), 1);
  fs.Close(open);
}

}  // namespace
}  // namespace kartownik

/*
 * Checks the conversion run from the entry list to the finished pages, then output names and the
 * store of page jobs on their own. The list tests share a fixture that writes small input files;
 * each sets its options and paths first, calls ConvertList(), and compares pages, messages,
 * progress and remaining entries with what the window recorded. The other tests need no files:
 * they compare MakeOutputName() with fixed names and read PageJobs back in several orders.
 */
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace kartownik {
namespace {

// SetUp() leaves a template, three data files and a macro file with the sections ISO2 and NBSP,
// each holding one search and replacement pair. Field 1 of a.tda is "a w \xb9", so merging gives
// "<p>a w \xb9</p>"; ISO2 then turns \xb9 into \xb1, and NBSP turns " w " into " w&nbsp;". The
// template's "Opis:" line does not reach the page.
class ConvertListTest : public RunFixture {
 protected:
  void SetUp() override {
    WriteCrLf("etc/default.makro",
              "ISO2\n\"\xb9\" \"\xb1\"\n\"\"\nNBSP\n\" w \" \" w&nbsp;\"\n\"\"\n");
    core.m_strTemplatePath = WriteCrLf("page.twz", "Opis: strona\n<p><<<1>>></p>\n");
    for (const char* name : {"a", "b", "c"}) {
      WriteCrLf(std::string(name) + ".tda", std::string("<<<1>>>") + name + " w \xb9");
      window.entries.Add(dir.File(std::string(name) + ".tda"));
    }
  }
};

TEST_F(ConvertListTest, ConvertsFromTheLastEntryAndClearsTheList) {
  window.checks[IDC_OPT_ISO2] = true;
  window.checks[IDC_OPT_NBSP] = true;
  core.ConvertList();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(Page("a.html"), "<p>a w&nbsp;\xb1</p>\n");
  // Read raw, unlike a.html above, to show that pages are written with CR LF, which Page() gives
  // back as a bare LF.
  EXPECT_EQ(ScopedTempDir::Read(dir.File("c.html")), "<p>c w&nbsp;\xb1</p>\r\n");
  EXPECT_EQ(window.removed, (std::vector<std::string>{dir.File("c.tda"), dir.File("b.tda"),
                                                      dir.File("a.tda")}));
  EXPECT_EQ(window.EntryCount(), 0);
  EXPECT_EQ(window.titles, (std::vector<std::string>{"...Trwa konwersja...", "Kartownik stron WWW"}));
  std::vector<std::string> progress;
  for (const auto& line : window.log) {
    // Searching from position 0 backwards can match only at the start, so this keeps the lines
    // that begin with either word.
    if (line.rfind("range", 0) == 0 || line.rfind("pos", 0) == 0) progress.push_back(line);
  }
  // 1027 is the bar of the whole list, 1028 the bar of its files. The order counts too: the list
  // bar fills just before the file bar's last step.
  EXPECT_EQ(progress, (std::vector<std::string>{"range 1027 1", "range 1028 3", "pos 1028 0",
                                                "pos 1028 1", "pos 1028 2", "pos 1027 1",
                                                "pos 1028 3"}));
  EXPECT_EQ(core.m_macros.size(), 2u);
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.html", "a.tda", "b.html", "b.tda", "c.html",
                                               "c.tda", "etc/default.makro", "page.twz"}));
}

TEST_F(ConvertListTest, WithoutOptionsPagesAreWrittenAsMerged) {
  core.m_bClearAfter = 0;
  core.ConvertList();
  // No option is ticked, so no section is loaded and \xb9 stays as the data file has it.
  EXPECT_TRUE(core.m_macros.empty());
  EXPECT_EQ(Page("b.html"), "<p>b w \xb9</p>\n");
  EXPECT_EQ(window.EntryCount(), 3) << "entries stay when clearing is off";
}

TEST_F(ConvertListTest, MissingDataFileIsSkipped) {
  window.entries.Add(dir.File("b2.tda"));  // sorts between b and c
  for (int clear : {1, 0}) {
    window.messages.clear();
    core.m_bClearAfter = clear;
    // The round with clearing on empties the list, the missing file's entry included, so the next
    // round needs its four entries back.
    if (window.EntryCount() == 0) {
      for (const char* name : {"a", "b", "b2", "c"}) window.entries.Add(dir.File(std::string(name) + ".tda"));
    }
    core.ConvertList();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Uwaga! Nie mogę otworzyć pliku danych " +
                                                    dir.File("b2.tda") + "\nOmijam plik"}))
        << "clear " << clear;
    EXPECT_FALSE(ScopedTempDir::Exists(dir.File("b2.html")));
    EXPECT_EQ(window.EntryCount(), clear ? 0 : 4);
    EXPECT_EQ(Page("a.html"), "<p>a w \xb9</p>\n");
  }
}

TEST_F(ConvertListTest, PageThatCannotBeOpenedStopsTheRun) {
  dir.Write("a.html", "old page");
  // A folder of the page's name makes opening b.html fail. The run goes c, b, a: c is written and
  // its entry removed, b stops the run, and a is not reached, so its old page stays.
  std::filesystem::create_directory(dir.File("b.html"));
  core.ConvertList();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Uwaga! Nie mogę otworzyć pliku HTML " +
                                                  dir.File("b.html") + "\nPrzerywam działanie"}));
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("a.tda"), dir.File("b.tda")}));
  EXPECT_EQ(ScopedTempDir::Read(dir.File("a.html")), "old page");
  EXPECT_TRUE(ScopedTempDir::Exists(dir.File("c.html")));
  EXPECT_EQ(window.title, "Kartownik stron WWW");
  EXPECT_EQ(window.pos[IDC_LIST_PROGRESS], 0) << "the outer bar is only set at the end";
  EXPECT_EQ(window.pos[IDC_FILE_PROGRESS], 1);
  EXPECT_TRUE(core.LastRun().stopped);
  // b.html is not in the list because it is a folder here, and Files() names only files.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.html", "a.tda", "b.tda", "c.html", "c.tda",
                                               "etc/default.makro", "page.twz"}))
      << "no temporary file is left";
}

TEST_F(ConvertListTest, TemplateThatCannotBeOpenedEndsTheRunAtOnce) {
  window.checks[IDC_OPT_ISO2] = true;
  core.m_strTemplatePath = dir.File("missing.twz");
  core.ConvertList();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Uwaga! Nie mogę otworzyć pliku wzorca " +
                                                  dir.File("missing.twz") + "\nPrzerywam działanie"}));
  // The template is opened before the title or the bars are touched, but after the macro sections
  // are loaded.
  EXPECT_TRUE(window.titles.empty());
  EXPECT_TRUE(window.range.empty());
  EXPECT_EQ(window.EntryCount(), 3);
  EXPECT_EQ(core.m_macros.size(), 1u) << "the sections stay loaded";
}

TEST_F(ConvertListTest, MissingMacroFileWarnsForEachTickedOption) {
  std::filesystem::remove(dir.File("etc/default.makro"));
  window.checks[IDC_OPT_ISO2] = true;
  window.checks[IDC_OPT_EMAIL] = true;
  core.ConvertList();
  // One warning for each ticked option, and the run still goes on, writing the pages with their
  // text unconverted.
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.log.front().rfind("message Uwaga! Nie powiodło się", 0), 0u);
  EXPECT_EQ(Page("a.html"), "<p>a w \xb9</p>\n");
}

TEST_F(ConvertListTest, EmptyListStillOpensTheTemplate) {
  window.entries.Clear();
  core.ConvertList();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.titles.size(), 2u);
  // With no entries the list bar still has its one step and takes it, while the file bar has none.
  EXPECT_EQ(window.range[IDC_LIST_PROGRESS], 1);
  EXPECT_EQ(window.pos[IDC_LIST_PROGRESS], 1);
  EXPECT_EQ(window.range[IDC_FILE_PROGRESS], 0);
  EXPECT_EQ(window.pos[IDC_FILE_PROGRESS], 0);
}

TEST_F(ConvertListTest, PageIsWrittenWholeWithNulBytesAndReplacesTheOldOne) {
  dir.Write("a.html", "an old page that is longer than the new one");
  // The length is given because the literal would otherwise end at the NUL: 7 bytes of "<<<1>>>"
  // and 4 of x, NUL, y and LF make 11. The field keeps its line end, so "</p>" starts a new line
  // of the page.
  WriteCrLf("a.tda", std::string("<<<1>>>x\0y\n", 11));
  core.ConvertList();
  EXPECT_EQ(ScopedTempDir::Read(dir.File("a.html")), std::string("<p>x\0y\r\n</p>\r\n", 14));
}

TEST_F(ConvertListTest, PageSizeDoesNotLimitThePage) {
  for (int size : {0, -5, 1, std::numeric_limits<int>::max()}) {
    core.m_nMaxPageSize = size;
    // Keeps the entries for the next size; a cleared list would leave the later rounds nothing to
    // convert.
    core.m_bClearAfter = 0;
    core.ConvertList();
    EXPECT_EQ(Page("c.html"), "<p>c w \xb9</p>\n") << "size " << size;
  }
}

// The cut does not look for a dot: "notes.data" loses "ata" and becomes "notes.dhtml", and "ab",
// shorter than three, loses everything. One \xff makes the whole entry invalid as UTF-8, so the
// last case loses the three bytes \xff, \xc4 and \x85, though the last two alone would be one
// character.
TEST(MakeOutputNameTest, DropsThreeCharactersAndAddsHtml) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\strony\\a.tda", "C:\\strony\\a.html"},
      {"x.TDA", "x.html"},
      {"notes.data", "notes.dhtml"},
      {"ab", "html"},
      {"abc", "html"},
      {"", "html"},
      // UTF-8 entries lose three characters, whatever their lengths in bytes;
      // Windows-1250 ones three bytes.
      {"plik\xc4\x85\xc4\x87\xc4\x99", "plikhtml"},
      {"strona.\xc5\xbc\xc3\xb3\xc5\x82", "strona.html"},
      {"\xc5\xbc\xc3\xb3\xc5\x82w.tda", "\xc5\xbc\xc3\xb3\xc5\x82w.html"},
      {"\xe2\x82\xac\xf0\x9f\x98\x80\xc4\x85", "html"},
      {"a\xe2\x82\xac\xf0\x9f\x98\x80\xc4\x85", "ahtml"},
      {"plik\xb9\xe6\xea", "plikhtml"},
      {"plik.\xb9\xe6", "plikhtml"},
      {"\xc4\x85.tda\xff\xc4\x85", "\xc4\x85.tdahtml"},
  };
  for (const auto& [entry, name] : cases) EXPECT_EQ(MakeOutputName(entry), name) << entry;
}

// The run's pages keep each path as what it does not share with the one
// before; every path must come back whole, in any order of reading.
TEST(PageJobsTest, GivesBackEveryPathAndItsPage) {
  std::vector<std::string> paths;
  // Four folders of ten files, so most neighbours share a long beginning and the folder changes at
  // times.
  for (int i = 0; i < 40; ++i)
    paths.push_back("/strony/" + std::to_string(i / 10) + "/p" + std::to_string(i) + ".tda");
  paths.insert(paths.begin() + 5, paths[4]);  // the same path again
  paths.insert(paths.begin() + 9, "/strony/0/p");  // a beginning of the one before
  paths.insert(paths.begin() + 15, "");             // nothing at all
  // Lengths above 127, and bytes above 127.
  paths.insert(paths.begin() + 16, "/strony/\xb9\xea/" + std::string(300, 'x') + ".tda");
  // Shares 211 bytes with the path before it: 11 up to the slash after the folder, and 200 of x.
  paths.insert(paths.begin() + 17, "/strony/\xb9\xea/" + std::string(200, 'x') + "y.tda");
  paths.push_back("a.tda");  // nothing shared
  PageJobs jobs;
  jobs.Reserve(paths.size());
  for (const std::string& path : paths) jobs.Add(path);
  ASSERT_EQ(jobs.size(), paths.size());
  PageJob job;
  // One job serves all these reads, so a jump, even the single step back from 17 to 16, must not
  // leave parts of the path it held before.
  for (std::size_t k : {std::size_t{44}, std::size_t{0}, std::size_t{17}, std::size_t{16},
                        std::size_t{31}, std::size_t{15}, std::size_t{9}}) {
    jobs.Get(k, job);
    EXPECT_EQ(job.data_path, paths[k]) << k;
  }
  // Compares before it decrements, so the body sees k from the last index down to 0; a test for k
  // >= 0 would never fail on an unsigned value.
  for (std::size_t k = paths.size(); k-- > 0;) {
    jobs.Get(k, job);
    EXPECT_EQ(job.data_path, paths[k]) << k;
    EXPECT_EQ(job.output_name, MakeOutputName(paths[k])) << k;
  }
  // In order each job goes on from the one before; a job last read from
  // other jobs starts again.
  PageJobs others;
  others.Add("/inne/a.tda");
  others.Add("/inne/b.tda");
  for (std::size_t k = 0; k < paths.size(); ++k) {
    jobs.Get(k, job);
    EXPECT_EQ(job.data_path, paths[k]) << k;
    // After the detour through the other jobs and job 1, job k is read again, so that the loop
    // goes on in order from there.
    if (k == 20) {
      others.Get(0, job);
      EXPECT_EQ(job.data_path, "/inne/a.tda");
      jobs.Get(1, job);
      EXPECT_EQ(job.data_path, paths[1]);
      jobs.Get(k, job);
    }
  }
}

// Jobs taken from a list's entries as stored are its entries from the last
// to the first, read in any order, from blocks as loading a list fills them,
// as single adds split them, as a run's removals from the end cut them, and
// from a block of a huge entry.
TEST(PageJobsTest, TakenFromEntriesGiveThemLastFirst) {
  EntryList list;
  for (int i = 0; i < 150; ++i) list.Add("/strony/" + std::to_string(i / 40) + "/p" + std::to_string(i) + ".tda");
  for (const char* one : {"/strony/1/p55.tda", "/strony/1/p55.tda", "/strony/0/p1", "", "/strony/\xb9\xea/x.tda"}) {
    list.Add(one);
    (void)list.Count();  // each merged in on its own
  }
  list.Add("/strony/2/" + std::string(300, 'x') + ".tda");
  list.Add("/strony/0/" + std::string(70 << 10, 'y') + ".tda");  // a block too large to keep read
  for (int i = 0; i < 20; ++i) list.Remove(list.Count() - 1);
  list.Remove(3);
  // Counted after the removals, since check() pairs job k with entry n - 1 - k: job 0 is the last
  // entry and job n - 1 the first.
  const int n = list.Count();
  PageJobs jobs;
  jobs.TakeEntriesLastFirst(list);
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(n));
  PageJob job;
  auto check = [&](std::size_t k) {
    jobs.Get(k, job);
    // The list is read here after its entries were taken, so taking them must leave the list as it
    // was.
    const std::string entry = list.Text(n - 1 - static_cast<int>(k));
    EXPECT_EQ(job.data_path, entry) << k;
    EXPECT_EQ(job.output_name, MakeOutputName(entry)) << k;
  };
  for (std::size_t k = 0; k < jobs.size(); ++k) check(k);
  for (std::size_t k = jobs.size(); k-- > 0;) check(k);
  for (std::size_t k : {std::size_t{100}, std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{7}}) check(k);
  // A job read from other jobs, or from jobs added one by one, starts again.
  PageJobs others;
  others.Add("/inne/a.tda");
  others.Get(0, job);
  check(5);
}

}  // namespace
}  // namespace kartownik

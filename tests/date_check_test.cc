// The date check (DATA): which pages a run writes under each mode, after
// each kind of change, in ordinary and list-of-lists runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/date_check.h"
#include "files/page_times.h"
#include "fakes/temp_dir.h"
#include "run_fixture.h"

namespace kartownik {
namespace {

namespace fs = std::filesystem;
using Pages = std::set<std::string>;

// A site of three data files in a list, built once under a mode from inputs
// an hour old; a change is then made and the site built again.
// A fixture's folder, window and core, made where a table row needs one.
class Site : public RunFixture {
 public:
  void TestBody() override {}
  using RunFixture::core;
  using RunFixture::dir;
  using RunFixture::Files;
  using RunFixture::Messages;
  using RunFixture::window;
  using RunFixture::WriteCrLf;
};

class DateCheckSite : public Site {
 public:
  DateCheckSite(int mode, bool option, int jobs) {
    WriteCrLf("etc/default.makro", "NBSP\n\" w \" \" w&nbsp;\"\n\"\"\n");
    core.m_strTemplatePath = WriteCrLf("page.twz", "Opis\n[<<<1>>>]\n");
    for (const char* name : {"a", "b", "c"}) WriteCrLf(std::string(name) + ".tda", "<<<1>>>x w y");
    WriteCrLf("site.tls", "-" + core.m_strTemplatePath + "\npage.twz\na.tda\nb.tda\nc.tda\n");
    SetTime("etc/default.makro", -60);
    for (const char* f : {"page.twz", "a.tda", "b.tda", "c.tda", "site.tls"}) SetTime(f, -60);
    core.m_nDateMode = mode;
    core.m_bClearAfter = 0;
    core.m_build.jobs = jobs;
    core.m_build.sync = false;
    core.m_build.on_page = [this](const std::string&, const std::string& page, PageStatus status,
                                  PageReason reason) {
      if (status == PageStatus::kWritten) written.insert(FileNameOf(page));
      reasons[FileNameOf(page)] = PageReasonText(reason);
    };
    window.checks[IDC_OPT_NBSP] = option;
    Build();
  }

  Pages Build() {
    written.clear();
    window.messages.clear();
    window.entries = EntryList();
    window.Add({dir.File("a.tda"), dir.File("b.tda"), dir.File("c.tda")});
    core.m_strListFile = dir.File("site.tls");
    core.ConvertList();
    return written;
  }
  /// Sets a file's time to now plus minutes.
  void SetTime(const std::string& name, int minutes) {
    fs::last_write_time(dir.File(name),
                        fs::file_time_type::clock::now() + std::chrono::minutes(minutes));
  }
  std::string RecordFile() { return PageTimesFile(core.m_strTimesFolder, FolderOf(dir.File("a.html"))); }

  Pages written;
  std::map<std::string, std::string> reasons;
};

void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

constexpr int kEvery = 0, kDifferent = 1, kNewer = 2;
const Pages kAll = {"a.html", "b.html", "c.html"};
const Pages kNone = {};
const Pages kB = {"b.html"};

TEST(DateCheckTest, WritesThePagesOfEachModeAfterEachChange) {
  const struct {
    const char* name;
    bool option;  // NBSP ticked: the macro file is an input
    std::function<void(DateCheckSite&)> change;
    Pages every, newer, different;
  } cases[] = {
      {"nothing", true, [](DateCheckSite&) {}, kAll, kNone, kNone},
      {"data_newer", true, [](DateCheckSite& s) { s.SetTime("b.tda", 60); }, kAll, kB, kB},
      {"data_older_than_page", true, [](DateCheckSite& s) { s.SetTime("b.tda", -120); }, kAll, kNone,
       kB},
      {"template_newer", true, [](DateCheckSite& s) { s.SetTime("page.twz", 60); }, kAll, kAll, kAll},
      {"macro_newer_with_option", true, [](DateCheckSite& s) { s.SetTime("etc/default.makro", 60); },
       kAll, kAll, kAll},
      {"macro_newer_without_option", false,
       [](DateCheckSite& s) { s.SetTime("etc/default.makro", 60); }, kAll, kNone, kNone},
      {"list_newer", true, [](DateCheckSite& s) { s.SetTime("site.tls", 60); }, kAll, kAll, kAll},
      {"page_missing", true, [](DateCheckSite& s) { fs::remove(s.dir.File("b.html")); }, kAll, kB, kB},
      {"page_changed_by_hand", true, [](DateCheckSite& s) { s.SetTime("b.html", 60); }, kAll, kNone,
       kB},
      {"record_missing", true, [](DateCheckSite& s) { fs::remove_all(s.core.m_strTimesFolder); },
       kAll, kNone, kAll},
      {"record_damaged", true,
       [](DateCheckSite& s) { Overwrite(s.RecordFile(), "@\nb.html\t1\n"); }, kAll, kNone,
       kAll},
      {"record_line_damaged", true,
       [](DateCheckSite& s) {
         std::string text = ScopedTempDir::Read(s.RecordFile());
         if (const std::size_t b = text.find("b.html\t"); b != std::string::npos) text.insert(b + 7, "x");
         Overwrite(s.RecordFile(), text);
       },
       kAll, kNone, kB},
  };
  for (const auto& c : cases) {
    for (const int jobs : {1, 3}) {
      for (const int mode : {kEvery, kNewer, kDifferent}) {
        DateCheckSite site(mode, c.option, jobs);
        ASSERT_EQ(site.written, kAll) << c.name;
        c.change(site);
        const Pages expected = mode == kEvery ? c.every : mode == kNewer ? c.newer : c.different;
        EXPECT_EQ(site.Build(), expected) << c.name << " mode " << mode << " jobs " << jobs;
        EXPECT_EQ(site.core.LastRun().up_to_date, 3 - expected.size()) << c.name;
        // The record is kept beside the settings, never among the pages.
        EXPECT_EQ(ScopedTempDir::Exists(site.core.m_strTimesFolder), mode == kDifferent)
            << c.name << " mode " << mode;
        for (const std::string& f : site.Files()) {
          EXPECT_TRUE(f.find("czasy") == std::string::npos || f.rfind("etc/czasy/", 0) == 0) << f;
        }
      }
    }
  }
}

TEST(DateCheckTest, ReasonsAndAllUpToDateNote) {
  DateCheckSite site(kDifferent, true, 1);
  site.core.m_bWindow = true;
  site.SetTime("b.tda", -120);
  site.SetTime("c.html", 60);
  EXPECT_EQ(site.Build(), (Pages{"b.html", "c.html"}));
  EXPECT_EQ(site.reasons, (std::map<std::string, std::string>{{"a.html", "aktualna"},
                                                              {"b.html", "zmieniony plik danych"},
                                                              {"c.html", "strona zmieniona poza programem"}}));
  EXPECT_TRUE(site.window.messages.empty());
  EXPECT_EQ(site.Build(), kNone);
  EXPECT_EQ(site.Messages(), (std::vector<std::string>{
                                 "Sukces! Wszystkie strony są aktualne\nŻadnej nie trzeba było budować ponownie"}));
  // A dry run says what it would write and records nothing.
  site.core.m_build.dry_run = true;
  fs::remove_all(site.core.m_strTimesFolder);
  site.Build();
  EXPECT_EQ(site.reasons["a.html"], "brak zapisanych czasów");
  EXPECT_FALSE(ScopedTempDir::Exists(site.core.m_strTimesFolder));
  // A forced mode (--all, --changed-only) decides; the record is still
  // kept for ROZNA.
  site.core.m_build.dry_run = false;
  site.core.m_runDateMode = DateMode::kEvery;
  EXPECT_EQ(site.Build(), kAll);
  site.core.m_runDateMode.reset();
  EXPECT_EQ(site.Build(), kNone);
}

// An input changed within the file system's time granularity of its page
// could change again unseen: ROZNA builds that page once more.
TEST(DateCheckTest, InputsAsNewAsThePageAreNotTrusted) {
  DateCheckSite site(kDifferent, true, 1);
  site.SetTime("b.tda", 0);
  EXPECT_EQ(site.Build(), kB);
  EXPECT_EQ(site.reasons["b.html"], "zmieniony plik danych");
  EXPECT_EQ(site.Build(), kB);
  site.SetTime("b.tda", -60);
  EXPECT_EQ(site.Build(), kB);
  EXPECT_EQ(site.Build(), kNone);
}

// A list of lists applies the mode to each member list: its own template
// and its own list file are inputs of its pages only.
TEST(DateCheckTest, ListOfListsAppliesTheModeToEveryMember) {
  const struct {
    const char* name;
    const char* touched;
    Pages newer, different;
  } cases[] = {
      {"nothing", nullptr, kNone, kNone},
      {"data_of_one", "one/a.tda", Pages{"a.html"}, Pages{"a.html"}},
      {"template_of_two", "two/t.twz", Pages{"b.html", "c.html"}, Pages{"b.html", "c.html"}},
      {"member_list", "one.tls", Pages{"a.html"}, Pages{"a.html"}},
  };
  for (const auto& c : cases) {
    for (const int mode : {kNewer, kDifferent}) {
      Site site;
      const auto& d = site.dir;
      site.WriteCrLf("one/t.twz", "Jeden\n<<<1>>>\n");
      site.WriteCrLf("two/t.twz", "Dwa\n<<<1>>>\n");
      for (const char* f : {"one/a.tda", "two/b.tda", "two/c.tda"}) site.WriteCrLf(f, "<<<1>>>x");
      site.window.Add({site.WriteCrLf("one.tls", "-" + d.File("one/t.twz") + "\nt.twz\n" + d.File("one/a.tda") + "\n"),
                       site.WriteCrLf("two.tls", "-" + d.File("two/t.twz") + "\nt.twz\n" + d.File("two/b.tda") +
                                                     "\n" + d.File("two/c.tda") + "\n")});
      const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
      for (const std::string& f : site.Files()) fs::last_write_time(site.dir.File(f), past);
      site.core.m_bListOfLists = 1;
      site.core.m_build.sync = false;
      site.core.m_nDateMode = mode;
      site.core.m_bClearAfter = 0;
      Pages written;
      site.core.m_build.on_page = [&](const std::string&, const std::string& page, PageStatus status,
                                      PageReason) {
        if (status == PageStatus::kWritten) written.insert(FileNameOf(page));
      };
      site.core.ConvertListOfLists();
      ASSERT_EQ(written, (Pages{"a.html", "b.html", "c.html"})) << c.name;
      if (c.touched != nullptr) {
        fs::last_write_time(site.dir.File(c.touched),
                            fs::file_time_type::clock::now() + std::chrono::hours(1));
      }
      written.clear();
      site.core.ConvertListOfLists();
      EXPECT_EQ(written, mode == kNewer ? c.newer : c.different) << c.name << " mode " << mode;
    }
  }
}

TEST(PageTimesTest, ReadsBackWhatItWritesAndRejectsOtherFolders) {
  FolderTimes pages = {{"a.html", {5, {1, 2, 3, 4}}}, {"b\tc.html", {1, {}}}, {"z.html", {-7, {0, 0, 0, 9}}}};
  const std::string text = PageTimesText("/site/x", pages);
  pages.erase("b\tc.html");  // cannot be stored
  EXPECT_EQ(ParsePageTimes(text, "/site/x"), pages);
  EXPECT_TRUE(ParsePageTimes(text, "/site/y").empty());
  EXPECT_TRUE(ParsePageTimes("a.html\t1\t2\t3\t4\t5\n", "/site/x").empty());  // no folder line
  // Lines with a field too few or too many, or a time that is no number.
  EXPECT_EQ(ParsePageTimes("@/s\r\na\t1\t2\t3\t4\r\nb\t1\t2\t3\t4\t5\t6\nc\t1\t2\t3\t4\t5x\nd\t1\t2\t3\t4\t5\n",
                           "/s"),
            (FolderTimes{{"d", {1, {2, 3, 4, 5}}}}));
}

// A run that writes many pages saves their records as it goes, once more
// than its limit wait: the files then hold what one save at the end would
// (a page written twice with its last record, the records of pages the run
// did not write kept), and the run still decides by the records as they
// were before it.
TEST(PageTimesTest, RunSavesRecordsAsTheyComeAndReadsTheOldOnes) {
  ScopedTempDir dir;
  const std::string records = dir.File("czasy");
  std::vector<std::string> folders;
  for (const char* name : {"x", "y", "z"}) {
    folders.push_back(dir.File(name));
    fs::create_directory(folders.back());
  }
  ASSERT_TRUE(UpdatePageTimes(records, folders[0], {{"old.html", {1, {2, 3, 4, 5}}}, {"a.html", {9, {9, 9, 9, 9}}}}));
  auto page = [&](std::size_t folder, const char* name) {
    const std::string path = folders[folder] + "/" + name;
    std::ofstream(path) << "page";
    return path;
  };
  RunTimes run(records, 2);
  run.LoadFor(folders[0] + "/a.html");
  const InputTimes first{11, 12, 13, 14}, second{21, 22, 23, 24};
  run.Written(page(0, "a.html"), first);
  run.Written(page(1, "b.html"), first);
  run.Written(page(0, "a.html"), second);  // the third waiting: all are saved
  run.Written(page(2, "c.html"), first);
  ASSERT_NE(run.Find(folders[0] + "/a.html"), nullptr);
  EXPECT_EQ(run.Find(folders[0] + "/a.html")->page, 9) << "the record from before the run";
  std::string failed;
  EXPECT_TRUE(run.Save(&failed)) << failed;
  const FolderTimes x = ReadPageTimes(records, folders[0]);
  ASSERT_EQ(x.size(), 2u);
  EXPECT_EQ(x.at("old.html"), (RecordedPage{1, {2, 3, 4, 5}}));
  EXPECT_EQ(x.at("a.html").inputs, second);
  EXPECT_EQ(ReadPageTimes(records, folders[1]).at("b.html").inputs, first);
  EXPECT_EQ(ReadPageTimes(records, folders[2]).at("c.html").inputs, first);
}

}  // namespace
}  // namespace kartownik

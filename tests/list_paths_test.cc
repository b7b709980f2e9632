// Paths in list files: resolving them, their two encodings, the drive map
// in the settings file, and what loading and saving a list make of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/list_paths.h"
#include "files/settings_file.h"
#include "run_fixture.h"
#include "platform/cp1250.h"

namespace kartownik {
namespace {

// Resolves, stores and re-reads list paths, first through free functions checked against literal
// tables, then through whole runs of load, convert and save. The table half touches disk just for
// the settings file. The fixture half writes lists, templates and data into a temporary folder,
// loads them through core and compares window entries, pages and messages. Several runs switch the
// process's current folder between steps, because a path has to be fixed by the list's folder and
// not by where the program happens to stand.
TEST(ListPathsTest, Resolve) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX paths and the drive map; on Windows drive letters are the system's own";
#endif
  // C's folder has no separator at its end while E's is nothing but one, so joining must give
  // exactly one slash in both cases: /home/jan/strony/a.tda and /a.tda.
  const DriveMap drives = {{'C', "/home/jan/strony"}, {'E', "/"}};
  const struct {
    const char* name;
    const char* written;
    const char* path;
    // Drive letter expected back when the map has no folder for it, otherwise 0. The path then
    // stays as written, backslashes included.
    char unmapped;
  } cases[] = {
      {"relative", "index.tda", "/site/lists/index.tda", 0},
      {"dot", "./index.tda", "/site/lists/index.tda", 0},
      {"subfolder_backslash", "podstrony\\o-nas.tda", "/site/lists/podstrony/o-nas.tda", 0},
      {"parent", "..\\dane/../dane/./a.tda", "/site/dane/a.tda", 0},
      {"above_the_root", "../../../../a.tda", "/a.tda", 0},
      {"full", "/inne//a.tda", "/inne/a.tda", 0},
      {"names_beginning_with_dots", ".ukryte/..a/...", "/site/lists/.ukryte/..a/...", 0},
      {"trailing_separator", "dane/", "/site/lists/dane", 0},
      {"trailing_dot", "dane/.", "/site/lists/dane", 0},
      {"doubled_separator", "dane//a.tda", "/site/lists/dane/a.tda", 0},
      {"mapped_drive", "C:\\strony\\index.tda", "/home/jan/strony/strony/index.tda", 0},
      {"lower_case_drive", "c:/a.tda", "/home/jan/strony/a.tda", 0},
      {"drive_without_separator", "C:a.tda", "/home/jan/strony/a.tda", 0},
      {"drive_mapped_to_root", "E:\\a.tda", "/a.tda", 0},
      {"unmapped_drive", "D:\\strony\\a.tda", "D:\\strony\\a.tda", 'D'},
      {"empty", "", "", 0},
  };
  for (const auto& c : cases) {
    // For "..\dane/../dane/./a.tda" the steps from /site/lists are /site, /site/dane, /site,
    // /site/dane, then the file. Going up stops at the root, and an empty name stays empty instead
    // of turning into the folder.
    const ListPath got = ResolveListPath(c.written, "/site/lists", drives);
    EXPECT_EQ(got.path, c.path) << c.name;
    EXPECT_EQ(got.unmapped_drive, c.unmapped) << c.name;
  }
  // A folder that is not normal as it stands is made so.
  EXPECT_EQ(ResolveListPath("a.tda", "/site//lists/./", drives).path, "/site/lists/a.tda");
  EXPECT_EQ(ResolveListPath("a.tda", "/site/lists/..", drives).path, "/site/a.tda");
  EXPECT_EQ(FolderOf("/site/lists/a.tls"), "/site/lists");
  // Cutting at the last slash would leave an empty string here, so the root keeps its slash.
  EXPECT_EQ(FolderOf("/a.tls"), "/");
}

TEST(ListPathsTest, StoredForm) {
#ifdef _WIN32
  GTEST_SKIP() << "the drive map's stored form; on Windows drive letters are the system's own";
#endif
  const DriveMap drives = {{'C', "/home/jan"}, {'D', "/home/jan/strony"}};
  // Both folders contain this file. C would give C:\strony\a\b.tda, but the deeper folder wins
  // whatever its place in the map.
  EXPECT_EQ(ListPathForFile("/home/jan/strony/a/b.tda", drives), "D:\\a\\b.tda") << "longest folder";
  EXPECT_EQ(ListPathForFile("/home/jan/x.tda", drives), "C:\\x.tda");
  EXPECT_EQ(ListPathForFile("/home/jan", drives), "C:\\");
  // "/home/janek" begins with the text "/home/jan", so a match must also end at a separator.
  EXPECT_EQ(ListPathForFile("/home/janek/x.tda", drives), "/home/janek/x.tda") << "not inside";
  EXPECT_EQ(ListPathForFile("/x.tda", {}), "/x.tda");
}

TEST(ListPathsTest, Encodings) {
  const struct {
    const char* name;
    // The literals are split because a hex escape takes in every hex digit after it: "\xF3d" would
    // be read as one number, as the letters d and a are hex digits.
    std::string stored;
    std::string utf8;
  } read[] = {
      {"windows_1250", "\x9Fr\xF3" "d\xB3" "a.tda", "źródła.tda"},
      {"utf8", "źródła.tda", "źródła.tda"},
      {"utf8_bom", "\xEF\xBB\xBFźródła.tda", "źródła.tda"},
      {"ascii", "a.tda", "a.tda"},
      {"unassigned_bytes", "\x81\x98", "\xC2\x81\xC2\x98"},
  };
  // Bytes 81 and 98 have no letter in Windows-1250 and become U+0081 and U+0098, so no byte is
  // lost. A byte order mark is dropped.
  for (const auto& c : read) EXPECT_EQ(StoredTextToUtf8(c.stored), c.utf8) << c.name;

  const struct {
    const char* name;
    std::string utf8;
    std::string stored;
  } written[] = {
      {"polish", "źródła.tda", "\x9Fr\xF3" "d\xB3" "a.tda"},
      {"not_in_windows_1250", "źródła-ñ.tda", "źródła-ñ.tda"},
      // Windows-1250 bytes D3 A3 would read back as UTF-8: stays UTF-8.
      {"would_read_as_utf8", "ÓŁ.tda", "ÓŁ.tda"},
  };
  for (const auto& c : written) {
    EXPECT_EQ(StoredTextFromUtf8(c.utf8), c.stored) << c.name;
    // The round trip is the rule behind the choice of encoding: the Windows-1250 form may be used
    // just where reading it gives the same name again.
    EXPECT_EQ(StoredTextToUtf8(StoredTextFromUtf8(c.utf8)), c.utf8) << c.name;
  }
}

TEST(ListPathsTest, DriveLinesInTheSettingsFile) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows drive letters are the system's own: the settings file keeps no drive map";
#endif
  ScopedTempDir dir;
  const std::string conf = dir.File("etc/kartownik.conf");
  // A hand-edited file: blanks around "=", a repeated drive, a relative folder.
  dir.Write("etc/kartownik.conf", "SIZE=10\r\n c: = /stare\r\nC:=/home/jan/\x9Fr\xF3" "d\xB3" "a\r\n"
                                  "D:=wzgledny\r\nLISTA=ZACHOWAJ\r\n");
  Settings settings;
  DriveMap drives;
  ASSERT_TRUE(ReadSettingsFile(conf, settings, &drives));
  // The later C line replaces the earlier one although the letter's case differs, and the folder
  // arrives as UTF-8. The relative folder is left out without failing the read.
  EXPECT_EQ(drives, (DriveMap{{'C', "/home/jan/źródła"}}));
  EXPECT_EQ(settings.clear_after, 0);

  // The settings dialog's write keeps them, after the 36 lines.
  ASSERT_TRUE(WriteSettings(conf, 102400, 1, 0, 0, 1));
  const std::string text = ScopedTempDir::Read(conf);
  const std::string tail = "LISTA=CZYSC\r\n# Dyski list plikow z Windows: litera dysku=katalog, ktory go "
                           "zastepuje\r\nC:=/home/jan/\x9Fr\xF3" "d\xB3" "a\r\n";
  // Must stop the test when it fails: the subtraction below is unsigned and would wrap to a huge
  // position, making substr throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Both are reset so that values left from the first read cannot satisfy the checks below.
  settings = Settings{};
  drives.clear();
  ASSERT_TRUE(ReadSettingsFile(conf, settings, &drives));
  EXPECT_EQ(settings, (Settings{102400, 1, 0, 0, 1}));
  EXPECT_EQ(drives, (DriveMap{{'C', "/home/jan/źródła"}}));
  // Without drives the file is the 36 lines alone.
  ASSERT_TRUE(WriteSettingsFile(conf, settings, {}));
  // The settings are the same, so the LISTA line starts at the same offset as before and must now
  // end the file.
  EXPECT_EQ(ScopedTempDir::Read(conf).substr(text.size() - tail.size()), "LISTA=CZYSC\r\n");
}

// The current folder is changed for a test and put back afterwards.
class OtherFolder {
 public:
  // The old folder is read in the initializer, before the body changes it. The current folder
  // belongs to the whole process, so later tests would otherwise start in the wrong place.
  explicit OtherFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~OtherFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

class SitePathsTest : public RunFixture {};

TEST_F(SitePathsTest, ListPathsFollowTheListNotTheCurrentFolder) {
  WriteCrLf("site/t.twz", "Opis: s\n[<<<1>>>]\n");
  WriteCrLf("site/a.tda", "<<<1>>>a");
  WriteCrLf("dane/b.tda", "<<<1>>>b");
  // a.tda is listed in two spellings, brak.tda is not created, and b.tda lies outside the list's
  // folder.
  WriteCrLf("site/lista.tls", "-t.twz\nt.twz\nbrak.tda\n./a.tda\na.tda\n..\\dane\\b.tda\n");
  // A decoy: if a.tda were looked up from the current folder, this one would be found and its page
  // would appear in inne.
  dir.Write("inne/a.tda", "<<<1>>>zly");
  {
    OtherFolder cwd(dir.File("inne"));
    // The list's own name is the exception, taken from the current folder: inne/../site/lista.tls.
    ASSERT_TRUE(core.LoadListFile("../site/lista.tls"));
  }
  EXPECT_EQ(core.m_strTemplatePath, dir.File("site/t.twz"));
  EXPECT_EQ(core.m_strListFile, dir.File("site/lista.tls"));
  // "./a.tda" and "a.tda" were resolved to the same full path on loading, which is what lets them
  // count as duplicates.
  core.RemoveDuplicateEntries();
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("dane/b.tda"), dir.File("site/a.tda"),
                                                        dir.File("site/brak.tda")}));
  // A typed name, read in yet another folder, is taken from the list's folder.
  OtherFolder cwd(dir.File("inne"));
  window.texts[IDC_TEMPLATE_NAME] = "t.twz";
  // The text and the modified flag together stand for the user typing, before focus leaves the
  // field.
  window.modified[IDC_TEMPLATE_NAME] = true;
  core.OnKillFocusTemplateName();
  EXPECT_EQ(core.m_strTemplatePath, dir.File("site/t.twz"));
  EXPECT_EQ(core.m_bTemplateLoaded, 1);
  core.m_bClearAfter = 0;
  core.ConvertList();
  // The template's [<<<1>>>] with the data <<<1>>>a gives [a]. The file that cannot be opened
  // costs one message and does not stop the others.
  EXPECT_EQ(Page("site/a.html"), "[a]\n");
  EXPECT_EQ(Page("dane/b.html"), "[b]\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("inne/a.html")));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Uwaga! Nie mogę otworzyć pliku danych " +
                                                  dir.File("site/brak.tda") + "\nOmijam plik"}));
}

TEST_F(SitePathsTest, UnmappedDriveSaysHowToMapIt) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows drive letters are the system's own: no drive is unmapped";
#endif
  WriteCrLf("t.twz", "Opis: s\n[<<<1>>>]\n");
  WriteCrLf("a.tda", "<<<1>>>a");
  // Set before loading, since entries are resolved as the list is read.
  core.m_drives = {{'C', dir.path()}};
  WriteCrLf("lista.tls", "-C:\\t.twz\nt.twz\nC:\\a.tda\nD:\\strony\\b.tda\n");
  ASSERT_TRUE(core.LoadListFile(dir.File("lista.tls")));
  // The entry on D is kept as written, so the message can show the user the same path that stands
  // in the list.
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("a.tda"), "D:\\strony\\b.tda"}));
  core.ConvertList();
  EXPECT_EQ(Page("a.html"), "[a]\n");
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Uwaga! Nie mogę otworzyć pliku danych D:\\strony\\b.tda\n"
                            "Dysk D: nie jest przypisany do żadnego katalogu. Przypisz go poleceniem:\n"
                            "kartownik-cli settings set D:=/ścieżka/katalogu\nOmijam plik"}));
  EXPECT_EQ(core.LastRun().skipped, 1u);

  // Saved, paths in the drive's folder take the drive's form again.
  ASSERT_TRUE(core.SaveListFile(dir.File("zapis.tls")));
  // No entries are left after the conversion, so the template's two lines are the whole file.
  EXPECT_EQ(ScopedTempDir::Read(dir.File("zapis.tls")), "-C:\\t.twz\r\nt.twz\r\n");
}

TEST_F(SitePathsTest, SavedNamesKeepTheirLetters) {
  // Windows-1250 in the list, UTF-8 on disk and in the window; saved back as
  // Windows-1250, or whole as UTF-8 when a name needs it.
  WriteCrLf("lista.tls", "\x9Fr\xF3" "d\xB3" "a.tda\n");
  ASSERT_TRUE(core.LoadListFile(dir.File("lista.tls")));
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("źródła.tda")}));
  ASSERT_TRUE(core.SaveListFile(dir.File("zapis.tls")));
  // Entries are saved as full paths, even though the loaded list held a bare name.
  EXPECT_EQ(ScopedTempDir::Read(dir.File("zapis.tls")), dir.File("\x9Fr\xF3" "d\xB3" "a.tda") + "\r\n");

  window.Add({dir.File("mañana.tda")});
  ASSERT_TRUE(core.SaveListFile(dir.File("zapis.tls")));
  EXPECT_EQ(ScopedTempDir::Read(dir.File("zapis.tls")),
            dir.File("źródła.tda") + "\r\n" + dir.File("mañana.tda") + "\r\n");
  // A second window and state, so the entries compared can come from nowhere but the saved file,
  // which has no mark telling its encoding.
  RecordingWindow w;
  WindowState loaded(w);
  ASSERT_TRUE(loaded.LoadListFile(dir.File("zapis.tls")));
  EXPECT_EQ(w.Entries(), window.Entries());
}

TEST_F(SitePathsTest, ListOfListsTakesMemberPathsFromTheLoadedListsFolder) {
  WriteCrLf("site/t.twz", "Opis: s\n[<<<1>>>]\n");
  WriteCrLf("site/dane/a.tda", "<<<1>>>a");
  // t.twz and dane lie in site, not in site/listy, so these names work just when taken from the
  // folder of wszystko.tls.
  WriteCrLf("site/listy/a.tls", "-t.twz\nt\ndane\\a.tda\n");
  WriteCrLf("site/wszystko.tls", "+\nlisty\\a.tls\n");
  dir.Write("inne/dane/a.tda", "<<<1>>>zly");
  {
    OtherFolder cwd(dir.File("site"));
    ASSERT_TRUE(core.LoadListFile("wszystko.tls"));
  }
  // The member list is opened during the conversion, after the current folder has changed, so the
  // folder must be remembered from loading.
  OtherFolder cwd(dir.File("inne"));
  core.OnConvert();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Sukces! Zakończono przetwarzanie listy list"}));
  EXPECT_EQ(Page("site/dane/a.html"), "[a]\n");
  EXPECT_FALSE(std::filesystem::exists(dir.File("inne/dane/a.html")));
}

}  // namespace
}  // namespace kartownik

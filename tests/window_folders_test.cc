// A window's remembered dialog folders and the drives of lists made on
// Windows: what the settings file keeps after its 36 lines, and what the
// state asks and stores.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/settings_file.h"
#include "run_fixture.h"

namespace kartownik {
namespace {

class WindowFoldersTest : public RunFixture {};

TEST_F(WindowFoldersTest, DialogFoldersFollowTheDrivesAndOlderReadersPassThemOver) {
#ifdef _WIN32
  GTEST_SKIP() << "the folders are Unix paths and Windows keeps no drive map";
#endif
  const std::string conf = core.m_strSettingsFile;
  const DialogDirs dirs{"/home/jan/\xc5\xbar\xc3\xb3" "d\xc5\x82" "a", "/szablony", ""};
  ASSERT_TRUE(WriteSettingsFile(conf, Settings{102400, 1, 1, 1, 0}, {{'C', "/c"}}, dirs));
  const std::string text = ScopedTempDir::Read(conf);
  const std::string tail =
      "LISTA=ZACHOWAJ\r\n# Dyski list plikow z Windows: litera dysku=katalog, ktory go zastepuje\r\n"
      "C:=/c\r\n# Ostatnie katalogi okienek plikow (KATALOGI=PAMIETAJ)\r\n"
      "OSTATNI_DODAJ_PLIKI=/home/jan/\x9fr\xf3" "d\xb3" "a\r\nOSTATNI_WCZYTAJ_SZABLON=/szablony\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  // The five settings read as the 36 lines alone give them: a reader that
  // knows only the keys (and the drive lines) passes over the folders.
  Settings alone, all;
  ParseSettings(SettingsText(Settings{102400, 1, 1, 1, 0}), alone);
  DriveMap drives;
  DialogDirs read;
  ASSERT_TRUE(ReadSettingsFile(conf, all, &drives, &read));
  EXPECT_EQ(all, alone);
  EXPECT_EQ(drives, (DriveMap{{'C', "/c"}}));
  EXPECT_EQ(read, dirs);

  // The settings dialog's write and a drive set from the command line keep
  // them; a folder line that is not full is passed over.
  ASSERT_TRUE(WriteSettings(conf, 100000, 0, 0, 1, 1));
  ASSERT_TRUE(WriteSettingsFile(conf, Settings{}, {}));
  read = {};
  ASSERT_TRUE(ReadSettingsFile(conf, all, nullptr, &read));
  EXPECT_EQ(read, dirs);
  EXPECT_EQ(ParseDialogDirs("OSTATNI_ZAPISZ_LISTE=wzgledny\nOSTATNI_ZAPISZ_LISTE =/x\n"), DialogDirs{});

  // A folder whose name holds a line end is not stored: it would end its
  // line and make the rest a line of its own.
  ASSERT_TRUE(WriteSettingsFile(conf, Settings{}, {{'D', "/d\nSIZE=1"}}, DialogDirs{"/a\r\nLISTA=CZYSC", "", ""}));
  all = Settings{};
  drives.clear();
  read = {};
  ASSERT_TRUE(ReadSettingsFile(conf, all, &drives, &read));
  EXPECT_EQ(all, (Settings{99328, 0, 0, 0, 1}));  // SIZE=97 and no SIZE=1
  EXPECT_TRUE(drives.empty());
  EXPECT_EQ(read, DialogDirs{});
}

TEST_F(WindowFoldersTest, RememberedOnlyWithPamietajAndWhileTheFolderExists) {
  dir.Write("dane/a.tda", "x");
  dir.Write("wzorce/t.twz", "x");
  for (const int remember : {0, 1}) {
    std::filesystem::remove(core.m_strSettingsFile);
    core.m_dirs = {};
    core.m_bRememberDirs = remember;
    core.RememberDialogFolder(WindowState::Dialog::kAddFiles, dir.File("dane/a.tda"));
    core.RememberDialogFolder(WindowState::Dialog::kLoadTemplate, dir.File("wzorce/t.twz"));
    // Another start reads them from the settings file.
    WindowState next(window);
    next.m_strSettingsFile = core.m_strSettingsFile;
    next.ReadSettings();
    EXPECT_EQ(next.DialogFolder(WindowState::Dialog::kAddFiles), remember ? dir.File("dane") : "");
    EXPECT_EQ(next.DialogFolder(WindowState::Dialog::kLoadTemplate), remember ? dir.File("wzorce") : "");
    EXPECT_EQ(next.DialogFolder(WindowState::Dialog::kSaveList), "");
    EXPECT_EQ(ScopedTempDir::Exists(core.m_strSettingsFile), remember == 1);
  }
  std::filesystem::remove_all(dir.File("wzorce"));
  EXPECT_EQ(core.DialogFolder(WindowState::Dialog::kLoadTemplate), "");
  core.m_bRememberDirs = 0;  // ZAPOMNIJ: the current folder, whatever is stored
  EXPECT_EQ(core.DialogFolder(WindowState::Dialog::kAddFiles), "");
}

TEST_F(WindowFoldersTest, DrivesAListNamesWithoutAFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows drive letters are the system's own: no drive is unmapped";
#endif
  core.m_drives = {{'C', dir.path()}};
  WriteCrLf("c.tls", "-E:\\t.twz\nt.twz\nC:\\a.tda\nD:\\b.tda\nd:\\c.tda\nwzgledny.tda\nE:\\d.tda\n");
  EXPECT_EQ(core.UnmappedDrives(dir.File("c.tls")), (std::vector<char>{'E', 'D'}));
  // A list of lists: its lists' paths, and those of the lists it can read.
  WriteCrLf("m.tls", "-F:\\t.twz\nt.twz\nG:\\a.tda\nC:\\b.tda\n");
  WriteCrLf("lol.tls", "+\nm.tls\nH:\\inna.tls\n");
  EXPECT_EQ(core.UnmappedDrives(dir.File("lol.tls")), (std::vector<char>{'H', 'F', 'G'}));
  EXPECT_TRUE(core.UnmappedDrives(dir.File("brak.tls")).empty());

  // Mapping one stores it as settings set does, keeping the rest of the file.
  ASSERT_TRUE(WriteSettingsFile(core.m_strSettingsFile, Settings{0, 1, 2, 1, 0}, {{'C', dir.path()}},
                                DialogDirs{"/dane", "", ""}));
  ASSERT_TRUE(core.MapDrive('D', dir.File("d")));
  EXPECT_EQ(core.UnmappedDrives(dir.File("c.tls")), (std::vector<char>{'E'}));
  Settings settings;
  DriveMap drives;
  DialogDirs dirs;
  ASSERT_TRUE(ReadSettingsFile(core.m_strSettingsFile, settings, &drives, &dirs));
  EXPECT_EQ(settings, (Settings{0, 1, 2, 1, 0}));
  EXPECT_EQ(drives, (DriveMap{{'C', dir.path()}, {'D', dir.File("d")}}));
  EXPECT_EQ(dirs, (DialogDirs{"/dane", "", ""}));

  // A message in a window says what to do there.
  EXPECT_EQ(PathMessage("Nie mogę otworzyć pliku danych ", "E:\\d.tda", "\nOmijam plik", true),
            "Nie mogę otworzyć pliku danych E:\\d.tda\nDysk E: nie jest przypisany do żadnego "
            "katalogu. Wczytaj listę ponownie przyciskiem\nDodaj pliki i wskaż katalog, który "
            "zastępuje ten dysk\nOmijam plik");
}

}  // namespace
}  // namespace kartownik

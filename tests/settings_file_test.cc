/*
 * Checks how settings text is parsed, how it is generated, and how both work through a real file.
 * The parsing tests compare whole Settings values, so a change to an unrelated field fails too.
 * The file tests use the core and folder from RunFixture, writing with WriteSettings and reading
 * back through core.ReadSettings. Sizes are bytes in memory but units of 1024 in the text, so a
 * round trip can lose the remainder.
 */
#include "files/settings_file.h"

#include <gtest/gtest.h>

#include <limits>

#include "run_fixture.h"

namespace kartownik {
namespace {

// Takes start by value, because ParseSettings changes its argument in place and the caller's copy
// must stay as it was.
Settings Parse(const std::string& text, Settings start = {}) {
  ParseSettings(text, start);
  return start;
}

TEST(SettingsParseTest, Lines) {
  const Settings defaults;
  // Builds an expected result from the defaults, so a row names just the fields its text changes.
  auto with = [&](auto change) {
    Settings s = defaults;
    change(s);
    return s;
  };
  // The rows pin down how loosely a line is read. One character after the key is passed over, so
  // "SIZEx7" gives 7 * 1024 = 7168 and "SIZEX=4" gives 4096. LISTA does not skip it: "LISTAxCZYSC"
  // has an unknown value and gives 0. Words match by their beginning, and sizes are clamped after
  // scaling: -3000000 * 1024 is below the int range and gives its minimum.
  const struct {
    const char* name;
    std::string text;
    Settings result;
  } cases[] = {
      {"empty", "", defaults},
      {"all_keys", "SIZE=10\nPLIKI=TDA\nDATA=NOWSZA\nKATALOGI=PAMIETAJ\nLISTA=ZACHOWAJ\n",
       Settings{10240, 1, 2, 1, 0}},
      {"comment_after_blanks", "  \t# SIZE=10\n", defaults},
      {"lower_case_key", "size=10\nlista=ZACHOWAJ\n", defaults},
      {"other_character_before_key", "xSIZE=10\n", defaults},
      {"value_by_beginning", "PLIKI=TDAxyz\nDATA=ROZNAwhat\n",
       with([](Settings& s) { s.data_files_first = 1; s.date_mode = 1; })},
      {"unknown_value_gives_zero", "LISTA=TAK\n", with([](Settings& s) { s.clear_after = 0; })},
      {"blanks_and_several_equals", "SIZE = == 3\nLISTA  =CZYSC\nPLIKI==TDA\n",
       with([](Settings& s) { s.max_page_size = 3072; s.data_files_first = 1; })},
      {"one_character_passed_over", "SIZEx7\nPLIKIxTDA\nDATAxNOWSZA\nKATALOGIxPAMIETAJ\n",
       Settings{7168, 1, 2, 1, 1}},
      {"lista_keeps_that_character", "LISTAxCZYSC\n", with([](Settings& s) { s.clear_after = 0; })},
      {"key_alone_gives_zero", "SIZE\nLISTA\n",
       with([](Settings& s) { s.max_page_size = 0; s.clear_after = 0; })},
      {"size_without_digits", "SIZE=abc\n", with([](Settings& s) { s.max_page_size = 0; })},
      {"negative_size", "SIZE=-2\n", with([](Settings& s) { s.max_page_size = -2048; })},
      {"remark_after_value", "SIZE=5 kB\nDATA=KAZDA ok\n", with([](Settings& s) { s.max_page_size = 5120; })},
      {"last_line_without_lf", "PLIKI=TDA", with([](Settings& s) { s.data_files_first = 1; })},
      {"later_line_wins", "SIZE=1\nSIZE=2\n", with([](Settings& s) { s.max_page_size = 2048; })},
      {"longer_word_counts_as_key", "SIZEX=4\n", with([](Settings& s) { s.max_page_size = 4096; })},
      {"size_clamped_high", "SIZE=99999999999999\n",
       with([](Settings& s) { s.max_page_size = std::numeric_limits<int>::max(); })},
      {"size_clamped_low", "SIZE=-3000000\n",
       with([](Settings& s) { s.max_page_size = std::numeric_limits<int>::min(); })},
      {"long_line", std::string(1 << 20, ' ') + "PLIKI=TDA\n",
       with([](Settings& s) { s.data_files_first = 1; })},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.result) << c.name;
}

TEST(SettingsParseTest, MissingKeysKeepTheirValues) {
  // clear_after is 0 here but 1 by default, so a parser that reset missing keys would be caught.
  const Settings start{1, 1, 1, 1, 0};
  EXPECT_EQ(Parse("# nothing\n\n", start), start);
}

TEST(SettingsWriteTest, ThirtySixLinesInWindows1250WithCrLf) {
  // The generated text has bare LF line ends; the CR LF pairs are checked on the written file in
  // the round trip test below. 100000 / 1024 is cut to 97.
  const std::string text = SettingsText(100000, 0, 2, 1, 1);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 36u);
  // The two Polish letters are given as byte escapes, so the check does not depend on the encoding
  // of this source file.
  EXPECT_NE(text.find("# SIZE - maksymalna wielko\x9c\xe6 pliku html\n"), std::string::npos);
  EXPECT_NE(text.find("\n# \n# Koniec opisu \nSIZE=97\nPLIKI=TLS\nDATA=NOWSZA\nKATALOGI=PAMIETAJ\n"
                      "LISTA=CZYSC\n"),
            std::string::npos);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(text.rfind("# Plik konfiguracyjny Kartownika stron WWW\n", 0), 0u);
  EXPECT_NE(SettingsText(1023, 0, 0, 0, 0).find("SIZE=0\n"), std::string::npos);
  // The division rounds toward zero: -1025 gives -1, where rounding down would give -2.
  EXPECT_NE(SettingsText(-1025, 0, 0, 0, 0).find("SIZE=-1\n"), std::string::npos);
  EXPECT_NE(SettingsText(0, 1, 1, 0, 0).find("PLIKI=TDA\nDATA=ROZNA\nKATALOGI=ZAPOMNIJ\nLISTA=ZACHOWAJ\n"),
            std::string::npos);
}

// GoogleTest builds a new fixture object for each test, so changes to core do not carry over.
class SettingsFileTest : public RunFixture {};

TEST_F(SettingsFileTest, WriteThenReadGivesBackTheValues) {
  // The four flags differ from the start values checked in the next test, so a read that did
  // nothing would fail. The assertion stops the test here, as the rest needs the file.
  ASSERT_TRUE(WriteSettings(core.m_strSettingsFile, 100000, 1, 2, 1, 0));
  const std::string bytes = ScopedTempDir::Read(core.m_strSettingsFile);
  EXPECT_NE(bytes.find("SIZE=97\r\nPLIKI=TDA\r\n"), std::string::npos);
  core.ReadSettings();
  // 97 * 1024 = 99328, not the 100000 passed in, because the file holds whole units.
  EXPECT_EQ(core.m_nMaxPageSize, 99328);
  EXPECT_EQ(core.m_bDataFilesFirst, 1);
  EXPECT_EQ(core.m_nDateMode, 2);
  EXPECT_EQ(core.m_bRememberDirs, 1);
  EXPECT_EQ(core.m_bClearAfter, 0);
}

TEST_F(SettingsFileTest, MissingFileKeepsTheStartValues) {
  core.ReadSettings();
  EXPECT_EQ(core.m_nMaxPageSize, 100000);
  EXPECT_EQ(core.m_bDataFilesFirst, 0);
  EXPECT_EQ(core.m_nDateMode, 0);
  EXPECT_EQ(core.m_bRememberDirs, 0);
  EXPECT_EQ(core.m_bClearAfter, 1);
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFile) {
  // A directory with content stands where the file should go, so the path can't be opened for
  // writing as a file.
  std::filesystem::create_directories(dir.File("etc/kartownik.conf/inside"));
  EXPECT_FALSE(WriteSettings(core.m_strSettingsFile, 1024, 0, 0, 0, 0));
  // Here a regular file takes the place of the parent folder, so no path below it can be created.
  // Its content must survive the failed write.
  const std::string blocked = dir.Write("blocked", "x");
  EXPECT_FALSE(WriteSettings(blocked + "/kartownik.conf", 1024, 0, 0, 0, 0));
  EXPECT_EQ(ScopedTempDir::Read(blocked), "x");
}

}  // namespace
}  // namespace kartownik

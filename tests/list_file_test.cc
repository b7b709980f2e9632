/*
 * Checks how a list file turns into entries, ticked boxes and template settings in a window, and
 * how that state is written back to disk. ReadLine is tested on its own first; the other tests
 * drive a WindowState over a recording window in a temporary folder and then read back the texts,
 * checks, entries, title and messages. The table-driven tests make a new window and core for each
 * case so that nothing carries over, while the rest use the fixture's pair and depend on the order
 * of their steps. The window keeps its entries sorted, so expected entries are in sorted order and
 * not in file order.
 */
#include <gtest/gtest.h>

#include "files/read_line.h"
#include "run_fixture.h"

namespace kartownik {
namespace {

// The return value tells whether a line feed closed the line, not whether there was text. "last"
// comes back with false, so a caller has to look at the line even after false; a further call
// gives false and an empty line.
TEST(ReadLineTest, LinesOfAnyLengthAndTheUnterminatedLast) {
  const std::string longline(100000, 'x');
  TextStream s("a\n\n" + longline + "\nlast");
  std::string line;
  EXPECT_TRUE(ReadLine(s, line));
  EXPECT_EQ(line, "a");
  EXPECT_TRUE(ReadLine(s, line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(ReadLine(s, line));
  EXPECT_EQ(line, longline);
  EXPECT_FALSE(ReadLine(s, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ReadLine(s, line));
  EXPECT_EQ(line, "");
  // The length is passed because the NUL would otherwise end the string early. None of the four
  // bytes may stop the reading: 0xFF can be mistaken for EOF when a char is widened, 0x1A ends a
  // text-mode stream on Windows, and a carriage return without a line feed stays in the line.
  TextStream bytes(std::string("\xff\x1a\0\r", 4));
  EXPECT_FALSE(ReadLine(bytes, line));
  EXPECT_EQ(line, std::string("\xff\x1a\0\r", 4));
}

class ListFileTest : public RunFixture {
 protected:
  // The marker "before" lets a test tell a name that loading left alone from one it set to
  // something else.
  void SetUp() override {
    tmpl = WriteCrLf("t.twz", "Opis: szablon strony\n<<<1>>>\n");
    window.texts[IDC_TEMPLATE_NAME] = "before";
  }
  std::string tmpl;
};

TEST_F(ListFileTest, Loads) {
  // A header line counts only when a line feed ends it: "$ISO2\n" ticks a box, while "$ISO2" at
  // the end of the file is an entry. A "-" line takes the next terminated line as the template's
  // name, so "-T\nname" leaves the name alone and makes "name" an entry. An unknown "$" word is
  // used up by the header and ticks the save-options box only. After the "+" line the header is
  // over, so "$ISO2" there is an entry.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
    std::vector<int> ticked;       // boxes ticked afterwards
    int list_of_lists;
    std::string template_name;     // text of 1011 afterwards
  } cases[] = {
      {"empty_file", "", {}, {}, 0, "before"},
      {"full_header", "-T\nNazwa\n$ISO2\n$NBSP\nb.tda\na.tda\n", {"a.tda", "b.tda"},
       {IDC_SAVE_OPTIONS, IDC_OPT_ISO2, IDC_OPT_NBSP}, 0, "Nazwa"},
      {"unterminated_last_line_is_entry", "x.tda\ny.tda", {"x.tda", "y.tda"}, {}, 0, "before"},
      {"no_extra_entry_after_last_lf", "x.tda\n", {"x.tda"}, {}, 0, "before"},
      {"template_line_last", "-T\n", {}, {}, 0, "before"},
      {"unterminated_name_is_entry", "-T\nname", {"name"}, {}, 0, "before"},
      {"unknown_option_word", "$iso2\n$ISO2 \n$\n", {}, {IDC_SAVE_OPTIONS}, 0, "before"},
      // An empty line ends the header but is no entry, there or among the
      // entries.
      {"empty_line_ends_header", "$ISO1\n\n$EMAIL\n-x\n+\n", {"$EMAIL", "+", "-x"},
       {IDC_SAVE_OPTIONS, IDC_OPT_ISO1}, 0, "before"},
      {"empty_lines_among_entries", "a.tda\n\n\nb.tda\n\n", {"a.tda", "b.tda"}, {}, 0, "before"},
      {"list_of_lists_mark", "+ anything\nl1.tls\n$ISO2\n", {"$ISO2", "l1.tls"}, {}, 1, "before"},
      {"unterminated_option_is_entry", "$ISO2", {"$ISO2"}, {}, 0, "before"},
      {"last_template_pair_wins", "-A\nfirst\n$EMAIL\n-B\nsecond\nz\n", {"z"},
       {IDC_SAVE_OPTIONS, IDC_OPT_EMAIL}, 0, "second"},
  };
  for (const auto& c : cases) {
    RecordingWindow w;
    WindowState core2(w);
    w.texts[IDC_TEMPLATE_NAME] = "before";
    for (int box : {IDC_OPT_ISO2, IDC_OPT_EMAIL}) w.checks[box] = true;  // cleared by loading
    const std::string path = WriteCrLf("case.tls", c.text);
    EXPECT_TRUE(core2.LoadListFile(path)) << c.name;
    // Entries are held full, taken from the list's folder.
    std::vector<std::string> entries;
    for (const std::string& e : c.entries) entries.push_back(e.empty() ? e : dir.File(e));
    EXPECT_EQ(w.Entries(), entries) << c.name;
    std::vector<int> ticked;
    for (const auto& [box, on] : w.checks) {
      if (on) ticked.push_back(box);
    }
    // The ticked boxes are collected in the order of their ids, so the expected ones are sorted to
    // match.
    std::vector<int> expected = c.ticked;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ticked, expected) << c.name;
    EXPECT_EQ(core2.m_bListOfLists, c.list_of_lists) << c.name;
    EXPECT_EQ(w.texts[IDC_TEMPLATE_NAME], c.template_name) << c.name;
    EXPECT_EQ(w.title, "Kartownik stron WWW - case.tls") << c.name;
  }
}

// The path comes from the "-" line and the shown name from the line below it. The description is
// the template's first line without its "Opis: " label.
TEST_F(ListFileTest, TemplatePairLoadsTheTemplate) {
  const std::string path = WriteCrLf("l.tls", "-" + tmpl + "\nt.twz\na.tda\n");
  ASSERT_TRUE(core.LoadListFile(path));
  EXPECT_EQ(core.m_strTemplatePath, tmpl);
  EXPECT_EQ(core.m_bTemplateLoaded, 1);
  EXPECT_EQ(window.texts[IDC_TEMPLATE_DESCRIPTION], "szablon strony");
  EXPECT_TRUE(window.enabled[IDC_CONVERT]);

  // A plain list after a list of lists returns to single-list mode.
  ASSERT_TRUE(core.LoadListFile(WriteCrLf("lol.tls", "+\nl.tls\n")));
  EXPECT_EQ(core.m_bListOfLists, 1);
  EXPECT_FALSE(window.enabled[IDC_TEMPLATE_NAME]);
  EXPECT_FALSE(window.enabled[IDC_LOAD_TEMPLATE]);
  EXPECT_EQ(window.texts[IDC_TEMPLATE_DESCRIPTION], "Konwersja grupy list. Opis niedostępny");
  ASSERT_TRUE(core.LoadListFile(WriteCrLf("plain.tls", "b.tda\n")));
  EXPECT_EQ(core.m_bListOfLists, 0);
  EXPECT_TRUE(window.enabled[IDC_TEMPLATE_NAME]);
  EXPECT_TRUE(window.enabled[IDC_LOAD_TEMPLATE]);
  // plain.tls names no template, so nothing replaces the description that the list of lists put
  // there; only the two controls are enabled again.
  EXPECT_EQ(window.texts[IDC_TEMPLATE_DESCRIPTION], "Konwersja grupy list. Opis niedostępny");
}

// One list stored in each of the ways the program reads: every line of it,
// the template's name too, comes to the window in UTF-8, with no mark.
TEST_F(ListFileTest, LoadsEveryStoredForm) {
  // The Polish letters of the first case are single Windows-1250 bytes, such as B3 for "ł". Its
  // literal is split after \xF3 and after \xB3 because the "d" or "a" that follows would be read
  // as another hex digit.
  const struct {
    const char* name;
    std::string stored;
  } cases[] = {
      {"windows_1250", "-T\nStrona \xB3\xB9ki\n\x9Fr\xF3" "d\xB3" "a.tda\n"},
      {"utf8", "-T\nStrona łąki\nźródła.tda\n"},
      {"utf8_byte_order_mark", "\xEF\xBB\xBF-T\nStrona łąki\nźródła.tda\n"},
  };
  for (const auto& c : cases) {
    RecordingWindow w;
    WindowState loaded(w);
    ASSERT_TRUE(loaded.LoadListFile(WriteCrLf("stored.tls", c.stored))) << c.name;
    EXPECT_EQ(w.texts[IDC_TEMPLATE_NAME], "Strona łąki") << c.name;
    // The relative "T" is taken from the list's folder. No such template exists there, and the
    // load still succeeds and keeps the path. With a byte-order mark left in the text, the first
    // line would not begin with "-" and no path would be set.
    EXPECT_EQ(loaded.m_strTemplatePath, dir.File("T")) << c.name;
    EXPECT_EQ(w.Entries(), (std::vector<std::string>{dir.File("źródła.tda")})) << c.name;
  }
}

TEST_F(ListFileTest, MissingListFileChangesNothing) {
  // Both values differ from their defaults, so a load that reset the state before opening the file
  // would be noticed.
  core.m_bListOfLists = 1;
  window.checks[IDC_OPT_ISO2] = true;
  EXPECT_FALSE(core.LoadListFile(dir.File("none.tls")));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Uwaga! Nie mogę otworzyć pliku listy " +
                                                  dir.File("none.tls")}));
  EXPECT_EQ(core.m_bListOfLists, 1);
  EXPECT_TRUE(window.checks[IDC_OPT_ISO2]);
  EXPECT_EQ(window.title, "Kartownik stron WWW");
}

TEST_F(ListFileTest, SaveThenLoadGivesBackTheList) {
  core.m_strTemplatePath = tmpl;
  core.LoadTemplateDescription();
  window.SetControlText(IDC_TEMPLATE_NAME, "t.twz");
  window.checks[IDC_SAVE_OPTIONS] = true;
  window.checks[IDC_OPT_EMAIL] = true;
  window.checks[IDC_OPT_ISO1] = true;
#ifdef _WIN32
  const std::string root = "C:\\";  // "\x.tda" is not full on Windows: it takes the current drive
#else
  const std::string root = "/";
#endif
  // At over 400 characters the entry shows that neither saving nor loading cuts a long path. All
  // the entries start at the root, so loading does not put the list's folder in front of them.
  const std::string longentry = root + std::string(400, 'p') + ".tda";
  window.Add({root + "b.tda", root + "A.tda", root + "-dash.tda", longentry});
  const std::string path = dir.File("saved.tls");
  ASSERT_TRUE(core.SaveListFile(path));
  // Entries are written from the last in the window to the first: "p...", "b", "A", "-dash".
  // Loading sorts them again, which is why the entries match at the end. The options come out as
  // $ISO1, then $EMAIL, whatever order they were ticked in.
  EXPECT_EQ(ScopedTempDir::Read(path), "-" + tmpl + "\r\nt.twz\r\n$ISO1\r\n$EMAIL\r\n" + longentry +
                                           "\r\n" + root + "b.tda\r\n" + root + "A.tda\r\n" + root +
                                           "-dash.tda\r\n");

  RecordingWindow w;
  WindowState loaded(w);
  ASSERT_TRUE(loaded.LoadListFile(path));
  EXPECT_EQ(loaded.m_strTemplatePath, tmpl);
  EXPECT_EQ(w.texts[IDC_TEMPLATE_NAME], "t.twz");
  EXPECT_TRUE(w.checks[IDC_SAVE_OPTIONS]);
  EXPECT_TRUE(w.checks[IDC_OPT_EMAIL]);
  EXPECT_TRUE(w.checks[IDC_OPT_ISO1]);
  EXPECT_FALSE(w.checks[IDC_OPT_ISO2]);
  EXPECT_EQ(w.Entries(), window.Entries());
}

// No template is loaded here, so no "-" line or name is written.
TEST_F(ListFileTest, SaveWritesOnlyWhatIsLoadedAndTicked) {
  window.checks[IDC_OPT_ISO2] = true;  // not saved: save options is clear
  window.Add({"x"});
  ASSERT_TRUE(core.SaveListFile(dir.File("a.tls")));
  EXPECT_EQ(ScopedTempDir::Read(dir.File("a.tls")), "x\r\n");
  window.entries.Clear();
  window.checks[IDC_SAVE_OPTIONS] = true;
  window.checks[IDC_OPT_ISO2] = false;
  // The save-options box has no line of its own in the file. With no option ticked and no entries
  // the result is an empty file, and saving it still counts as success.
  ASSERT_TRUE(core.SaveListFile(dir.File("b.tls")));
  EXPECT_EQ(ScopedTempDir::Read(dir.File("b.tls")), "");
}

// Two targets that cannot be written: a name already taken by a folder, and a path whose parent
// folder does not exist.
TEST_F(ListFileTest, SaveThatCannotWriteLeavesTheOldFile) {
  const std::string path = dir.Write("old.tls", "old");
  std::filesystem::create_directory(dir.File("folder.tls"));
  window.Add({"x"});
  EXPECT_FALSE(core.SaveListFile(dir.File("folder.tls")));
  EXPECT_FALSE(core.SaveListFile(dir.File("missing/dir.tls")));
  EXPECT_EQ(ScopedTempDir::Read(path), "old");
}

// A single path ending in lower-case ".tls" is loaded as a list; other input is added to the
// entries already there. The count goes from 2 (a and b) to 3 with M.TLS, then to 5 with the two
// lists given together.
TEST_F(ListFileTest, AddFilesChoosesTheBranchByExtension) {
  WriteCrLf("l.tls", "b.tda\na.tda\na.tda\n");
  WriteCrLf("M.TLS", "z.tda\n");  // not L.TLS: that is l.tls where names ignore case
  EXPECT_TRUE(core.AddFiles({dir.File("l.tls")}));
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("a.tda"), dir.File("b.tda")}))
      << "duplicates removed";
  EXPECT_EQ(window.title, "Kartownik stron WWW - l.tls");
  core.m_bListOfLists = 1;
  EXPECT_TRUE(core.AddFiles({dir.File("M.TLS")}));
  EXPECT_EQ(core.m_bListOfLists, 0);
  EXPECT_EQ(window.title, "Kartownik stron WWW");
  EXPECT_EQ(window.EntryCount(), 3) << "capital TLS is an ordinary entry";
  EXPECT_TRUE(core.AddFiles({dir.File("l.tls"), dir.File("x.tls")}));
  EXPECT_EQ(window.EntryCount(), 5) << "two list files are two ordinary entries";
}

TEST_F(ListFileTest, RepeatedEntriesAreThoseTheSystemTakesForOneFile) {
  // Sorted: a.tda, A.TDA, Ży.tda, Żółw.tda, żółw.tda ("Ży" sorts between the
  // two spellings of "żółw", which are then not neighbours).
  core.AddDataFiles({dir.File("Żółw.tda"), dir.File("a.tda"), dir.File("żółw.tda"),
                     dir.File("Ży.tda"), dir.File("A.TDA")});
#ifdef _WIN32
  // Dropping repeats by comparing neighbours alone would leave both spellings of "żółw", since
  // "Ży" stands between them. The earlier spelling of each pair is the one kept.
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("a.tda"), dir.File("Ży.tda"),
                                                        dir.File("Żółw.tda")}));
#else
  EXPECT_EQ(window.Entries(), (std::vector<std::string>{dir.File("a.tda"), dir.File("A.TDA"),
                                                        dir.File("Ży.tda"), dir.File("Żółw.tda"),
                                                        dir.File("żółw.tda")}));
#endif
}

}  // namespace
}  // namespace kartownik

/*
 * Runs ConvertListOfLists over lists whose entries are themselves list files, and checks the pages
 * it builds, the messages, the progress and the state the window is left in. Each member list
 * names a template on its first line and a display name on its second, followed by data files and
 * options. Members are handled from the last entry to the first, and a finished one is removed
 * from the window. A missing data file is only skipped, while a missing list or template, or a
 * page that cannot be opened, stops the whole run.
 */
#include <gtest/gtest.h>

#include "run_fixture.h"

namespace kartownik {
namespace {

// The macro file has an ISO2 section that turns byte B9 into B1 and an NBSP section that joins " w
// " to the next word. Each data file holds its own letter, " w " and a B9, so a page shows which
// template and which options made it: "1[a w \xb1]" is one.twz with ISO2 and without NBSP. The
// "Opis" line of a template does not reach the page.
class ListOfListsTest : public RunFixture {
 protected:
  void SetUp() override {
    core.m_bListOfLists = 1;
    WriteCrLf("etc/default.makro", "ISO2\n\"\xb9\" \"\xb1\"\n\"\"\nNBSP\n\" w \" \" w&nbsp;\"\n\"\"\n");
    WriteCrLf("one.twz", "Opis: jeden\n1[<<<1>>>]\n");
    WriteCrLf("two.twz", "Opis: dwa\n2[<<<1>>>]\n");
    for (const char* name : {"a", "b", "c", "d"}) {
      WriteCrLf(std::string(name) + ".tda", std::string("<<<1>>>") + name + " w \xb9");
    }
  }
  std::string List(const std::string& name, const std::string& text) {
    return WriteCrLf(name, text);
  }
};

TEST_F(ListOfListsTest, EachListWithItsOwnTemplateAndOptions) {
  // $ISO2 stands after both data lines, yet both pages must be converted, so the options of a list
  // have to be gathered before its first page is built.
  window.entries.Add(List("l1.tls", "-" + dir.File("one.twz") + "\nJeden\n" + dir.File("b.tda") +
                                        "\n" + dir.File("a.tda") + "\n$ISO2\n"));
  window.entries.Add(List("l2.tls", "-" + dir.File("two.twz") + "\nDwa\n$NBSP\n" + dir.File("c.tda")));
  core.ConvertListOfLists();
  // One message closes the whole run; the single lists report nothing of their own.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Sukces! Zakończono przetwarzanie listy list"}));
  // Each list is built with the options its own lines tick.
  EXPECT_EQ(Page("c.html"), "2[c w&nbsp;\xb9]\n");
  EXPECT_EQ(Page("a.html"), "1[a w \xb1]\n");
  EXPECT_EQ(Page("b.html"), "1[b w \xb1]\n");
  // The window shows the last list handled: l1, at index 0.
  EXPECT_EQ(window.texts[IDC_TEMPLATE_NAME], "Jeden");
  EXPECT_TRUE(window.checks[IDC_OPT_ISO2]);
  // l2 ticked NBSP and was handled first, so a clear box here shows that options do not pass from
  // one list to the next.
  EXPECT_FALSE(window.checks[IDC_OPT_NBSP]);
  EXPECT_TRUE(window.checks[IDC_SAVE_OPTIONS]);
  EXPECT_EQ(window.removed, (std::vector<std::string>{dir.File("l2.tls"), dir.File("l1.tls")}));
  EXPECT_TRUE(window.enabled[IDC_LOAD_TEMPLATE]);
  EXPECT_TRUE(window.enabled[IDC_TEMPLATE_NAME]);
  EXPECT_EQ(window.title, "Kartownik stron WWW");
  EXPECT_EQ(core.m_bListOfLists, 1);
  std::vector<std::string> progress;
  for (const auto& line : window.log) {
    if (line.rfind("range", 0) == 0 || line.rfind("pos", 0) == 0) progress.push_back(line);
  }
  // Control 1027 counts lists and 1028 the data lines of the current list. The range of 1027 is
  // still 2 for l1, although l2 has left the window by then, so the total is not taken again from
  // the entries that remain.
  EXPECT_EQ(progress, (std::vector<std::string>{
                          // l2: one data line
                          "range 1027 2", "range 1028 1", "pos 1027 0", "pos 1028 0", "pos 1028 1",
                          "pos 1027 0",
                          // l1: two data lines, taken from the top of the file
                          "range 1027 2", "range 1028 2", "pos 1027 1", "pos 1028 0", "pos 1027 1",
                          "pos 1028 1", "pos 1028 2", "pos 1027 1",
                          // the end
                          "pos 1027 2", "pos 1028 2"}));
  // l2 has no $ISO2, so the single tick in the log is the one from l1.
  std::vector<std::string> order;
  for (const auto& line : window.log) {
    if (line.rfind("check 1032 on", 0) == 0) order.push_back(line);
  }
  EXPECT_EQ(order.size(), 1u) << "the option after the last data line still ticks its box";
}

// A member list stored in each of the ways the program reads: its template's
// name, option and data lines come out in UTF-8, the first character
// dropped after a byte-order mark (the data file of the Polish name is
// missing: its message shows the name as read).
TEST_F(ListOfListsTest, MembersInEveryStoredForm) {
  const std::string head = "-" + dir.File("one.twz") + "\n";
  const std::string a = dir.File("a.tda") + "\n";
  // The missing file stands before a.tda, so the page of a.tda also shows that the run went on
  // after the message. That page has B1 in it only if $ISO2 was recognised in the stored form
  // under test.
  const struct {
    const char* name;
    std::string list;
  } cases[] = {
      {"windows_1250", head + "\xA3\xB9ka\n$ISO2\n" + dir.File("\x9Fr\xF3" "d\xB3" "a.tda") + "\n" + a},
      {"utf8", head + "Łąka\n$ISO2\n" + dir.File("źródła.tda") + "\n" + a},
      {"utf8_byte_order_mark", "\xEF\xBB\xBF" + head + "Łąka\n$ISO2\n" + dir.File("źródła.tda") + "\n" + a},
  };
  for (const auto& c : cases) {
    // Without this, the page built for the previous case could pass for the one expected now.
    std::filesystem::remove(dir.File("a.html"));
    RecordingWindow w;
    WindowState run(w);
    // A new WindowState does not share the fixture's macro file, which the ISO2 conversion needs.
    run.m_strMacroFile = core.m_strMacroFile;
    run.m_bListOfLists = 1;
    w.entries.Add(List("l.tls", c.list));
    run.ConvertListOfLists();
    std::vector<std::string> messages;
    for (const auto& m : w.messages) messages.push_back(m.caption + " " + m.text);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Uwaga! Nie mogę otworzyć pliku danych " + dir.File("źródła.tda") +
                                "\nOmijam ten plik",
                            "Sukces! Zakończono przetwarzanie listy list"}))
        << c.name;
    EXPECT_EQ(w.texts[IDC_TEMPLATE_NAME], "Łąka") << c.name;
    EXPECT_EQ(Page("a.html"), "1[a w \xb1]\n") << c.name;
  }
}

TEST_F(ListOfListsTest, Failures) {
  const std::string one = dir.File("one.twz");
  // An empty message means that no warning is expected, and finished tells whether the closing
  // success message follows. The first character of a list's first line is dropped whatever it is,
  // so a path without the "-" loses its own first character.
  const struct {
    const char* name;
    std::string list;   // text of l.tls; empty: no such file
    std::string message;
    bool finished;
  } cases[] = {
      {"list_missing", "", "Uwaga! Nie mogę otworzyć pliku listy " + dir.File("l.tls") +
                               "\nPrzerywam działanie", false},
      {"template_missing", "-" + dir.File("none.twz") + "\nN\n" + dir.File("a.tda") + "\n",
       "Uwaga! Nie mogę otworzyć pliku wzorca " + dir.File("none.twz") + "\nPrzerywam działanie",
       false},
      // The path left is relative: taken from the current folder, as no list
      // of lists was loaded.
      {"first_character_dropped", dir.File("one.twz") + "\nN\n",
       "Uwaga! Nie mogę otworzyć pliku wzorca " + FullPath(dir.File("one.twz").substr(1)) +
           "\nPrzerywam działanie", false},
      {"data_missing", "-" + one + "\nN\n" + dir.File("x.tda") + "\n" + dir.File("a.tda") + "\n",
       "Uwaga! Nie mogę otworzyć pliku danych " + dir.File("x.tda") + "\nOmijam ten plik", true},
      // An empty line names no data file and is passed over.
      {"empty_data_lines", "-" + one + "\nN\n\n" + dir.File("a.tda") + "\n\n", "", true},
      {"page_cannot_be_opened", "-" + one + "\nN\n" + dir.File("d.tda") + "\n",
       "Uwaga! Nie mogę otworzyć pliku html " + dir.File("d.html") + "\nPrzerywam działanie", false},
  };
  // A folder under the page's name makes opening d.html for writing fail.
  std::filesystem::create_directory(dir.File("d.html"));
  for (const auto& c : cases) {
    std::filesystem::remove(dir.File("l.tls"));
    if (!c.list.empty()) List("l.tls", c.list);
    RecordingWindow w;
    WindowState run(w);
    run.m_strMacroFile = core.m_strMacroFile;
    run.m_bListOfLists = 1;
    w.entries.Add(dir.File("l.tls"));
    run.ConvertListOfLists();
    std::vector<std::string> messages;
    for (const auto& m : w.messages) messages.push_back(m.caption + " " + m.text);
    std::vector<std::string> expected;
    if (!c.message.empty()) expected.push_back(c.message);
    if (c.finished) expected.push_back("Sukces! Zakończono przetwarzanie listy list");
    EXPECT_EQ(messages, expected) << c.name;
    // A list that stopped the run stays in the window; only a finished one is taken out.
    EXPECT_EQ(w.EntryCount(), c.finished ? 0 : 1) << c.name;
    EXPECT_EQ(w.title, "Kartownik stron WWW") << c.name;
    // The window is new for each case, so the control has an entry here only if the run enabled or
    // disabled it. An aborted run does neither. Using count avoids adding the key, as operator[]
    // would.
    EXPECT_EQ(w.enabled.count(IDC_LOAD_TEMPLATE), c.finished ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(Page("a.html"), "1[a w \xb9]\n");
}

// A run with no lists at all still ends in success and never touches the file progress. A list
// with only a template line, not even ended by a line feed, succeeds too, with a file range of 0.
TEST_F(ListOfListsTest, EmptyListAndListWithoutDataLines) {
  core.ConvertListOfLists();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Sukces! Zakończono przetwarzanie listy list"}));
  EXPECT_EQ(window.pos[IDC_LIST_PROGRESS], 0);
  EXPECT_EQ(window.pos.count(IDC_FILE_PROGRESS), 0u);
  EXPECT_TRUE(window.enabled[IDC_LOAD_TEMPLATE]);

  window.messages.clear();
  window.entries.Add(List("single.tls", "-" + dir.File("one.twz")));
  core.ConvertListOfLists();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Sukces! Zakończono przetwarzanie listy list"}));
  EXPECT_EQ(window.texts[IDC_TEMPLATE_NAME], "");
  EXPECT_EQ(window.range[IDC_FILE_PROGRESS], 0);
  EXPECT_EQ(window.pos[IDC_FILE_PROGRESS], 0);
}

TEST_F(ListOfListsTest, UnterminatedOptionLikeLastLineIsADataLine) {
  window.entries.Add(List("l.tls", "-" + dir.File("one.twz") + "\nN\n" + dir.File("a.tda") + "\n$ISO2"));
  core.ConvertListOfLists();
  EXPECT_FALSE(window.checks[IDC_OPT_ISO2]);
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "Uwaga! Nie mogę otworzyć pliku danych " + FullPath("$ISO2") +
                                "\nOmijam ten plik",
                            "Sukces! Zakończono przetwarzanie listy list"}));
  EXPECT_EQ(Page("a.html"), "1[a w \xb9]\n");
}

TEST_F(ListOfListsTest, LongPathsAreReadWhole) {
  // Each turn adds 41 characters, so the relative path ends at 1 + 8 * 41 = 329. That is longer
  // than the 260 characters of a classic Windows path, while each folder name stays short enough
  // for the file system.
  std::string deep = "d";
  while (deep.size() < 300) deep += "/" + std::string(40, 'x');
  std::filesystem::create_directories(dir.File(deep));
  const std::string data = WriteCrLf(deep + "/a.tda", "<<<1>>>deep");
  const std::string tmpl = WriteCrLf(deep + "/t.twz", "Opis\n<<<1>>>!");
  window.entries.Add(List("l.tls", "-" + tmpl + "\nN\n" + data + "\n"));
  core.ConvertListOfLists();
  EXPECT_EQ(Page(deep + "/a.html"), "deep!");
}

}  // namespace
}  // namespace kartownik

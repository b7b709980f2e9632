/*
 * Checks the two halves of macro handling: reading search and replacement pairs from the named
 * sections of a macro file, and applying such a list to a page. The loader cases run on text in
 * memory through a TextStream, while two further tests go through a file path and a window that
 * records messages. The apply cases build their lists by hand and compare the whole page
 * afterwards. In both halves the order of the commands matters, since each one works on what those
 * before it left.
 */
#include "core/macros.h"

#include <gtest/gtest.h>

#include "fakes/recording_window.h"
#include "fakes/temp_dir.h"

namespace kartownik {
namespace {

// All sections are read through one stream and appended to one list, so the commands come out in
// the order in which the sections are asked for.
MacroList Load(const std::string& file, const std::vector<std::string>& sections) {
  TextStream s(file);
  MacroList list;
  for (const auto& section : sections) LoadMacroSectionFrom(s, list, section);
  return list;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;  // search, replacement

// A list element holds the replacement first; the pairs turn that round, so the expected values
// read in the file's order.
Pairs AsPairs(const MacroList& list) {
  Pairs out;
  for (const auto& m : list) out.emplace_back(m.m_strSearch, m.m_strReplacement);
  return out;
}

// A header must be a whole line, in the same case and without trailing blanks. After it only
// quoted strings count, taken in twos until an empty one, even across another header. In
// header_inside_quotes_counts reading starts after the quoted ISO2 line, so quotes pair up
// shifted: a blank, a line feed, then the text around the second ISO2, then a blank.
TEST(MacroLoaderTest, Sections) {
  const struct {
    const char* name;
    std::string file;
    std::vector<std::string> sections;
    // A pair counts only when both strings are complete and not empty: an empty replacement ends
    // the section and its search text is dropped.
    Pairs pairs;
  } cases[] = {
      {"example_file",
       "ISO2\n\"\xb9\" \"\xb1\"\n\"\"\n\nNBSP\n\" w \" \" w&nbsp;\"  a remark\n\"a\\\\b\" \"a/b\"\n\"\"\n",
       {"ISO2", "NBSP"},
       {{"\xb9", "\xb1"}, {" w ", " w&nbsp;"}, {"a\\b", "a/b"}}},
      {"trailing_blank_on_header", "ISO2 \n\"a\" \"b\"\n\"\"\n", {"ISO2"}, {}},
      {"other_case", "iso2\n\"a\" \"b\"\n\"\"\n", {"ISO2"}, {}},
      {"header_last_line_without_lf", "ISO2", {"ISO2"}, {}},
      {"first_of_two_sections", "X\n\"a\" \"1\" \"\"\nX\n\"a\" \"2\" \"\"\n", {"X"}, {{"a", "1"}}},
      {"header_inside_quotes_counts",
       "A\n\"q\nISO2\n\" \"r\"\n\"\"\nISO2\n\"a\" \"b\"\n\"\"\n", {"ISO2"},
       {{" ", "\n"}, {"\nISO2\n", " "}}},
      {"two_pairs_one_line", "S\n\"a\" \"b\" \"c\" \"d\" \"\"\n", {"S"}, {{"a", "b"}, {"c", "d"}}},
      {"string_over_two_lines", "S\n\"a\nb\" \"c\"\n\"\"\n", {"S"}, {{"a\nb", "c"}}},
      {"backslash_n_is_n", "S\n\"\\n\" \"x\\\"y\"\n\"\"\n", {"S"}, {{"n", "x\"y"}}},
      {"empty_replacement_ends_section", "S\n\"a\" \"\" \"c\" \"d\"\n", {"S"}, {}},
      {"runs_on_without_closing_string", "A\n\"a\" \"1\"\nB\n\"b\" \"2\"\n\"\"\n", {"A"},
       {{"a", "1"}, {"b", "2"}}},
      {"cut_off_string_is_lost", "S\n\"a\" \"1\" \"b\" \"2", {"S"}, {{"a", "1"}}},
      {"search_without_replacement", "S\n\"a\" \"1\" \"b\"", {"S"}, {{"a", "1"}}},
      {"empty_file", "", {"S"}, {}},
      {"missing_section", "A\n\"a\" \"1\" \"\"\n", {"B"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsPairs(Load(c.file, c.sections)), c.pairs) << c.name;
  }
}

TEST(MacroLoaderTest, MissingFileShowsTheMessageOncePerCall) {
  RecordingWindow window;
  MacroList list{{"x", "y"}};
  LoadMacroSection(window, "/nonexistent/default.makro", list, "ISO2");
  LoadMacroSection(window, "/nonexistent/default.makro", list, "NBSP");
  // Stops the test here if a message is missing, as the next lines index into the vector.
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[0].caption, "Uwaga!");
  EXPECT_EQ(window.messages[0].text,
            "Nie powiodło się wczytanie pliku makro\ndalsze przetwarzanie odbędzie się bez "
            "uwzględnienia poleceń makra!");
  // The command that was there before the failed loads is kept, and nothing is added.
  EXPECT_EQ(list.size(), 1u);
}

TEST(MacroLoaderTest, ReadsCrLfFilesFromDisk) {
  ScopedTempDir dir;
  // The CR must not count as part of the header line, or ISO2 would fail to match as it does with
  // a trailing blank.
  const std::string path = dir.Write("default.makro", "ISO2\r\n\"\xb9\" \"\xb1\"\r\n\"\"\r\n");
  RecordingWindow window;
  MacroList list;
  LoadMacroSection(window, path, list, "ISO2");
  EXPECT_EQ(AsPairs(list), (Pairs{{"\xb9", "\xb1"}}));
  EXPECT_TRUE(window.messages.empty());
}

// Each command goes over the page once, left to right, before the next starts. In
// nbsp_after_one_letter_words the first match uses up the blank that the second w needs before it,
// so that one stays. In single_byte_sees_earlier_output ab becomes aa, then bb.
TEST(ApplyMacrosTest, Replacements) {
  const struct {
    const char* name;
    MacroList macros;  // {replacement, search}
    std::string page;
    std::string result;
  } cases[] = {
      {"no_overlap", {{"X", "aa"}}, "aaa", "Xa"},
      {"inserted_text_not_searched_again", {{"ab", "a"}}, "aa", "abab"},
      {"later_command_sees_earlier", {{"b", "a"}, {"c", "b"}}, "ab", "cc"},
      {"case_sensitive", {{"x", "Lamp"}}, "lamp", "lamp"},
      {"empty_list", {}, "page", "page"},
      {"empty_search_changes_nothing", {{"x", ""}}, "page", "page"},
      {"longer_and_shorter", {{"&nbsp;", " "}, {"", "q"}}, "a b q", "a&nbsp;b&nbsp;"},
      {"nbsp_after_one_letter_words", {{" w&nbsp;", " w "}}, "a w w domu", "a w&nbsp;w domu"},
      {"whole_page", {{"Y", "x"}}, "xxxx", "YYYY"},
      {"nul_bytes", {{"-", std::string(1, '\0')}}, std::string("a\0b", 3), "a-b"},
      {"single_bytes_in_one_go", {{"1", "a"}, {"22", "b"}, {"", "c"}}, "abcabc", "122122"},
      {"single_byte_sees_earlier_output", {{"a", "b"}, {"b", "a"}}, "ab", "bb"},
      {"same_length_in_place", {{"xy", "ab"}, {"b", "y"}}, "abab a", "xbxb a"},
      {"shorter_in_place", {{"-", "abc"}}, "abcabcxabc", "--x-"},
      {"single_byte_chain", {{"x", "a"}, {"y", "b"}, {"a", "c"}}, "abc", "xya"},
  };
  for (const auto& c : cases) {
    // ApplyMacros rewrites the page in place, so it gets a copy of the constant case.
    std::string page = c.page;
    ApplyMacros(c.macros, page);
    EXPECT_EQ(page, c.result) << c.name;
  }
}

}  // namespace
}  // namespace kartownik

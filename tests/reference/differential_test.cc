// The program's merge and macro commands against the plain reference
// implementation: first the reference itself on the worked example and the
// formats' edge cases, then both on thousands of generated inputs.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/differential.h"
#include "tests/reference/reference_merge.h"

namespace kartownik::reference {
namespace {

// Fixes the date stamp for the whole fixture, since CompareWithReference asks FormatDateStamp for
// it while the direct Merge calls pass kDate.
class ReferenceTest : public ::testing::Test {
 protected:
  // 5 March 2002, noon UTC: the date of the worked example.
  void SetUp() override { ::setenv("SOURCE_DATE_EPOCH", "1015329600", 1); }
  // Later tests in the same process must not inherit the fixed date.
  void TearDown() override { ::unsetenv("SOURCE_DATE_EPOCH"); }
};

// Has to name the same day as the epoch value in SetUp, or the direct merges and the comparisons
// would test different dates.
const char kDate[] = "05.03.2002";

TEST_F(ReferenceTest, WorkedExample) {
  DiffCase c;
  c.template_bytes =
      "Description: lamp page\r\n"
      "Name: <<<1>>>!\r\n"
      "Price: <<< 2 price>>> EUR\r\n"
      "Extra: <<<3>>>.\r\n"
      "Note: <<<4>>>\r\n"
      "Updated <<<d>>>\r\n";
  // Block 1 ends at the bare "<<<", so the line end after it belongs to no block. Block 2 starts
  // right after its ">>>", so its content is "\n12.50\n" and EUR lands on a line of its own. Block
  // 4 runs to the end of the data with its line feed, which gives the empty line before "Updated".
  // No block 3 exists, so its tag leaves nothing.
  c.data_bytes =
      "Lamp data; this line is ignored.\r\n"
      "<<<1 name>>>Blue lamp<<<\r\n"
      "<<<2>>>\r\n"
      "12.50\r\n"
      "<<<4>>>Fits any desk.\r\n";
  EXPECT_EQ(
      "Name: Blue lamp!\n"
      "Price: \n"
      "12.50\n"
      " EUR\n"
      "Extra: .\n"
      "Note: Fits any desk.\n"
      "\n"
      "Updated 05.03.2002\n",
      Merge(Fold(c.template_bytes), Fold(c.data_bytes), kDate));
  EXPECT_EQ("", CompareWithReference(c));
}

// The reference on the formats' corner cases: it has to be right before it
// can judge. Every row is also run through the program.
TEST_F(ReferenceTest, MergeCornerCases) {
  struct Row {
    const char* name;
    std::string body;  // the template after its description line
    std::string data;
    std::string page;
  };
  // The blocks are out of numeric order, so a lookup by position instead of by number would fail.
  const std::string blocks = "<<<7>>>seven<<<\n<<<5>>>five<<<\n<<<6>>>six<<<\n";
  // Signs are taken in threes. In "<<<<7>>>" the first three open the tag and the fourth is its
  // text, so no number is read; "<<<<<<7>>>" in the data makes two markers, and the second reads
  // 7. In "<<<7>>x>>>y" the x breaks the run of ">", so only the later three close the tag.
  // Numbers are clamped to 32 bits: 99999999999 becomes 2147483647 and finds that block. The
  // strings with a NUL carry explicit lengths, because a plain literal would end at it.
  const std::vector<Row> rows = {
      {"two_lt_is_text", "a<<b>", blocks, "a<<b>"},
      {"four_lt_tag_has_no_number", "x<<<<7>>>y", blocks, "xy"},
      {"lt_inside_tag_opens_nothing", "<<<5 <<<6>>>", blocks, "five"},
      {"fourth_gt_is_text", "<<<7>>>>x", blocks, "seven>x"},
      {"capital_d_is_numberless_block_tag", "<<<D>>>", blocks, ""},
      {"blank_before_d_is_block_tag", "<<< d>>>", blocks, ""},
      {"date_tag_ignores_its_text", "<<<date of issue>>>", blocks, kDate},
      {"date_tag_cut_off", "a<<<d", blocks, std::string("a") + kDate},
      {"block_tag_cut_off", "a<<<7", blocks, "a"},
      {"block_tag_cut_off_after_gt", "a<<<7>>", blocks, "a"},
      {"same_tag_twice", "<<<7>>><<<7>>>", blocks, "sevenseven"},
      {"leading_zeros_and_plus", "<<<07 x>>>", "<<<+7 title>>>seven", "seven"},
      {"negative_numbers", "<<<-3>>>", "<<<-3>>>minus", "minus"},
      {"number_on_next_line", "<<<\n7>>>", blocks, "seven"},
      {"first_of_two_blocks_wins", "<<<7>>>", "<<<7>>>one<<<7>>>two", "one"},
      {"block_runs_to_end", "<<<7>>>", "<<<7>>>to the\nend\n", "to the\nend\n"},
      {"header_never_closes", "a<<<7>>>b", "<<<7 title", "ab"},
      {"missing_block", "a<<<8>>>b", blocks, "ab"},
      {"content_keeps_lt_gt", "<<<7>>>", "<<<7>>>a<<b>c>>>d", "a<<b>c>>>d"},
      {"content_starts_with_gt", "<<<7>>>", "<<<7>>>>x", ">x"},
      {"four_lt_marker_begins_no_block", "<<<7>>>", "<<<<7>>>no", ""},
      {"six_lt_marker_is_a_marker", "<<<7>>>", "<<<<<<7>>>yes", "yes"},
      {"marker_in_a_title_counts", "<<<7>>>", "<<<1 <<<7>>>in title<<<", "in title"},
      {"huge_numbers_saturate", "<<<99999999999>>>", "<<<2147483647>>>max", "max"},
      {"huge_negative_saturates", "<<<-99999999999>>>", "<<<-2147483648>>>min", "min"},
      {"gt_in_tag_restarts_count", "<<<7>>x>>>y", blocks, "seveny"},
      {"nul_and_ff_are_text", std::string("a\0\xff<<<7>>>", 10), std::string("<<<7>>>\xff\0b", 10),
       std::string("a\0\xff\xff\0b", 6)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The hand-written page judges the reference first; only then is the program compared with it.
    // The second call uses "\r\n" after the description, so folding takes part as well.
    EXPECT_EQ(row.page, Merge("description\n" + row.body, row.data, kDate));
    EXPECT_EQ("", CompareWithReference({"description\r\n" + row.body, row.data, "", {}}));
  }
}

TEST_F(ReferenceTest, WholeTemplateCornerCases) {
  struct Row {
    const char* name;
    std::string template_bytes;
    std::string page;
  };
  // Everything up to the first line feed is description, so a template without one gives an empty
  // page even if it holds a tag. Only a CR directly before a line feed is dropped: "b\r\r\n"
  // becomes "b\r\n".
  const std::vector<Row> rows = {
      {"one_line_template", "description only\r\n", ""},
      {"no_line_feed_at_all", "<<<d>>> text", ""},
      {"empty_template", "", ""},
      {"crlf_folds_lone_cr_stays", "d\r\na\rb\r\r\n", "a\rb\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.page, Merge(Fold(row.template_bytes), "", kDate));
    EXPECT_EQ("", CompareWithReference({row.template_bytes, "", "", {}}));
  }
}

TEST_F(ReferenceTest, MacroLoaderCornerCases) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<Macro> macros;  // loaded for section "S"
  };
  // A header is a whole line equal to the name and ended by a line feed; the search for it ignores
  // quotes. After it, text outside quotes is skipped and strings are read in pairs until one is
  // empty or the file ends, so "T" in the unclosed section is a mere remark. A backslash makes the
  // next character literal, so \n gives the letter n. A pair cut off by the end of the file is
  // dropped.
  const std::vector<Row> rows = {
      {"header_with_trailing_blank", "S \n\"a\" \"b\" \"\"\n", {}},
      {"header_in_other_case", "s\n\"a\" \"b\" \"\"\n", {}},
      {"header_is_last_line_without_lf", "\"a\" \"b\" \"\"\nS", {}},
      {"first_of_two_sections", "S\n\"a\" \"b\" \"\"\nS\n\"c\" \"d\" \"\"\n", {{"a", "b"}}},
      {"header_inside_quotes_counts", "\"x\nS\n\"a\" \"b\" \"\"\nS\n\"c\" \"d\" \"\"\n", {{"a", "b"}}},
      {"two_pairs_on_one_line", "S\n\"a\" \"b\" \"c\" \"d\" \"\"\n", {{"a", "b"}, {"c", "d"}}},
      {"string_over_two_lines", "S\n\"a\nb\" \"x\" \"\"\n", {{"a\nb", "x"}}},
      {"escapes", "S\n\"\\n\" \"\\\"\\\\\" \"\"\n", {{"n", "\"\\"}}},
      {"empty_replacement_ends_section", "S\n\"a\" \"\" \"c\" \"d\" \"\"\n", {}},
      {"unclosed_section_runs_on", "S\n\"a\" \"b\"\nT\n\"c\" \"d\"\n\"\"\n", {{"a", "b"}, {"c", "d"}}},
      {"string_cut_off_by_end", "S\n\"a\" \"b", {}},
      {"escape_cut_off_by_end", "S\n\"a\" \"b\\", {}},
      {"remarks_between_pairs", "S\nremark \"a\" then \"b\" \\ \"\" \n", {{"a", "b"}}},
      {"empty_file", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Macro> got;
    LoadSection(row.file, "S", got);
    // Prints both counts on failure; the EXPECT_TRUE after it can only say that the lists differ.
    EXPECT_EQ(row.macros.size(), got.size());
    EXPECT_TRUE(row.macros == got);
    // The template is a description only, so the page is empty and the loaded commands are what is
    // compared. Loading T as well covers a second section read from the same file.
    EXPECT_EQ("", CompareWithReference({"d\n", "", row.file, {"S", "T"}}));
  }
}

TEST_F(ReferenceTest, ApplyCornerCases) {
  struct Row {
    const char* name;
    std::vector<Macro> macros;
    std::string page;
    std::string result;
  };
  // A command goes through the page once from left to right and skips what it has inserted: "aaa"
  // with aa -> X gives "Xa". The next command then sees the finished result: "ab" becomes "bb",
  // then "cc". These rows test the reference alone.
  const std::vector<Row> rows = {
      {"no_overlap", {{"aa", "X"}}, "aaa", "Xa"},
      {"inserted_text_not_searched_again", {{"a", "ab"}}, "aa", "abab"},
      {"later_command_sees_earlier_result", {{"a", "b"}, {"b", "c"}}, "ab", "cc"},
      {"case_sensitive", {{"Lamp", "X"}}, "lamp", "lamp"},
      {"empty_search_changes_nothing", {{"", "X"}}, "ab", "ab"},
      {"empty_list", {}, "ab", "ab"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string page = row.page;
    Apply(row.macros, page);
    EXPECT_EQ(row.result, page);
  }
}

// Inputs assembled from the formats' tokens, so that tags, markers, numbers,
// quotes and section headers meet in every combination.
class Generator {
 public:
  // One generator per seed, so the seed printed with a failure is enough to build that case again
  // without running the ones before it.
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string Pick(const std::vector<std::string>& tokens, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += tokens[Below(tokens.size())];
    return out;
  }
  // Gives 0 to n - 1. n must be at least 1, since n - 1 would wrap around for 0.
  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

  DiffCase Next() {
    // A token listed several times is drawn more often, which makes complete tags likely. The NUL
    // needs its length given, or the token would be an empty string. The long numbers lie on both
    // sides of the 32-bit limits.
    static const std::vector<std::string> kMerge = {
        "<<<", "<<<", "<<<", ">>>", ">>>", ">>>", "<", ">", "<<", ">>", "d", "D", "0", "1", "2", "3",
        "7", "07", "-1", "+2", "-", "+", " ", "\t", "\n", "\n", "\r\n", "\r", "x", "text ",
        std::string("\0", 1), "\xff", "\x1a", "99999999999", "2147483647", "2147483648",
        "-2147483648", "-2147483649", "<<<1>>>", "<<<2 title>>>", "<<<d>>>", "<<<<"};
    // "ISO2 \n" is a near miss: the trailing blank keeps it from being a header.
    static const std::vector<std::string> kMacro = {
        "\"", "\"", "\"", "\"\"", "\\", "\\\"", "\\\\", "\\n", "a", "b", "ab", "<", "1", " ",
        "\n", "\r\n", "ISO2\n", "NBSP\n", "EMAIL\n", "ISO1\n", "ISO2 \n", "S\n", "\"a\" \"b\"",
        "\"1\" \"one\"", "\"<<<\" \"[\"", "\"\\\\\" \"/\"", "remark"};
    DiffCase c;
    // One case in ten gets no description line, so whatever comes before the first line feed is
    // taken for it. Below(40) allows 0 to 39 tokens, so empty files occur too.
    c.template_bytes = (Below(10) == 0 ? "" : "desc\r\n") + Pick(kMerge, static_cast<int>(Below(40)));
    c.data_bytes = Pick(kMerge, static_cast<int>(Below(60)));
    c.macro_bytes = Pick(kMacro, static_cast<int>(Below(40)));
    static const std::vector<std::string> kSections = {"EMAIL", "ISO2", "ISO1", "NBSP", "S"};
    // Each section is in or out by an even draw, and those chosen keep this order; the list may be
    // empty.
    for (const std::string& s : kSections) {
      if (Below(2) == 0) c.sections.push_back(s);
    }
    return c;
  }

 private:
  std::mt19937 rng_;
};

TEST_F(ReferenceTest, GeneratedInputsAgree) {
  constexpr unsigned kCases = 5000;
  int failures = 0;
  // Stops after five differences, so that one broken rule does not fill the log with thousands of
  // reports.
  for (unsigned seed = 1; seed <= kCases && failures < 5; ++seed) {
    const DiffCase c = Generator(seed).Next();
    const std::string difference = CompareWithReference(c);
    EXPECT_EQ("", difference) << "seed " << seed;
    if (!difference.empty()) ++failures;
  }
}

}  // namespace
}  // namespace kartownik::reference

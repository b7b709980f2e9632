/*
 * Checks how a template and a data text become a page, and the number rule that tags and block
 * markers share. Merge wraps two strings in streams, pins the date and returns the page. In these
 * cases the template's first line is a description and stays off the page, a <<<n>>> tag gives way
 * to the content behind the marker with the same number, and a tag starting with d gives the date.
 * The cases with real files go through Open instead, which covers the folding of CR LF.
 */
#include "core/template_merge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "core/number_rule.h"
#include "fakes/temp_dir.h"
#include "fakes/test_env.h"

namespace kartownik {
namespace {

// Merges folded template and data texts as the runs do, with a fixed date.
std::string Merge(const std::string& template_text, const std::string& data_text) {
  // This is noon UTC, so the day stays the 5th in UTC and in zones less than 12 hours away from
  // it.
  SetEnv("SOURCE_DATE_EPOCH", "1015329600");  // 5 March 2002
  TextStream t(template_text);
  TextStream d(data_text);
  std::string page;
  MergeTemplate(t, d, page);
  return page;
}

TEST(MergeTest, WorkedExampleGivesThePageShown) {
  const std::string dir = std::string(KARTOWNIK_TEST_DATA) + "/worked_example/";
  TextStream t, d;
  ASSERT_TRUE(t.Open(dir + "lamp.twz"));
  ASSERT_TRUE(d.Open(dir + "lamp.tda"));
  SetEnv("SOURCE_DATE_EPOCH", "1015329600");
  std::string page;
  MergeTemplate(t, d, page);
  // Read gives the stored bytes, so the line ends are folded here to compare with a page built
  // from folded streams.
  std::string expected = ScopedTempDir::Read(dir + "lamp.html");
  FoldLineEnds(expected);
  EXPECT_EQ(page, expected);
  EXPECT_EQ(page,
            "Name: Blue lamp!\nPrice: \n12.50\n EUR\nExtra: .\nNote: Fits any desk.\n\n"
            "Updated 05.03.2002\n");
}

TEST(MergeTest, TagsAndBlocks) {
  // Block 5 "five", 6 "six", 7 "seven" (with a line feed), -3 "minus".
  const std::string data = "ignored<<<5>>>five<<<6 title>>>six<<<7>>>seven\n<<<-3>>>minus<<<";
  // A tag runs from its first three < to the next >>>: in "<<<5 <<<6>>>" the number is 5 and the
  // rest is comment, so the page is "five". In "a<<<<<<1>>>" the tag text "<<<1" starts with no
  // digit, so the tag gives nothing.
  const struct {
    const char* name;
    // Not a const char*, which would end at the NUL in nul_bytes: its length 9 is "a", the NUL and
    // the seven characters of the tag.
    std::string body;
    std::string data;
    std::string page;
  } cases[] = {
      {"two_lt_no_tag", "a<<b>", data, "a<<b>"},
      {"four_lt_is_tag_without_number", "x<<<<7>>>y", data, "xy"},
      {"tag_inside_tag", "<<<5 <<<6>>>", data, "five"},
      {"fourth_gt_is_text", "<<<7>>>>x", data, "seven\n>x"},
      {"capital_d_is_block_tag", "a<<<D>>>b", data, "ab"},
      {"d_after_blank_is_block_tag", "a<<< d>>>b", data, "ab"},
      {"date_with_comment", "<<<date of issue>>>", data, "05.03.2002"},
      {"date_cut_off", "a<<<d never closed", data, "a05.03.2002"},
      {"block_cut_off", "a<<<7 never closed", data, "a"},
      {"same_tag_twice", "<<<6>>>|<<<6>>>", data, "six|six"},
      {"zero_and_plus_sign", "<<<07 x>>>", "<<<+7 title>>>seven", "seven"},
      {"negative", "<<<-3>>>", data, "minus"},
      {"number_on_next_line", "<<<\n7>>>", data, "seven\n"},
      {"first_of_two_blocks", "<<<7>>>", "<<<7>>>first<<<7>>>second", "first"},
      {"block_to_end_of_file", "<<<7>>>", "<<<7>>>to the end\n", "to the end\n"},
      {"header_never_closed", "a<<<7>>>b", "<<<7 title", "ab"},
      {"missing_block", "a<<<8>>>b", data, "ab"},
      {"content_verbatim", "<<<1>>>", "<<<1>>>a << b > c >>> d", "a << b > c >>> d"},
      {"content_starts_with_gt", "<<<7>>>", "<<<7>>>>x", ">x"},
      {"four_lt_marker_is_no_block", "<<<7>>>", "<<<<7>>>no", ""},
      {"marker_inside_title_counts", "<<<7>>>", "<<<3 see <<<7>>>seven", "seven"},
      {"end_marker_ends_content", "<<<1>>>", "<<<1>>>one<<< junk <<<2>>>two", "one"},
      {"byte_ff", "\xff<<<1>>>", "<<<1>>>\xff", "\xff\xff"},
      {"nul_bytes", std::string("a\0<<<1>>>", 9), std::string("<<<1>>>\0b", 9),
       std::string("a\0\0b", 4)},
      {"sign_without_digits", "<<<-x>>>", data, ""},
      {"lt_run_before_tag", "a<<<<<<1>>>", "<<<1>>>one", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Merge("description\n" + c.body, c.data), c.page) << c.name;
  }
}

TEST(MergeTest, TemplateWithoutBodyGivesAnEmptyPage) {
  EXPECT_EQ(Merge("only a description", "<<<1>>>x"), "");
  EXPECT_EQ(Merge("", ""), "");
  EXPECT_EQ(Merge("description\n", "<<<1>>>x"), "");
}

TEST(MergeTest, CrLfFilesGiveSingleLineFeeds) {
  ScopedTempDir dir;
  TextStream t, d;
  ASSERT_TRUE(t.Open(dir.Write("t.twz", "desc\r\nA <<<1>>>\r\nB\r\n")));
  // The bare <<< ends the content right after y, so the line feed behind it on the page is the
  // template's own.
  ASSERT_TRUE(d.Open(dir.Write("d.tda", "<<<1>>>x\r\ny<<<")));
  std::string page;
  MergeTemplate(t, d, page);
  EXPECT_EQ(page, "A x\ny\nB\n");
}

TEST(MergeTest, OneTemplateServesManyPages) {
  // One stream serves all three merges; if a merge left it spent, the second page would come out
  // empty.
  TextStream t("d\n<<<1>>>.");
  for (const char* value : {"a", "b", "c"}) {
    TextStream d(std::string("<<<1>>>") + value);
    std::string page;
    MergeTemplate(t, d, page);
    EXPECT_EQ(page, std::string(value) + ".");
  }
}

TEST(NumberRuleTest, ReadsAndStopsWhereTheRuleSays) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    const char* name;
    std::string text;
    bool found;
    std::int32_t value;
    // Where pos must stand even when no number is found: "+-5" stops at 1, behind the one sign
    // taken. Saturated numbers still use up all their digits, hence 23.
    std::size_t stop;
  } cases[] = {
      {"plain", "12x", true, 12, 2},
      {"white_space", " \t\r\n\v\f7>", true, 7, 7},
      {"plus", "+007 ", true, 7, 4},
      {"minus", "-3>", true, -3, 2},
      {"no_digit", "  x", false, 0, 2},
      {"sign_only", "-x", false, 0, 1},
      {"two_signs", "+-5", false, 0, 1},
      {"empty", "", false, 0, 0},
      {"int_max", "2147483647", true, kMax, 10},
      {"past_int_max_saturates", "2147483648", true, kMax, 10},
      {"huge_saturates", "99999999999999999999999", true, kMax, 23},
      {"int_min", "-2147483648", true, kMin, 11},
      {"past_int_min_saturates", "-2147483649", true, kMin, 11},
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    std::int32_t value = 0;
    EXPECT_EQ(ReadRuleNumber(c.text, pos, value), c.found) << c.name;
    // On failure only the position is checked, not the value.
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.name;
    }
    EXPECT_EQ(pos, c.stop) << c.name;
  }
  // Tags and markers share the rule, so huge numbers meet each other.
  EXPECT_EQ(Merge("d\n<<<99999999999>>>", "<<<2147483647>>>max"), "max");
}

TEST(MergeTest, TenThousandBlocksAndTags) {
  std::string data, body, expected;
  for (int i = 0; i < 10000; ++i) data += "<<<" + std::to_string(i) + ">>>v" + std::to_string(i);
  // Runs downwards, 9999, 9996 and so on to 0, so each of the 3334 tags wants a block that lies
  // before the last one used.
  for (int i = 9999; i >= 0; i -= 3) {
    body += "<<<" + std::to_string(i) + ">>>,";
    expected += "v" + std::to_string(i) + ",";
  }
  EXPECT_EQ(Merge("d\n" + body, data), expected);
}

}  // namespace
}  // namespace kartownik

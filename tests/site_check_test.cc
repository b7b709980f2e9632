// The check of a site: the scanners that find tags, markers and links by the
// merge's rules, how a link names a file, and a whole dry run over a small
// site with one fault of each kind.
#include <gtest/gtest.h>

#include "core/site_check.h"
#include "run_fixture.h"

namespace kartownik {
namespace {

// Flattens a scan into one string, so that a single comparison checks numbers, lines and order.
// Each block leaves a trailing blank, the unclosed mark does not, hence expected texts such as
// "1@2 " and "1@2 unclosed@3". An unclosed_line of 0 prints nothing.
std::string Tags(const TemplateTags& tags) {
  std::string out;
  for (const TemplateTag& tag : tags.blocks) {
    out += std::to_string(tag.number) + "@" + std::to_string(tag.line) + " ";
  }
  if (tags.unclosed_line > 0) out += "unclosed@" + std::to_string(tags.unclosed_line);
  return out;
}

TEST(SiteCheckTest, TemplateTags) {
  const struct {
    const char* name;
    const char* text;
    const char* tags;
  } cases[] = {
      {"description_line_is_not_read", "<<<1>>>\nx<<<2>>>\n", "2@2 "},
      {"no_body", "<<<1>>>", ""},
      {"number_rule", "d\n<<< +07 komentarz>>><<<-3>>>", "7@2 -3@2 "},
      {"tag_over_two_lines", "d\na<<<\n5>>>b", "5@2 "},
      {"date_and_numberless_tags_ask_for_nothing", "d\n<<<d>>><<<D>>><<<<9>>>", ""},
      {"second_open_inside_a_tag", "d\n<<<5 <<<6>>>", "5@2 "},
      // The ">>>" of <<<3>>> closes tag 2: 3 is no tag at all.
      {"tag_closed_by_a_later_tags_end", "d\n<<<1>>>\n\n<<<2 no end\n<<<3>>>", "1@2 2@4 "},
      {"unclosed_date_tag", "d\nx\n<<<d", "unclosed@3"},
      {"unclosed_is_the_last_open", "d\n<<<1>>>\n<<<4", "1@2 unclosed@3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tags(ScanTemplateTags(c.text)), c.tags) << c.name;
}

TEST(SiteCheckTest, DataMarkers) {
  const struct {
    const char* name;
    const char* text;
    const char* markers;
  } cases[] = {
      {"blocks_by_line", "opis\n<<<1>>>a<<<\n<<<2 t>>>\nb\n<<<3>>>", "1@2 2@3 3@5 "},
      {"end_marker_and_four_open", "<<<1>>>x<<<\n<<<<7>>>", "1@1 "},
      {"repeated_number", "<<<+7>>>a<<<07>>>b", "7@1 7@1 "},
      {"header_without_close_is_still_a_marker", "<<<4 no end", "4@1 "},
  };
  for (const auto& c : cases) {
    TemplateTags tags;
    // Only blocks is filled, so that Tags can format both kinds of scan; unclosed_line keeps its
    // default.
    tags.blocks = ScanDataMarkers(c.text);
    EXPECT_EQ(Tags(tags), c.markers) << c.name;
  }
}

TEST(SiteCheckTest, LocalLinks) {
  const std::string page =
      "<a href=\"o-nas.html\">x</a> <img SRC='img/a b.png' alt=\"src=no.png\">\n"
      "<a href=http://example.com/>w</a><a href=\"mailto:a@b\"></a><a href=\"#top\"></a>\n"
      "<a href=\"//cdn.example/x.js\"></a> <script src = \"js/app.js?v=2\"></script>\n"
      "<!-- <a href=\"old.html\"> --> href=\"text.html\" <a data-src=\"d.png\" href=\n"
      "'kontakt.html#mapa'></a><a href=\"\"></a><link href=\"data:text/css,x\">\n";
  std::string got;
  for (const PageLink& link : LocalLinks(page)) {
    got += link.target + "@" + std::to_string(link.line) + "|";
  }
  EXPECT_EQ(got, "o-nas.html@1|img/a b.png@1|js/app.js?v=2@3|kontakt.html#mapa@5|");
}

TEST(SiteCheckTest, LinkedFile) {
  const struct {
    const char* name;
    const char* link;
    const char* folder;
    const char* file;
  } cases[] = {
      {"relative", "a.html", "/site/sub", "/site/sub/a.html"},
      {"fragment_and_query", "a.html?x=1#y", "/site", "/site/a.html"},
      {"percent_and_amp", "z%C5%82oty&amp;b.html", "/site", "/site/z\xc5\x82oty&b.html"},
      {"root_relative", "/img/a.png", "/site/sub", "/site/img/a.png"},
      {"parent", "../a.html", "/site/sub", "/site/a.html"},
      {"parents_stop_at_the_site", "../../../a.html", "/site/sub", "/site/a.html"},
      {"folder_gives_its_index", "sub/", "/site", "/site/sub/index.html"},
      {"page_outside_the_site", "../a.html", "/other/x", "/other/a.html"},
      {"backslashes_of_pages_made_on_windows", "img\\a.png", "/site/sub", "/site/sub/img/a.png"},
  };
  // The site root is "/site" in every row. Climbing stops there only for pages inside it: from
  // /site/sub the first ".." reaches /site and the other two have no effect, while a page in
  // /other/x may climb to /other.
  for (const auto& c : cases) EXPECT_EQ(LinkedFile(c.link, c.folder, "/site"), c.file) << c.name;
}

class CheckConversionTest : public RunFixture {};

TEST_F(CheckConversionTest, ReportsEachFaultWithFileAndLineAndWritesNothing) {
  WriteCrLf("page.twz",
            "Opis\n<h1><<<1>>></h1>\n<<<2>>>\n<a href=\"b.html\">b</a> <img src=\"img/x.png\">\n"
            "<a href=\"brak.html\">?</a> <<<3 no end\n");
  WriteCrLf("a.tda", "<<<1>>>A<<<\n<<<2>>>ok<<<\n<<<9>>>unused\n");
  WriteCrLf("b.tda", "<<<1>>>B<<<\n<<<2>>>" + std::string(200, 'x') + "<<<\n<<<1>>>again\n");
  dir.Write("img/x.png", "png");
  // The limit lies between the two pages. With line ends counted as one byte, b.html has 11 + 201
  // + 45 + 26 = 283 bytes, the last part ending just before the unclosed tag. a.html has "ok" in
  // place of 200 letters, so 85, and is not reported.
  core.m_nMaxPageSize = 150;
  core.SetTemplatePath(dir.File("page.twz"));
  core.AddDataFiles({dir.File("a.tda"), dir.File("b.tda")});
  const std::vector<Finding> findings = CheckConversion(core, dir.path());
  std::vector<std::string> lines;
  for (const Finding& f : findings) lines.push_back(f.Line());
  const std::string page = dir.File("page.twz");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       page + ":5: znacznik \"<<<\" nie jest zamknięty przez \">>>\": strona "
                              "kończy się przed nim",
                       dir.File("b.tda") + ":3: blok 1 powtórzony: wzorzec wstawia pierwszy, "
                                           "z wiersza 1",
                       dir.File("b.html") + ": strona ma 283 bajtów, więcej niż SIZE (150 bajtów)",
                       dir.File("a.tda") + ":3: blok 9 nie jest używany przez wzorzec " + page,
                       dir.File("b.html") + ":4: odnośnik \"brak.html\" wskazuje nieistniejący plik",
                       dir.File("a.html") + ":4: odnośnik \"brak.html\" wskazuje nieistniejący plik",
                   }));
  // Findings alone neither raise the run's status nor show a message.
  EXPECT_EQ(core.LastRunStatus(), 0);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.tda", "b.tda", "img/x.png", "page.twz"}))
      << "the link to b.html is sound: the run makes that page";
}

TEST_F(CheckConversionTest, MissingBlockIsReportedAtTheTagPerDataFile) {
  WriteCrLf("page.twz", "Opis\n<<<1>>>\n<<<4>>>\n");
  WriteCrLf("a.tda", "<<<1>>>A\n");
  // ScanDataMarkers would list this 4 as a marker, but without its ">>>" it does not supply block
  // 4, so b.tda is reported just like a.tda, which has no such marker.
  WriteCrLf("b.tda", "<<<1>>>B<<<4 header never closed\n");
  core.SetTemplatePath(dir.File("page.twz"));
  core.AddDataFiles({dir.File("a.tda"), dir.File("b.tda"), dir.File("missing.tda")});
  std::vector<std::string> lines;
  for (const Finding& f : CheckConversion(core, dir.path())) lines.push_back(f.Line());
  // missing.tda adds no finding of its own; it shows only in the run status below.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       dir.File("page.twz") + ":3: plik danych " + dir.File("b.tda") +
                           " nie ma bloku 4",
                       dir.File("page.twz") + ":3: plik danych " + dir.File("a.tda") +
                           " nie ma bloku 4",
                   }));
  EXPECT_EQ(core.LastRunStatus(), 1) << "the missing data file is the run's own warning";
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.tda", "b.tda", "page.twz"}));
}

}  // namespace
}  // namespace kartownik

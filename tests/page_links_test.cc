// The references of pages and style sheets.
#include <gtest/gtest.h>

#include <string>

#include "core/page_links.h"

namespace kartownik {
namespace {

std::string Shown(const std::vector<PageReference>& refs) {
  std::string out;
  for (const PageReference& ref : refs) {
    out += ref.target + "@" + std::to_string(ref.line) + (ref.href_or_src ? "*" : "") + "|";
  }
  return out;
}

TEST(PageLinks, ReferencesOfHtmlAndCss) {
  const std::string html =
      "<HTML><HEAD><LINK REL=stylesheet HREF=\"styl.css\">\n"
      "<style>body { background: url( 'tlo.png' ) } @import \"druk.css\";</style>\n"
      "<script>var s = \"<img src='nie.gif'>\";</script></HEAD>\n"
      "<BODY BACKGROUND=tlo.gif><!-- <img src=\"komentarz.gif\"> -->\n"
      "<a href='a.html?x=1&amp;y=2#góra'>a</a> <img alt=\"src=nie\" src = logo.gif>\n"
      "<img srcset=\"m.jpg 1x,\n d.jpg 2x\"><p style=\"background:url(p.gif)\">\n";
  // Targets stay as written, with "&amp;" undecoded and the fragment kept; background, srcset and
  // CSS references carry no star.
  EXPECT_EQ(Shown(PageReferences(html, false)),
            "styl.css@1*|tlo.png@2|druk.css@2|tlo.gif@4|a.html?x=1&amp;y=2#góra@5*|logo.gif@5*|"
            "m.jpg@6|d.jpg@7|p.gif@7|");
  EXPECT_EQ(Shown(PageReferences("/* url(x.png) */\na { b: url(\"y.png\") }", true)), "y.png@2|");
}

TEST(PageLinks, IsLocalReference) {
  for (const char* local : {"a.html", "/img/a.png", "../a.html", "sub/", "żółw.gif"}) {
    EXPECT_TRUE(IsLocalReference(local)) << local;
  }
  // "//cdn.example.org/x.js" starts with a slash as "/img/a.png" does, but names a host.
  for (const char* other : {"", "#top", "?q=1", "//cdn.example.org/x.js", "http://example.org/",
                            "mailto:jan@example.org", "data:text/css,x"}) {
    EXPECT_FALSE(IsLocalReference(other)) << other;
  }
}

}  // namespace
}  // namespace kartownik

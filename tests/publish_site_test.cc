// What goes to the server: never-sent files, patterns, references, the
// selection of a site folder, and the manifest's format and comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/publish_manifest.h"
#include "cli/publish_site.h"
#include "fakes/temp_dir.h"

namespace kartownik {
namespace {

// Checks which files of a site folder go to the server and how the manifest decides what to send
// again. Path rules come first, by themselves: names that are never sent, then patterns, then the
// rules file that holds such patterns. SelectSite then joins them with the references found in
// pages and styles. The manifest tests write entries as text and read them back, hash a file, and
// compare a local with a remote manifest to get a plan.
TEST(PublishSite, NeverPublished) {
  struct Row {
    const char* path;
    bool never;
  };
  // Extensions count in any letter case and in any folder, while kartownik.conf counts only as the
  // whole name, so stary-kartownik.conf is sent.
  const Row rows[] = {
      {"index.html", false},
      {"obrazki/logo.gif", false},
      {"styl.css", false},
      {".htaccess", false},
      {"strona.tda", true},
      {"dane/STRONA.TDA", true},
      {"wzorzec.twz", true},
      {"Lista.Tls", true},
      {"etc/default.makro", true},
      {"kartownik.conf", true},
      {"stary-kartownik.conf", false},
      {".index.html.1234-5.tmp", true},   // a page's replacement under way
      {"a/.index.html.kartownik-part", true},  // an upload under way
      {".kartownik-manifest", true},
      {".kartownik-publikuj", true},
      {"zła\nnazwa.html", true},
  };
  for (const Row& row : rows) EXPECT_EQ(NeverPublished(row.path), row.never) << row.path;
}

TEST(PublishSite, PatternMatches) {
  struct Row {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Row rows[] = {
      {"*.gif", "logo.gif", true},
      {"*.gif", "obrazki/galeria/logo.gif", true},  // no '/': the name in any folder
      {"obrazki/*.gif", "obrazki/logo.gif", true},
      {"obrazki/*.gif", "obrazki/galeria/logo.gif", false},
      {"obrazki/**", "obrazki/galeria/logo.gif", true},
      {"**/*.psd", "a/b/c.psd", true},
      {"**/*.psd", "c.psd", true},
      {"/robots.txt", "robots.txt", true},
      {"/robots.txt", "a/robots.txt", false},
      {"a/**/b.txt", "a/b.txt", true},
      {"a/**/b.txt", "a/x/y/b.txt", true},
      {"a/**/b.txt", "ax/b.txt", false},
      {"log?.txt", "log1.txt", true},
      {"log?.txt", "log12.txt", false},
      {"źródła/*", "źródła/plik.js", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(PatternMatches(row.pattern, row.path), row.matches) << row.pattern << " " << row.path;
  }
}

TEST(PublishSite, ParseRules) {
  PublishRules rules;
  // A bare line and one with + both include, and - excludes. Comments, blank lines, the carriage
  // return and the blanks around a pattern are dropped, so "  - *.bak  " leaves "*.bak".
  ParseRules("# obrazki\r\nobrazki/**\r\n+ robots.txt\n-  **/*.psd\n\n  - *.bak  \n", rules);
  EXPECT_EQ(rules.include, (std::vector<std::string>{"obrazki/**", "robots.txt"}));
  EXPECT_EQ(rules.exclude, (std::vector<std::string>{"**/*.psd", "*.bak"}));
}

TEST(PublishSite, SelectSiteFollowsReferencesAndRules) {
  ScopedTempDir dir;
  dir.Write("index.html", "<link href=styl.css rel=stylesheet><img src=\"obrazki/żółw.gif\">"
                          "<a href=\"ręczna.html\">x</a><a href=brak.html>y</a>"
                          "<a href=strona.tda>dane</a>");
  dir.Write("styl.css", "body { background: url(obrazki/tło.png) }");
  dir.Write("obrazki/żółw.gif", "GIF");
  dir.Write("obrazki/tło.png", "PNG");
  dir.Write("obrazki/szkic.psd", "PSD");
  // Reached only through the link in index.html, so its place in the result shows that linked
  // pages are selected as well.
  dir.Write("ręczna.html", "<img src=\"obrazki/ręczna.gif\">");
  dir.Write("obrazki/ręczna.gif", "GIF");
  dir.Write("strona.tda", "dane");
  dir.Write("wzorzec.twz", "wzorzec");
  dir.Write("robots.txt", "User-agent: *");
  dir.Write("niepotrzebny.txt", "x");
  PublishRules rules;
  rules.include = {"robots.txt", "obrazki/*"};
  rules.exclude = {"*.psd"};
  const std::string root = dir.path() + "/";
  const SiteSelection selection =
      SelectSite(root, {root + "index.html", "/gdzie/indziej/strona.html"}, rules);
  // The order is that of bytes: robots.txt precedes ręczna.html because 'o' is below the first
  // UTF-8 byte of 'ę'.
  EXPECT_EQ(selection.files,
            (std::vector<std::string>{"index.html", "obrazki/ręczna.gif", "obrazki/tło.png",
                                      "obrazki/żółw.gif", "robots.txt", "ręczna.html",
                                      "styl.css"}));
  EXPECT_EQ(selection.outside, (std::vector<std::string>{"/gdzie/indziej/strona.html"}));
  // strona.tda is referenced too, but it exists and is never sent, so it appears neither here nor
  // among the files.
  EXPECT_EQ(selection.missing, (std::vector<std::string>{"brak.html"}));
}

TEST(PublishManifest, FormatsAndParsesBack) {
  Manifest manifest;
  manifest["index.html"] = {std::string(64, 'a'), 12};
  manifest["obrazki/żółw 100%.gif"] = {std::string(64, '0'), 0};
  const std::string text = FormatManifest(manifest);
  EXPECT_EQ(text.substr(0, text.find('\n')), "# kartownik-manifest 1");
  // A percent sign in a path is written as %25, while the space stays as it is: the path is the
  // last field and runs to the line's end.
  EXPECT_NE(text.find(" 0 obrazki/żółw 100%25.gif\n"), std::string::npos);
  Manifest back;
  ASSERT_TRUE(ParseManifest(text, back));
  EXPECT_EQ(back.size(), 2u);
  EXPECT_EQ(back["obrazki/żółw 100%.gif"].size, 0u);
  EXPECT_EQ(back["index.html"].sha256, std::string(64, 'a'));

  // The number is read even for versions ParseManifest refuses; 0 means that the text has no
  // manifest header.
  EXPECT_EQ(ManifestVersion(text), 1);
  EXPECT_EQ(ManifestVersion("# kartownik-manifest 12\nx"), 12);
  EXPECT_EQ(ManifestVersion("<html>"), 0);

  // Not understood: nothing is taken from it.
  for (const std::string& bad : {std::string(), std::string("# kartownik-manifest 2\n"),
                                "# kartownik-manifest 1\n" + std::string(63, 'a') + " 1 x\n",
                                "# kartownik-manifest 1\n" + std::string(64, 'a') + " 1x x\n",
                                "# kartownik-manifest 1\n" + std::string(64, 'a') + " 1 %zz\n"}) {
    // An entry is put in before each round, so the check below shows that a refused text empties
    // the map.
    back["x"] = {};
    EXPECT_FALSE(ParseManifest(bad, back)) << bad;
    EXPECT_TRUE(back.empty());
  }
}

TEST(PublishManifest, HashFileAndPlan) {
  ScopedTempDir dir;
  ManifestEntry abc;
  ASSERT_TRUE(HashFile(dir.Write("abc", "abc"), abc));
  EXPECT_EQ(abc.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(abc.size, 3u);
  // The plan below still uses abc: its 9 bytes to send hold only if this failed call leaves the
  // size at 3.
  EXPECT_FALSE(HashFile(dir.File("brak"), abc));

  const ManifestEntry other{std::string(64, 'b'), 3};
  const ManifestEntry longer{abc.sha256, 4};
  // "changed" differs in its hash, "resized" only in its size, and "new" is not on the server.
  // Each is 3 bytes long locally, so 9 bytes are to be sent.
  const Manifest local = {{"same", abc}, {"changed", abc}, {"resized", abc}, {"new", abc}};
  const Manifest remote = {{"same", abc}, {"changed", other}, {"resized", longer}, {"gone", abc}};
  // With false as the last argument "gone" is left on the server; only the second plan, made with
  // true, removes it.
  PublishPlan plan = PlanPublish(local, remote, false);
  EXPECT_EQ(plan.send, (std::vector<std::string>{"changed", "new", "resized"}));
  EXPECT_TRUE(plan.remove.empty());
  EXPECT_EQ(plan.unchanged, 1u);
  EXPECT_EQ(plan.send_bytes, 9u);
  plan = PlanPublish(local, remote, true);
  EXPECT_EQ(plan.remove, (std::vector<std::string>{"gone"}));
}

}  // namespace
}  // namespace kartownik

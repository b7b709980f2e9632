// UTF-8 pages, recognised sources and the user's own sections, with the
// bundled macro file. Expected pages come from the reference merge and macro
// loader, with the encodings done by iconv(3); every UTF-8 or ISO-8859-2 page
// must also convert cleanly with iconv.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>

#include "core/options.h"
#include "core/page_encoding.h"
#include "core/template_merge.h"
#include "core/texts.h"
#include "files/list_file.h"
#include "platform/cp1250.h"
#include "tests/reference/reference_merge.h"
#include "tests/run_fixture.h"

namespace kartownik {
namespace {

// Converts in whole; false when iconv refuses any byte of it.
bool Iconv(const char* from, const char* to, const std::string& in, std::string& out) {
  // iconv_open takes the target encoding first, the reverse of this function's own order.
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // ASCII turned into UTF-32LE grows fourfold, the largest growth the calls here can cause, so
  // iconv does not stop for lack of room.
  out.assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  // iconv moves both pointers on and counts both lengths down. A character cut off at the end of
  // the input is an error too, so such text is refused.
  const bool ok = ::iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
                  src_left == 0;
  ::iconv_close(cd);
  // dst_left is the unused room, so this cuts off the padding. After a refusal, out keeps what was
  // converted before the bad byte.
  out.resize(out.size() - dst_left);
  return ok;
}

std::string Conv(const char* from, const char* to, const std::string& in) {
  std::string out;
  // A refusal marks the test as failed but does not stop it; the caller goes on with the part
  // converted so far.
  EXPECT_TRUE(Iconv(from, to, in, out)) << from << " -> " << to;
  return out;
}

// UTF-8 text as ISO-8859-2, each character iconv cannot put there as "&#N;".
std::string ToIso2WithReferences(const std::string& utf8) {
  // Every character takes four bytes here, so the loop can try them one at a time. Naming the byte
  // order keeps iconv from putting a byte order mark in front, which would be taken for a
  // character.
  const std::string wide = Conv("UTF-8", "UTF-32LE", utf8);
  std::string out;
  for (std::size_t i = 0; i + 4 <= wide.size(); i += 4) {
    std::string one;
    if (Iconv("UTF-32LE", "ISO-8859-2", wide.substr(i, 4), one)) {
      out += one;
    } else {
      // Joins the four bytes, lowest first: € is AC 20 00 00, which gives 0xAC + 0x2000 = 8364 and
      // so "&#8364;". The cast through unsigned char keeps bytes above 7F from becoming negative.
      const auto b = [&](std::size_t k) { return static_cast<unsigned long>(static_cast<unsigned char>(wide[i + k])); };
      out += "&#" + std::to_string(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24) + ";";
    }
  }
  return out;
}

// Expects bare line feeds; text that already has CR LF would get a second carriage return on each
// line.
std::string CrLf(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

// The page's text, in UTF-8: Polish letters, characters of Windows-1250 that
// ISO-8859-2 lacks („ ” – €) and one it holds elsewhere (Ž).
const std::string kTemplate =
    "Opis: próba kodowania\n"
    "<html><head><meta charset=\"windows-1250\"><title>Zażółć gęślą jaźń</title></head>\n"
    "<body><<<1>>></body>\n</html>\n";
// Later tests search the pages for pieces of this text: EMAIL changes the '@', NBSP the blank
// after " w", and the section PAUZY the "--". A change here has to be carried over to those
// searches.
const std::string kData =
    "<<<1>>>Źródło światła: Łódź, Ósemka „cytat” – jan@example.pl w domu i w ogrodzie; "
    "Žaba za 5 €, ,,tak'' -- nie";

enum class Sources { kCp1250, kUtf8, kMixed };  // kMixed: template Windows-1250, data UTF-8

struct Row {
  const char* name;
  std::vector<int> boxes;
};

// Each test gets a temporary folder with its own copy of the bundled macro file. The usual course
// is WriteSources, then Tick, then core.ConvertList, after which the test reads a.html and
// window.messages.
class PageEncodingTest : public RunFixture {
 protected:
  void SetUp() override {
    macro_bytes = ScopedTempDir::Read(std::string(KARTOWNIK_EXAMPLES) + "/etc/default.makro");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an empty
    // macro file.
    ASSERT_FALSE(macro_bytes.empty());
    dir.Write("etc/default.makro", macro_bytes);
    macro_cp1250 = reference::Fold(macro_bytes);
    macro_utf8 = Conv("CP1250", "UTF-8", macro_cp1250);
    core.m_bClearAfter = 0;
  }

  void WriteSources(Sources sources) {
    // kMixed makes the first flag false and the second true: a Windows-1250 template with UTF-8
    // data.
    const bool template_utf8 = sources == Sources::kUtf8;
    const bool data_utf8 = sources != Sources::kCp1250;
    core.m_strTemplatePath =
        dir.Write("page.twz", CrLf(template_utf8 ? kTemplate : Conv("UTF-8", "CP1250", kTemplate)));
    dir.Write("a.tda", CrLf(data_utf8 ? kData : Conv("UTF-8", "CP1250", kData)));
    // Tests call this repeatedly to rewrite the files, so the entry is added only to an empty
    // list; otherwise a.tda would be listed again with each call.
    if (window.EntryCount() == 0) window.entries.Add(dir.File("a.tda"));
  }

  void Tick(const std::vector<int>& boxes) {
    // Clears every option first, so that a tick from an earlier round cannot leak into this one.
    for (const OptionInfo& option : kOptions) window.checks[option.box] = false;
    for (int box : boxes) window.checks[box] = true;
  }

  // The page the bundled sections make of the sources' bytes (no UTF8), or
  // of their text (UTF8), as the reference builds it.
  std::string Expected(Sources sources, const std::vector<int>& boxes) {
    auto ticked = [&](int box) { return std::find(boxes.begin(), boxes.end(), box) != boxes.end(); };
    const bool utf8 = ticked(IDC_OPT_UTF8);
    // ISO2 has two meanings: alone it is one more section run on the sources' bytes, but together
    // with UTF8 it asks for an ISO-8859-2 page, built in UTF-8 and converted at the end.
    const bool iso2 = utf8 && ticked(IDC_OPT_ISO2);
    std::string page;
    std::vector<reference::Macro> macros;
    if (!utf8) {
      // The files are read back from disk, so a mixed pair is merged byte for byte. The
      // Windows-1250 macros then run on those bytes even where they are UTF-8, which is the damage
      // the program warns about.
      page = reference::Merge(reference::Fold(ScopedTempDir::Read(dir.File("page.twz"))),
                              reference::Fold(ScopedTempDir::Read(dir.File("a.tda"))), FormatDateStamp());
      for (const char* section : {"EMAIL", "ISO2", "ISO1", "NBSP"}) {
        if (ticked(OptionBoxForWord(section))) reference::LoadSection(macro_cp1250, section, macros);
      }
    } else {
      (void)sources;  // every source gives the same text
      page = reference::Merge(kTemplate, kData, FormatDateStamp());
      // Macros are appended section by section, so the order of these names is their order in the
      // list, with the charset label's section last.
      for (const char* section : {"EMAIL", "ISO2", "ISO1", "NBSP", "UTF8"}) {
        if (!ticked(OptionBoxForWord(section))) continue;
        // The UTF8 section labels the page as utf-8, which would be wrong for a page that ends in
        // ISO-8859-2, so another section of the macro file takes its place.
        if (iso2 && std::string(section) == "UTF8") {
          reference::LoadSection(macro_utf8, "UTF8-ISO2", macros);
          continue;
        }
        if (iso2 && std::string(section) == "ISO2") {
          // Windows-1250 searches, ISO-8859-2 replacements.
          std::vector<reference::Macro> own;
          reference::LoadSection(macro_cp1250, section, own);
          for (reference::Macro& m : own) {
            // The two halves of such a macro are in different encodings, so each needs its own
            // decoder. A macro from B9 to B1, which is ą in either encoding, becomes ą to ą and
            // changes nothing in UTF-8 text.
            macros.push_back({Conv("CP1250", "UTF-8", m.search), Conv("ISO-8859-2", "UTF-8", m.replacement)});
          }
        } else {
          reference::LoadSection(macro_utf8, section, macros);
        }
      }
    }
    reference::Apply(macros, page);
    // Has to come after Apply: the macros are in UTF-8 here and would no longer find their letters
    // in ISO-8859-2 bytes.
    if (iso2) page = ToIso2WithReferences(page);
    // The reference works on bare line feeds, while the page on disk has CR LF.
    return CrLf(page);
  }

  std::string macro_bytes, macro_cp1250, macro_utf8;
};

// Runs twelve option sets on three kinds of sources, 36 runs in all, and compares each page byte
// for byte with the reference's. The messages are emptied before each run because they are counted
// per run.
TEST_F(PageEncodingTest, SourcesTimesOptions) {
  const std::vector<Row> rows = {
      {"none", {}},
      {"EMAIL", {IDC_OPT_EMAIL}},
      {"ISO2", {IDC_OPT_ISO2}},
      {"ISO1", {IDC_OPT_ISO1}},
      {"NBSP", {IDC_OPT_NBSP}},
      {"four", {IDC_OPT_EMAIL, IDC_OPT_ISO2, IDC_OPT_ISO1, IDC_OPT_NBSP}},
      {"UTF8", {IDC_OPT_UTF8}},
      {"UTF8 EMAIL", {IDC_OPT_UTF8, IDC_OPT_EMAIL}},
      {"UTF8 ISO2", {IDC_OPT_UTF8, IDC_OPT_ISO2}},
      {"UTF8 ISO1", {IDC_OPT_UTF8, IDC_OPT_ISO1}},
      {"UTF8 NBSP", {IDC_OPT_UTF8, IDC_OPT_NBSP}},
      {"all five", {IDC_OPT_EMAIL, IDC_OPT_ISO2, IDC_OPT_ISO1, IDC_OPT_NBSP, IDC_OPT_UTF8}},
  };
  const std::pair<Sources, const char*> sources[] = {
      {Sources::kCp1250, "Windows-1250"}, {Sources::kUtf8, "UTF-8"}, {Sources::kMixed, "mixed"}};
  for (const auto& [source, source_name] : sources) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(source_name) + " sources, " + row.name);
      WriteSources(source);
      Tick(row.boxes);
      window.messages.clear();
      core.ConvertList();
      const std::string page = ScopedTempDir::Read(dir.File("a.html"));
      EXPECT_EQ(page, Expected(source, row.boxes));

      const bool utf8 = window.checks[IDC_OPT_UTF8];
      const bool iso2 = utf8 && window.checks[IDC_OPT_ISO2];
      std::string converted;
      if (utf8) {
        // For a UTF-8 page this converts UTF-8 to itself, which changes nothing but fails on any
        // malformed sequence.
        EXPECT_TRUE(Iconv(iso2 ? "ISO-8859-2" : "UTF-8", "UTF-8", page, converted));
        // Looks for the label that must be gone: utf-8 on an ISO-8859-2 page, windows-1250 on a
        // UTF-8 one.
        EXPECT_EQ(page.find(iso2 ? "charset=\"utf-8\"" : "windows-1250"), std::string::npos);
      }
      // Windows-1250 sections on UTF-8 sources: one warning, the pages as always.
      const bool damaging = window.checks[IDC_OPT_ISO2] || window.checks[IDC_OPT_ISO1];
      // Mixed sources with NBSP alone give no warning, as that section is not a damaging one; with
      // ISO1 they give one message and status 1.
      const bool warned = !utf8 && damaging && source != Sources::kCp1250;
      EXPECT_EQ(core.LastRun().utf8_sources, warned);
      EXPECT_EQ(core.LastRunStatus(), warned ? 1 : 0);
      ASSERT_EQ(window.messages.size(), warned ? 1u : 0u);
      if (warned) {
        const std::string& text = window.messages[0].text;
        // rfind from position 0 tests how the text begins. The file named is the first UTF-8 one:
        // the template if it is UTF-8, otherwise the data file.
        EXPECT_EQ(text.rfind("Plik " + dir.File(source == Sources::kUtf8 ? "page.twz" : "a.tda"), 0), 0u) << text;
        EXPECT_NE(text.find(window.checks[IDC_OPT_ISO2] ? "ISO2" : "ISO1"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("zaznacz Strony w UTF-8")) << text;
      }
    }
  }
}

// What the rows mean, spelled out for a few of them.
TEST_F(PageEncodingTest, WhatTheBundledSectionsDoOnUtf8Pages) {
  WriteSources(Sources::kMixed);
  // Each call runs the same entry again and overwrites a.html, so the page must be read before the
  // next call.
  auto page_with = [&](const std::vector<int>& boxes) {
    Tick(boxes);
    core.ConvertList();
    return ScopedTempDir::Read(dir.File("a.html"));
  };
  std::string page = page_with({IDC_OPT_UTF8});
  EXPECT_NE(page.find("<meta charset=\"utf-8\"><title>Zażółć gęślą jaźń</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("Źródło światła: Łódź, Ósemka „cytat” – jan@example.pl"), std::string::npos) << page;

  page = page_with({IDC_OPT_UTF8, IDC_OPT_ISO1, IDC_OPT_NBSP, IDC_OPT_EMAIL});
  // ISO1 takes the marks off Polish letters, Źródło to Zrodlo, but leaves the quotes and the dash,
  // which a UTF-8 page can hold.
  EXPECT_NE(page.find("Zrodlo swiatla: Lodz, Osemka „cytat” – jan(at)example.pl w&nbsp;domu"),
            std::string::npos) << page;
  EXPECT_NE(page.find("charset=\"utf-8\""), std::string::npos);

  page = page_with({IDC_OPT_UTF8, IDC_OPT_ISO2});
  EXPECT_NE(page.find("charset=\"iso-8859-2\""), std::string::npos);
  // Letters that ISO-8859-2 has come out as its bytes, and the rest as decimal references: „ is
  // U+201E, so "&#8222;".
  EXPECT_NE(page.find(Conv("UTF-8", "ISO-8859-2", "Źródło światła: Łódź") +
                      ", " + Conv("UTF-8", "ISO-8859-2", "Ósemka") + " &#8222;cytat&#8221; &#8211; "),
            std::string::npos);
  // Ž is 8E in Windows-1250 but AE in ISO-8859-2, so it has to be converted, not copied; € has no
  // place there and becomes a reference.
  EXPECT_NE(page.find(Conv("UTF-8", "ISO-8859-2", "Žaba za 5 ") + "&#8364;"), std::string::npos);

  // A UTF-8 template labelled utf-8 gives an ISO-8859-2 page labelled so.
  std::string utf8_template = kTemplate;
  // 12 is the length of "windows-1250"; only the label changes, as the text is UTF-8 already.
  utf8_template.replace(utf8_template.find("windows-1250"), 12, "utf-8");
  dir.Write("page.twz", CrLf(utf8_template));
  page = page_with({IDC_OPT_UTF8, IDC_OPT_ISO2});
  EXPECT_NE(page.find("<meta charset=\"iso-8859-2\"><title>" +
                      Conv("UTF-8", "ISO-8859-2", "Zażółć gęślą jaźń")), std::string::npos) << page;
  page = page_with({IDC_OPT_UTF8});
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

TEST_F(PageEncodingTest, OneWarningPerRunNamingTheFirstFile) {
  WriteSources(Sources::kCp1250);
  dir.Write("b.tda", CrLf(kData));
  dir.Write("c.tda", CrLf(kData));
  window.entries.Add(dir.File("b.tda"));
  window.entries.Add(dir.File("c.tda"));
  Tick({IDC_OPT_ISO2, IDC_OPT_ISO1, IDC_OPT_NBSP});
  core.ConvertList();
  ASSERT_EQ(window.messages.size(), 1u);
  // b.tda and c.tda are both UTF-8, and the one named was added last, so that is where the run
  // meets UTF-8 first. NBSP is ticked as well but is not listed, because only the sections that
  // can do damage are.
  EXPECT_EQ(window.messages[0].text,
            "Plik " + dir.File("c.tda") +
                " jest zapisany w UTF-8, a polecenia makra zaznaczonej opcji (sekcja ISO2, ISO1) "
                "zamieniają znaki Windows-1250 i mogą uszkodzić jego tekst.\n"
                "Strony zapisuję jak dotąd; aby przekształcić je poprawnie, zaznacz Strony w UTF-8");
  EXPECT_EQ(core.LastRun().pages_written, 3u);

  // NBSP and EMAIL are plain ASCII: no warning.
  window.messages.clear();
  Tick({IDC_OPT_NBSP, IDC_OPT_EMAIL});
  core.ConvertList();
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(core.LastRunStatus(), 0);

  // A dry run reads the data files too.
  Tick({IDC_OPT_ISO1});
  core.m_build.dry_run = true;
  core.ConvertList();
  EXPECT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(core.LastRunStatus(), 1);
}

// The reverse mix: a UTF-8 macro file's texts on Windows-1250 sources. The
// warning ends with the advice of the front end.
TEST_F(PageEncodingTest, Utf8MacroFileOnWindows1250SourcesWarnsOnce) {
  // With the macro file in UTF-8 the danger is reversed: its searches fit UTF-8 sources, and the
  // Windows-1250 ones are now at risk.
  dir.Write("etc/default.makro", CrLf(macro_utf8));
  const struct {
    const char* name;
    Sources sources;
    std::vector<int> boxes;
    bool warned;
  } cases[] = {
      {"Windows-1250 sources, ISO1", Sources::kCp1250, {IDC_OPT_ISO1}, true},
      {"mixed sources, ISO2", Sources::kMixed, {IDC_OPT_ISO2}, true},
      {"UTF-8 sources, ISO1", Sources::kUtf8, {IDC_OPT_ISO1}, false},
      {"Windows-1250 sources, NBSP and EMAIL (ASCII)", Sources::kCp1250, {IDC_OPT_NBSP, IDC_OPT_EMAIL}, false},
      {"Windows-1250 sources, UTF8 ISO1", Sources::kCp1250, {IDC_OPT_UTF8, IDC_OPT_ISO1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSources(c.sources);
    Tick(c.boxes);
    window.messages.clear();
    core.ConvertList();
    EXPECT_EQ(core.LastRunStatus(), c.warned ? 1 : 0);
    ASSERT_EQ(window.messages.size(), c.warned ? 1u : 0u);
    if (!c.warned) continue;
    // The cases that warn tick a single box, so the first one tells the section.
    const std::string section = c.boxes[0] == IDC_OPT_ISO1 ? "ISO1" : "ISO2";
    // The template is named in both warned cases; with mixed sources it is the only Windows-1250
    // file.
    EXPECT_EQ(window.messages[0].text,
              "Plik " + dir.File("page.twz") +
                  " jest zapisany w Windows-1250, a polecenia makra zaznaczonej opcji (sekcja " + section +
                  ") zamieniają znaki UTF-8 i mogą uszkodzić jego tekst.\n"
                  "Strony zapisuję jak dotąd; aby przekształcić je poprawnie, zaznacz Strony w UTF-8");
  }
  // Only the end of the message depends on this field. The runs above had the advice to tick a
  // box; this one names the command-line option and the list file's line.
  core.m_strUtf8Advice = texts::kGiveUtf8Option;
  WriteSources(Sources::kCp1250);
  Tick({IDC_OPT_ISO1});
  window.messages.clear();
  core.ConvertList();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_TRUE(window.messages[0].text.ends_with("dodaj opcję --option UTF8 (w pliku listy: wiersz $UTF8)"))
      << window.messages[0].text;
}

TEST_F(PageEncodingTest, UserSectionsOfTheMacroFile) {
  // The file also holds the sections of the option boxes, which Expected loads from it; they are
  // left out of this list.
  EXPECT_EQ(UserSectionNames(macro_cp1250), (std::vector<std::string>{"CUDZYSLOWY", "PAUZY"}));
  core.FillUserSections();
  EXPECT_EQ(window.items[IDC_REPLACE_FILE], (std::vector<std::string>{"CUDZYSLOWY", "PAUZY"}));

  // A line is a section name only if a quoted macro line follows it. DRUGA heads two sections but
  // is listed once, and ISO2 is skipped because it belongs to an option box.
  const std::string tricky =
      "Opis \"z cudzysłowem\" w wierszu\n"
      "ZWYKLY\n"            // followed by a blank line: a remark
      "\n"
      "DRUGA\n"
      "  \"a\" \"b\" \"\"\n"
      "ISO2\n"
      "\"\\\"\n"            // a quoted string running over the line feed...
      "UKRYTA\n"            // ...so this line lies inside quotes
      "\" \"x\" \"\"\n"
      "DRUGA\n"
      "\"c\" \"d\" \"\"\n"
      "OSTATNIA\n"
      "\"e\" \"f\" \"\"\n";
  EXPECT_EQ(UserSectionNames(tricky), (std::vector<std::string>{"DRUGA", "OSTATNIA"}));
  EXPECT_TRUE(HasMacroSection(tricky, "OSTATNIA"));
  EXPECT_FALSE(HasMacroSection(tricky, "OSTATNI"));
  EXPECT_FALSE(HasMacroSection("A\n\"x\" \"y\"\nB", "B")) << "a last line without a line feed";

  // A name typed in UTF-8 finds its Windows-1250 header.
  const std::string cp1250_file = "ZAMIANA \xa3\xd3\xa5\n\"a\" \"b\" \"\"\n";
  // A3 D3 A5 is ŁÓĄ in Windows-1250. The header is returned in the file's own bytes, ready for a
  // search there, while a name that is not found comes back as it was given.
  EXPECT_EQ(SectionNameIn(cp1250_file, "ZAMIANA ŁÓĄ"), "ZAMIANA \xa3\xd3\xa5");
  EXPECT_EQ(SectionNameIn(cp1250_file, "INNA"), "INNA");
  EXPECT_EQ(ShownSectionName("ZAMIANA \xa3\xd3\xa5"), "ZAMIANA ŁÓĄ");
}

TEST_F(PageEncodingTest, UserSectionRunsAfterTheOptions) {
  // MOJA searches for what the other two sections write: "&nbsp;" comes from NBSP and "utf-8" from
  // UTF8. Both of its replacements can appear in the page only if it runs after them.
  dir.Write("etc/default.makro",
            "NBSP\r\n\" w \" \" w&nbsp;\"\r\n\"\"\r\nUTF8\r\n\"windows-1250\" \"utf-8\"\r\n\"\"\r\n"
            "MOJA\r\n\"&nbsp;\" \"&#160;\"\r\n\"utf-8\" \"UTF-8\"\r\n\"\"\r\n");
  WriteSources(Sources::kUtf8);
  Tick({IDC_OPT_NBSP, IDC_OPT_UTF8});
  core.ChooseUserSection("MOJA");
  core.ConvertList();
  const std::string page = ScopedTempDir::Read(dir.File("a.html"));
  EXPECT_NE(page.find("charset=\"UTF-8\""), std::string::npos) << page;
  EXPECT_NE(page.find(" w&#160;domu"), std::string::npos) << page;
  EXPECT_TRUE(window.messages.empty());

  // A section the macro file lacks: the macro-file message, the rest applied.
  core.ChooseUserSection("BRAK");
  core.ConvertList();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, texts::kMacroFileFailed);
  EXPECT_EQ(core.LastRunStatus(), 1);
  // "&nbsp;" shows that NBSP still ran, and that MOJA, which would have turned it into "&#160;",
  // is no longer in use.
  EXPECT_NE(ScopedTempDir::Read(dir.File("a.html")).find(" w&nbsp;domu"), std::string::npos);

  // Unticked, the name is not used.
  window.messages.clear();
  // BRAK is still the chosen name, so a run that ignored the box would report the macro file
  // again.
  window.checks[IDC_OPT_REPLACE_FILE] = false;
  core.ConvertList();
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(PageEncodingTest, ListFilesKeepBothOptions) {
  WriteSources(Sources::kUtf8);
  core.LoadTemplateDescription();
  Tick({IDC_OPT_ISO1, IDC_OPT_UTF8, IDC_OPT_EMAIL});
  core.ChooseUserSection("PAUZY");
  window.checks[IDC_SAVE_OPTIONS] = true;
  ASSERT_TRUE(core.SaveListFile(dir.File("s.tls")));
  // The template's line comes first, then the options and the section, each marked with $, and the
  // data files last.
  EXPECT_EQ(ScopedTempDir::Read(dir.File("s.tls")),
            "-" + core.m_strTemplatePath + "\r\n\r\n$ISO1\r\n$EMAIL\r\n$UTF8\r\n$SEKCJA=PAUZY\r\n" +
                dir.File("a.tda") + "\r\n");

  // An older reader knows neither word: unknown option lines tick Save
  // options only.
  ListFile list;
  ASSERT_TRUE(ReadListFile(dir.File("s.tls"), list));
  // The section's line is kept as part of the header, without its $, and is not taken for a data
  // file: there is just one entry.
  EXPECT_EQ(list.header.back().text, "SEKCJA=PAUZY");
  EXPECT_EQ(list.entries.size(), 1u);

  // A fresh window and state, so the ticks checked below can come only from the list file.
  RecordingWindow again_window;
  WindowState again(again_window);
  ASSERT_TRUE(again.LoadListFile(dir.File("s.tls")));
  for (int box : {IDC_OPT_ISO1, IDC_OPT_UTF8, IDC_OPT_EMAIL, IDC_OPT_REPLACE_FILE, IDC_SAVE_OPTIONS}) {
    EXPECT_TRUE(again_window.checks[box]) << box;
  }
  EXPECT_FALSE(again_window.checks[IDC_OPT_ISO2]);
  EXPECT_EQ(again.UserSection(), "PAUZY");
}

// A section named in Windows-1250 (as the window's box gives it from a
// Windows-1250 macro file) and a folder with Polish letters: the list is
// stored in one encoding, and both come back.
TEST_F(PageEncodingTest, PolishSectionNameInAListWithPolishPaths) {
  dir.Write("etc/default.makro", "ZAMIANA \xa3\xd3\xa5\r\n\" -- \" \" &ndash; \"\r\n\"\"\r\n");
  core.m_strTemplatePath = dir.Write("page.twz", CrLf(kTemplate));
  const std::string data = dir.Write("źródła/a.tda", CrLf(kData));
  core.LoadTemplateDescription();
  window.entries.Add(data);
  window.checks[IDC_SAVE_OPTIONS] = true;
  // The name is given here in the macro file's bytes while the data path is UTF-8; the saved list
  // must hold both in Windows-1250.
  core.ChooseUserSection("ZAMIANA \xa3\xd3\xa5");
  ASSERT_TRUE(core.SaveListFile(dir.File("s.tls")));
  const std::string stored = ScopedTempDir::Read(dir.File("s.tls"));
  EXPECT_NE(stored.find("$SEKCJA=ZAMIANA \xa3\xd3\xa5\r\n" + Conv("UTF-8", "CP1250", data) + "\r\n"),
            std::string::npos) << stored;

  RecordingWindow again_window;
  WindowState again(again_window);
  // This state is not set up by the fixture, so it needs the paths of the macro and settings files
  // before it can convert.
  again.m_strMacroFile = core.m_strMacroFile;
  again.m_strSettingsFile = core.m_strSettingsFile;
  ASSERT_TRUE(again.LoadListFile(dir.File("s.tls")));
  ASSERT_EQ(again_window.EntryCount(), 1);
  EXPECT_EQ(again_window.EntryText(0), data);
  EXPECT_EQ(again.UserSection(), "ZAMIANA ŁÓĄ");
  again.ConvertList();
  EXPECT_TRUE(again_window.messages.empty());
  // The name came back from the list in UTF-8, yet the header in the macro file is in
  // Windows-1250; the replaced dash proves that the section was found.
  EXPECT_NE(ScopedTempDir::Read(dir.File("źródła/a.html")).find("tak'' &ndash; nie"), std::string::npos);
}

TEST_F(PageEncodingTest, ListOfListsGivesEachListItsOwnOptions) {
  WriteSources(Sources::kCp1250);
  dir.Write("b.tda", CrLf(Conv("UTF-8", "CP1250", kData)));
  dir.Write("u.tls", CrLf("-" + core.m_strTemplatePath + "\nnazwa\n$UTF8\n$SEKCJA=PAUZY\n" + dir.File("a.tda") + "\n"));
  dir.Write("w.tls", CrLf("-" + core.m_strTemplatePath + "\nnazwa\n$ISO2\n" + dir.File("b.tda") + "\n"));
  // The "+" on the first line marks a list whose entries are lists themselves, each with its own
  // template, options and section.
  dir.Write("all.tls", CrLf("+\n" + dir.File("u.tls") + "\n" + dir.File("w.tls") + "\n"));
  // WriteSources has put a.tda into the window; it is taken out so that the entries come only from
  // the list.
  window.entries.Remove(0);
  ASSERT_TRUE(core.LoadListFile(dir.File("all.tls")));
  core.OnConvert();
  const std::string utf8_page = ScopedTempDir::Read(dir.File("a.html"));
  std::string converted;
  EXPECT_TRUE(Iconv("UTF-8", "UTF-8", utf8_page, converted));
  EXPECT_NE(utf8_page.find("charset=\"utf-8\""), std::string::npos);
  EXPECT_NE(utf8_page.find("tak'' &ndash; nie"), std::string::npos) << "its own section";
  const std::string iso2_page = ScopedTempDir::Read(dir.File("b.html"));
  EXPECT_NE(iso2_page.find("charset=\"iso-8859-2\""), std::string::npos);
  EXPECT_NE(iso2_page.find("tak'' -- nie"), std::string::npos) << "no section of the other list";
  EXPECT_EQ(core.LastRunStatus(), 0);
}

TEST_F(PageEncodingTest, ChangedOptionsOfAListRebuildItsPages) {
  WriteSources(Sources::kCp1250);
  const std::string list = dir.File("s.tls");
  dir.Write("s.tls", CrLf("-" + core.m_strTemplatePath + "\nnazwa\n" + dir.File("a.tda") + "\n"));
  window.entries.Remove(0);
  ASSERT_TRUE(core.LoadListFile(list));
  core.ConvertList();
  EXPECT_EQ(core.LastRun().pages_written, 1u);

  // In this mode a page newer than what it is built from is left alone, so the same run now counts
  // it as up to date.
  core.m_nDateMode = 2;
  core.ConvertList();
  EXPECT_EQ(core.LastRun().up_to_date, 1u);

  // The list now ticks UTF8; its time is after the page's.
  dir.Write("s.tls", CrLf("-" + core.m_strTemplatePath + "\nnazwa\n$UTF8\n" + dir.File("a.tda") + "\n"));
  // The time is set by hand because a list written right after the page could carry the same
  // timestamp and not count as newer.
  std::filesystem::last_write_time(list, std::filesystem::last_write_time(dir.File("a.html")) +
                                             std::chrono::seconds(5));
  // Options are taken over when a list is loaded, so the rewritten file has to be loaded again to
  // tick UTF8.
  window.entries.Remove(0);
  ASSERT_TRUE(core.LoadListFile(list));
  core.ConvertList();
  EXPECT_EQ(core.LastRun().pages_written, 1u);
  // The sources are Windows-1250, so these UTF-8 bytes can be found only in a page built anew with
  // the new option.
  EXPECT_NE(ScopedTempDir::Read(dir.File("a.html")).find("Zażółć"), std::string::npos);
}

// The converters against iconv: every Windows-1250 byte iconv knows, and
// every character below U+0800 and a few above, one by one and together.
TEST(TextKindTest, ConvertersAgreeWithIconv) {
  std::string all_cp1250, expected_utf8;
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    std::string utf8;
    if (!Iconv("CP1250", "UTF-8", one, utf8)) continue;  // the five unassigned bytes
    // The "ab" puts plain ASCII between the converted bytes, so the converters have to switch
    // between both kinds all along.
    all_cp1250 += one + "ab";
    expected_utf8 += utf8 + "ab";
  }
  std::string utf8;
  AppendCp1250AsUtf8(all_cp1250, utf8);
  EXPECT_EQ(utf8, expected_utf8);
  std::string iso2_of_cp1250;
  // The direct way from Windows-1250 has to give the same bytes as the detour through UTF-8,
  // references included.
  AppendCp1250AsIso8859_2(all_cp1250, iso2_of_cp1250);
  EXPECT_EQ(iso2_of_cp1250, ToIso2WithReferences(expected_utf8));

  std::string text;
  for (char32_t cp = 1; cp < 0x800; ++cp) {
    if (cp == 0x80) text += "&#";  // next to references of its own
    // The character as UTF-32LE, lowest byte first: U+017C becomes 7C 01 00 00, which Conv turns
    // into "ż". Two bytes are enough, as the loop ends below U+0800.
    const std::string wide{static_cast<char>(cp & 0xFF), static_cast<char>(cp >> 8), 0, 0};
    text += Conv("UTF-32LE", "UTF-8", wide);
  }
  text += "€ „ ” 😀 \xC5";  // the last byte cut off
  std::string iso2;
  AppendUtf8AsIso8859_2(text, iso2);
  // iconv would refuse the cut-off byte, so the expected text is made without it, and U+FFFD is
  // added as "&#65533;", which the converter writes in its place.
  EXPECT_EQ(iso2, ToIso2WithReferences(text.substr(0, text.size() - 1)) + "&#65533;");
  std::string check;
  EXPECT_TRUE(Iconv("ISO-8859-2", "UTF-8", iso2, check));
}

TEST(TextKindTest, Recognition) {
  // A text counts as UTF-8 only if all of it is well formed and some of it is not ASCII. In the
  // sixth row C3 B3 is a proper "ó", but the lone B3 after it makes the whole text Windows-1250.
  const std::pair<std::string, TextKind> rows[] = {
      {"", TextKind::kAscii},
      {"plain <b>ascii</b> text, long enough to take words", TextKind::kAscii},
      {"Łódź", TextKind::kUtf8},
      {"a long ascii run before the letter: ż", TextKind::kUtf8},
      {"\xa3\xf3\x64\x9f", TextKind::kCp1250},            // Łódź in Windows-1250
      {"\xc3\xb3 then \xb3", TextKind::kCp1250},          // UTF-8, then a Windows-1250 byte
      {"\xc0\xaf", TextKind::kCp1250},                    // an overlong form
      {"\xed\xa0\x80", TextKind::kCp1250},                // a surrogate
      {"cut at the end \xc5", TextKind::kCp1250},
  };
  for (const auto& [text, kind] : rows) EXPECT_EQ(ClassifyText(text), kind) << text;
}

}  // namespace
}  // namespace kartownik

// Input that users really produce: huge files, huge lines, NUL and 0xFF
// bytes, lone CRs, byte-order marks, empty files, a list of 100,000 missing
// files, a list of lists that names itself. Each gives what the formats' rules
// say, in memory bounded by a small multiple of the largest input.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fakes/temp_dir.h"
#include "tests/fault/fault_util.h"

namespace kartownik::fault {
namespace {

namespace fs = std::filesystem;

// Get returns this for a path that does not exist, so the expected files of a row can also demand
// that a page was not made. An empty file gives "" instead, which keeps the two cases apart.
const char kAbsent[] = "<absent>";

#if defined(__SANITIZE_ADDRESS__)
// Shadow memory, and the allocator's quarantine: freed blocks are held back
// up to 256 MB (its default size) whatever the program still uses.
constexpr long kMemoryFactor = 12;
// In KiB, like max_rss_kib. It is added to the bounds of the tests with smaller inputs; the 100 MB
// tests use the factor alone, here 12 * 102400 KiB.
constexpr long kQuarantineKib = 256 * 1024;
#else
constexpr long kMemoryFactor = 6;
constexpr long kQuarantineKib = 0;
#endif

// A folder with site/ (where commands run) and etc/ (the fixed directory).
class Site {
 public:
  // Both folders have to exist before a command runs: site/ is its working directory, and
  // KARTOWNIK_ETC points at etc/.
  Site() {
    fs::create_directories(dir_.File("site"));
    fs::create_directories(dir_.File("etc"));
  }
  void Put(const std::string& rel, const std::string& bytes) const { WriteBytes(dir_.File(rel), bytes); }
  // symlink_status does not follow links, so a dangling link left in the folder counts as present
  // and is not reported as kAbsent.
  std::string Get(const std::string& rel) const {
    return fs::exists(fs::symlink_status(dir_.File(rel))) ? ReadBytes(dir_.File(rel)) : kAbsent;
  }
  /// The folder commands run in, where paths in messages begin.
  std::string Folder() const { return dir_.File("site"); }
  // Runs the program with its own path put in front as the first argument. The fixed directory is
  // given relative to the working directory, so "../etc" from site/ is this Site's own etc/ and no
  // settings or macros come from elsewhere through that variable.
  Result Cli(std::vector<std::string> args) const {
    args.insert(args.begin(), CliPath());
    std::vector<std::string> env = BaseEnv();
    env.push_back("KARTOWNIK_ETC=../etc");
    return Run(args, env, dir_.File("site"));
  }

 private:
  // Removed with the Site, so a test that makes a new Site for each row starts each one with empty
  // folders. It cannot be copied, and so neither can a Site.
  ScopedTempDir dir_;
};

// The settings command's output without its "#" lines (the files in use).
std::string SettingsLines(const std::string& out) {
  std::string lines;
  std::size_t pos = 0;
  while (pos < out.size()) {
    std::size_t end = out.find('\n', pos);
    // The newline stays with its line, and a last line without one is kept as it is. For "#
    // a\nSIZE=5\n" the first end is 4 and that line is skipped; the second runs from 4 to 11 and
    // is kept. As end is past pos each time, the loop finishes.
    end = end == std::string::npos ? out.size() : end + 1;
    if (out[pos] != '#') lines += out.substr(pos, end - pos);
    pos = end;
  }
  return lines;
}

// Little-endian with its byte-order mark: "A" becomes FF FE 41 00. Right for ASCII only, as each
// character just gets a zero byte after it. The zero is added as a char because a "\0" literal
// would add nothing.
std::string Utf16(const std::string& ascii) {
  std::string out = "\xff\xfe";
  for (const char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

// The first line is a description that does not reach the page: with the data "<<<1>>>a" the page
// is "a strona\r\n".
const std::string kTemplate = "opis\r\n<<<1>>> strona\r\n";
// Ends the message of a run that gives up, which in the tables below goes with status 2. It has to
// stay above kNoTemplate, which is built from it when the program starts: objects of one file are
// initialized in order.
const std::string kStop = "\nPrzerywam działanie\n";
// A list without a template line, and no --template.
const std::string kNoTemplate =
    "Uwaga!: Nie podano wzorca strony: wskaż go opcją --template PLIK.twz\n"
    "(albo wierszem \"-ścieżka wzorca\" na początku pliku listy)" + kStop;

TEST(BadInput, HugeDataFileOrTemplate) {
  constexpr std::size_t kSize = 100u << 20;
  std::string lines;
  // The loop stops at the first whole line past kSize. A line is 19 bytes, so the overshoot is at
  // most 18 and the spare 64 keep the string from being reallocated.
  lines.reserve(kSize + 64);
  while (lines.size() < kSize) lines += "wiersz danych \xb9\xea\xff\r\n";
  struct Row {
    const char* name;
    std::string template_bytes;
    std::string data_bytes;
    std::string page;
  };
  // In the first row the big text is the data's block 1, in the second it is the template's own
  // text. Together with lines, the rows keep about five copies of it alive while the commands run,
  // and memory held here counts in the child's peak.
  const std::vector<Row> rows = {
      {"data_file_100_mb", "opis\r\n<<<1>>>|\r\n", "<<<1>>>" + lines, lines + "|\r\n"},
      {"template_100_mb", "opis\r\n" + lines + "<<<1>>>", "<<<1>>>koniec", lines + "koniec"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Site site;
    site.Put("site/t.twz", row.template_bytes);
    site.Put("site/a.tda", row.data_bytes);
    const Result r = site.Cli({"build", "-q", "--template", "t.twz", "a.tda"});
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.status);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both 100 MB strings on a failure.
    EXPECT_TRUE(site.Get("site/a.html") == row.page) << "the page is not whole";
    // The shift turns bytes into KiB: 104857600 >> 10 is 102400, so with a factor of 6 the bound
    // is 614400 KiB, or 600 MB.
    EXPECT_LT(r.max_rss_kib, kMemoryFactor * static_cast<long>(kSize >> 10));
    std::printf("%s: %.1f s, %ld MB at most\n", row.name, r.seconds, r.max_rss_kib >> 10);
  }
}

TEST(BadInput, TenMegabyteLines) {
  const std::string long_name(10u << 20, 'n');
  {
    SCOPED_TRACE("list file");
    Site site;
    site.Put("site/t.twz", kTemplate);
    // Far longer than a file name may be, so opening it fails. The run must report the entry with
    // its whole name, skip it and end with status 1.
    const std::string entry = std::string(10u << 20, 'a') + ".tda";
    site.Put("site/l.tls", "-t.twz\r\n" + long_name + "\r\n" + entry + "\r\n");
    const Result r = site.Cli({"build", "-q", "l.tls"});
    EXPECT_TRUE(r.err == "Uwaga!: Nie mogę otworzyć pliku danych " + site.Folder() + "/" + entry +
                             "\nOmijam plik\n")
        << r.err.substr(0, 100);
    EXPECT_EQ(1, r.status);
    // The 20 is the size of the list in MB, from its two 10 MB lines; the settings file below has
    // three, hence 30 there.
    EXPECT_LT(r.max_rss_kib, kMemoryFactor * 20 * 1024 + kQuarantineKib);
  }
  {
    SCOPED_TRACE("settings file");
    Site site;
    // A long comment is passed over, a number of ten million digits gives 2097151 instead of an
    // error, and ZACHOWAJ is recognized in spite of the 10 MB that follow it. The keys not given
    // keep their defaults.
    site.Put("etc/kartownik.conf", "# " + long_name + "\r\nSIZE=" + std::string(10u << 20, '7') +
                                       "\r\nLISTA=ZACHOWAJ" + long_name + "\r\n");
    const Result r = site.Cli({"settings"});
    EXPECT_EQ("SIZE=2097151\nPLIKI=TLS\nDATA=KAZDA\nKATALOGI=ZAPOMNIJ\nLISTA=ZACHOWAJ\n",
              SettingsLines(r.out));
    EXPECT_EQ(0, r.status);
    EXPECT_LT(r.max_rss_kib, kMemoryFactor * 30 * 1024 + kQuarantineKib);
  }
}

// Builds with odd bytes in the files: what the run says and leaves.
TEST(BadInput, OddBytesInBuilds) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;  // relative to the folder
    std::vector<std::string> args;
    // In these rows 0 goes with no message, 1 with a file skipped while the run went on, and 2
    // with a run that stopped.
    int status;
    std::string err;
    std::map<std::string, std::string> after;  // files expected afterwards
  };
  // The usual shape of a list: the template after "-", a name, then the data files, where a.tda
  // gives a.html.
  const std::string list = "-t.twz\r\nnazwa\r\na.tda\r\n";
  // Strings holding a NUL are given with their length, which must be counted again after an edit;
  // a plain literal would end at the NUL. In the first row the page is the template's NUL, the
  // block's 4 bytes and the template's FF CR LF, 8 in all. In nul_in_a_list_entry the file "a"
  // exists so that a name cut at the NUL would be opened and noticed. In
  // nul_and_ff_in_the_macro_file FF becomes NUL and stays so: replaced text is not replaced again.
  const std::vector<Row> rows = {
      {"nul_and_ff_in_template_and_data",
       {{"site/t.twz", std::string("op\0is\xff\r\n\0<<<1>>>\xff\r\n", 19)},
        {"site/a.tda", std::string("\xff<<<1>>>\0x\xff\x1a", 12)}},
       {"--template", "t.twz", "a.tda"}, 0, "",
       {{"site/a.html", std::string("\0\0x\xff\x1a\xff\r\n", 8)}}},
      {"nul_in_a_list_entry",
       {{"site/t.twz", kTemplate}, {"site/a", "<<<1>>>dane"},
        {"site/l.tls", std::string("-t.twz\r\nnazwa\r\na\0b.tda\r\n", 24)}},
       {"l.tls"}, 1, "Uwaga!: Nie mogę otworzyć pliku danych @a\\x00b.tda\nOmijam plik\n",
       {{"site/a", "<<<1>>>dane"}}},
      {"ff_in_a_list_entry",  // Windows-1250 0xFF is U+02D9, named in UTF-8 on disk
       {{"site/t.twz", kTemplate}, {"site/\xcb\x99.tda", "<<<1>>>ff"}, {"site/l.tls", "-t.twz\r\nn\r\n\xff.tda\r\n"}},
       {"l.tls"}, 0, "", {{"site/\xcb\x99.html", "ff strona\r\n"}}},
      {"lone_cr_in_template_and_data",
       {{"site/t.twz", "d\r<<<1>>>\r\n<<<1>>>\r"}, {"site/a.tda", "<<<1>>>a\rb"}},
       {"--template", "t.twz", "a.tda"}, 0, "", {{"site/a.html", "a\rb\r"}}},
      {"lone_cr_in_a_list_file",
       {{"site/t.twz", kTemplate}, {"site/a.tda", "<<<1>>>a"}, {"site/l.tls", "-t.twz\rn\r\na.tda\r\n"}},
       {"l.tls"}, 2, "Uwaga!: Nie mogę otworzyć pliku wzorca @t.twz\\x0dn" + kStop, {{"site/a.html", kAbsent}}},
      {"utf8_bom_template_and_data",
       {{"site/t.twz", "\xef\xbb\xbfopis\r\n<<<1>>>\r\n"}, {"site/a.tda", "\xef\xbb\xbf<<<1>>>a"}},
       {"--template", "t.twz", "a.tda"}, 0, "", {{"site/a.html", "a\r\n"}}},
      {"utf8_bom_list_file",  // a UTF-8 editor's byte-order mark is dropped
       {{"site/t.twz", kTemplate}, {"site/a.tda", "<<<1>>>a"}, {"site/l.tls", "\xef\xbb\xbf" + list}},
       {"l.tls"}, 0, "", {{"site/a.html", "a strona\r\n"}}},
      {"utf16_list_file",
       {{"site/t.twz", kTemplate}, {"site/a.tda", "<<<1>>>a"}, {"site/l.tls", Utf16(list)}},
       {"l.tls"}, 2, kNoTemplate, {{"site/a.html", kAbsent}}},
      {"empty_template", {{"site/t.twz", ""}, {"site/a.tda", "<<<1>>>a"}},
       {"--template", "t.twz", "a.tda"}, 0, "", {{"site/a.html", ""}}},
      {"empty_data_file", {{"site/t.twz", kTemplate}, {"site/a.tda", ""}},
       {"--template", "t.twz", "a.tda"}, 0, "", {{"site/a.html", " strona\r\n"}}},
      {"empty_list_file", {{"site/t.twz", kTemplate}, {"site/l.tls", ""}},
       {"l.tls"}, 2, kNoTemplate, {}},
      {"empty_macro_file", {{"site/t.twz", kTemplate}, {"site/a.tda", "<<<1>>>a"}, {"etc/default.makro", ""}},
       {"--option", "ISO2", "--option", "NBSP", "--template", "t.twz", "a.tda"}, 0, "",
       {{"site/a.html", "a strona\r\n"}}},
      {"nul_and_ff_in_the_macro_file",
       {{"site/t.twz", std::string("d\r\n\0<<<1>>>\xff", 12)}, {"site/a.tda", std::string("<<<1>>>\0", 8)},
        {"etc/default.makro", std::string("ISO2\r\n\"\0\" \"[nul]\" \"\xff\" \"\0\" \"\"\r\n", 30)}},
       {"--option", "ISO2", "--template", "t.twz", "a.tda"}, 0, "",
       {{"site/a.html", std::string("[nul][nul]\0", 11)}}},
      {"utf8_bom_macro_file_hides_its_first_section",
       {{"site/t.twz", kTemplate}, {"site/a.tda", "<<<1>>>a"},
        {"etc/default.makro", "\xef\xbb\xbfISO2\r\n\"a\" \"X\" \"\"\r\nNBSP\r\n\"s\" \"S\" \"\"\r\n"}},
       {"--option", "ISO2", "--option", "NBSP", "--template", "t.twz", "a.tda"}, 0, "",
       {{"site/a.html", "a Strona\r\n"}}},
      {"list_of_lists_naming_itself_bare",
       {{"site/t.twz", kTemplate}, {"site/self.tls", "+\r\nself.tls\r\n"}},
       {"self.tls"}, 2, "Uwaga!: Nie mogę otworzyć pliku wzorca " + kStop, {}},
      {"list_of_lists_naming_itself_with_template",
       {{"site/t.twz", kTemplate}, {"site/self.tls", "-t.twz\r\nnazwa\r\n+\r\nself.tls\r\n"}},
       {"self.tls"}, 1, "Uwaga!: Nie mogę otworzyć pliku danych @+\nOmijam ten plik\n",
       {{"site/self.html", " strona\r\n"}, {"site/self.tls", "-t.twz\r\nnazwa\r\n+\r\nself.tls\r\n"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Site site;
    for (const auto& [name, bytes] : row.files) site.Put(name, bytes);
    std::vector<std::string> args = {"build", "-q"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const Result r = site.Cli(args);
    // "@" stands for the folder the command ran in: messages name full paths.
    std::string err = row.err;
    for (std::size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at)) {
      err.replace(at, 1, site.Folder() + "/");
      // Continues after the inserted path, so that an "@" in the folder's own name is not expanded
      // again without end. With a folder of 11 characters and "@" at 5, the search goes on at 17.
      at += site.Folder().size() + 1;
    }
    EXPECT_EQ(err, r.err);
    EXPECT_EQ(row.status, r.status);
    // Only the files named in the row are checked; an empty map checks nothing on disk.
    for (const auto& [name, bytes] : row.after) EXPECT_EQ(bytes, site.Get(name)) << name;
  }
}

TEST(BadInput, OddBytesInTheSettingsFile) {
  struct Row {
    const char* name;
    std::string file;
    std::string shown;  // what kartownik-cli settings prints
  };
  const std::string defaults = "SIZE=97\nPLIKI=TLS\nDATA=KAZDA\nKATALOGI=ZAPOMNIJ\nLISTA=CZYSC\n";
  // In nul_and_ff the literal is split after \xff because the 5 would otherwise be read as part of
  // the escape. There SIZE starts with no digit and gives 0, a NUL within or before LISTA makes it
  // an unknown key, and a NUL after TDA does no harm. In lone_cr_joins_lines the CR ends no line,
  // so LISTA is part of the value of SIZE, which still reads as 5.
  const std::vector<Row> rows = {
      {"empty", "", defaults},
      {"utf8_bom_hides_the_first_key", "\xef\xbb\xbfLISTA=ZACHOWAJ\r\nSIZE=5\r\n",
       "SIZE=5\nPLIKI=TLS\nDATA=KAZDA\nKATALOGI=ZAPOMNIJ\nLISTA=CZYSC\n"},
      {"utf16", Utf16("LISTA=ZACHOWAJ\r\nSIZE=5\r\n"), defaults},
      {"lone_cr_joins_lines", "SIZE=5\rLISTA=ZACHOWAJ\r\n",
       "SIZE=5\nPLIKI=TLS\nDATA=KAZDA\nKATALOGI=ZAPOMNIJ\nLISTA=CZYSC\n"},
      {"nul_and_ff", std::string("SIZE=\xff" "5\r\nLI\0STA=ZACHOWAJ\r\n\0LISTA=ZACHOWAJ\r\nPLIKI=TDA\0\r\n", 55),
       "SIZE=0\nPLIKI=TDA\nDATA=KAZDA\nKATALOGI=ZAPOMNIJ\nLISTA=CZYSC\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Site site;
    site.Put("etc/kartownik.conf", row.file);
    const Result r = site.Cli({"settings"});
    EXPECT_EQ(row.shown, SettingsLines(r.out));
    EXPECT_EQ(0, r.status);
  }
}

// A data file of nothing but '<' after its block: every place of it starts
// a "<<<", and indexing them must not cost a multiple of the file.
TEST(BadInput, DataFileOfTagOpenings) {
  constexpr std::size_t kSize = 100u << 20;
  Site site;
  site.Put("site/t.twz", "opis\r\n<<<1>>>|\r\n");
  {
    std::string data = "<<<1>>>x" + std::string(kSize, '<');
    site.Put("site/a.tda", data);
  }  // the child's peak counts what this process holds when it starts it
  const Result r = site.Cli({"build", "-q", "--template", "t.twz", "a.tda"});
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  // Block 1 ends before the run of "<": none of the 100 MB may reach the page.
  EXPECT_EQ("x|\r\n", site.Get("site/a.html"));
  EXPECT_LT(r.max_rss_kib, kMemoryFactor * static_cast<long>(kSize >> 10));
  std::printf("%.1f s, %ld MB at most\n", r.seconds, r.max_rss_kib >> 10);
}

TEST(BadInput, ListOfHundredThousandMissingFiles) {
  constexpr int kCount = 100000;
  Site site;
  site.Put("site/t.twz", kTemplate);
  std::string list = "-t.twz\r\nnazwa\r\n";
  // The folder brak is never made, so each of these entries fails to open and must be reported on
  // its own.
  for (int i = 0; i < kCount; ++i) list += "brak/" + std::to_string(i) + ".tda\r\n";
  site.Put("site/l.tls", list);
  const Result r = site.Cli({"build", "-q", "l.tls"});
  EXPECT_EQ(1, r.status);
  int messages = 0;
  // The message text lies between two matches, so they cannot overlap and each skipped file counts
  // once.
  for (std::size_t at = r.err.find("\nOmijam plik\n"); at != std::string::npos; at = r.err.find("\nOmijam plik\n", at + 1)) {
    ++messages;
  }
  EXPECT_EQ(kCount, messages);
  // The last entry in sort order comes first.
  const std::string first =
      "Uwaga!: Nie mogę otworzyć pliku danych " + site.Folder() + "/brak/99999.tda\nOmijam plik\n";
  // Only the start is compared, so a failure prints one message and not all 100,000.
  EXPECT_EQ(first, r.err.substr(0, first.size()));
  // A fixed 200 MB instead of a multiple of the input: the list itself is only about 1.6 MB.
  EXPECT_LT(r.max_rss_kib, 200 * 1024 + kQuarantineKib);
  std::printf("%.1f s, %ld MB at most\n", r.seconds, r.max_rss_kib >> 10);
}

}  // namespace
}  // namespace kartownik::fault

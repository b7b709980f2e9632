/*
 * Makes a whole test site from one seeded generator, so the order of the draws is part of the
 * result: a draw added or moved changes the text made after it. PolishText supplies the prose, and
 * MakeTemplate and MakeDataFile wrap it in markup and markers; the macro functions work from fixed
 * tables and draw nothing. Texts stay in Windows-1250 with bare line feeds until WriteFile expands
 * the line ends. WriteCorpus runs the steps in a fixed order: templates, macro file, data files,
 * list files.
 */
#include "bench/corpus.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/cp1250.h"
#include "platform/text_stream.h"

namespace kartownik::bench {
namespace {

// Words with weights that give roughly the frequencies of ordinary Polish
// prose: the one-letter words "w", "i", "z", "a", "o", "u" make about a tenth of
// all words, as they do in real text. Kept in UTF-8 here and converted once.
struct WeightedWord {
  const char* utf8;
  int weight;
};

constexpr WeightedWord kWords[] = {
    {"w", 9}, {"i", 8}, {"z", 5}, {"a", 3}, {"o", 2}, {"u", 1},
    {"na", 5}, {"się", 5}, {"nie", 5}, {"do", 3}, {"to", 3}, {"że", 3}, {"jest", 3},
    {"jak", 2}, {"po", 2}, {"ale", 2}, {"od", 2}, {"dla", 2}, {"przez", 2}, {"już", 1},
    {"tak", 1}, {"przy", 1}, {"oraz", 2}, {"który", 2}, {"która", 1}, {"które", 1},
    {"strona", 1}, {"stronie", 1}, {"miasto", 1}, {"ulica", 1}, {"szkoła", 1}, {"świat", 1},
    {"życie", 1}, {"źródło", 1}, {"ważny", 1}, {"ciekawy", 1}, {"książka", 1},
    {"wiadomość", 1}, {"zdjęcie", 1}, {"część", 1}, {"dzień", 1}, {"rok", 1}, {"miesiąc", 1},
    {"godzina", 1}, {"sklep", 1}, {"cena", 1}, {"złotych", 1}, {"Łódź", 1}, {"Kraków", 1},
    {"Gdańsk", 1}, {"Wrocław", 1}, {"Poznań", 1}, {"Śląsk", 1}, {"Źródła", 1},
    {"ćwiczenie", 1}, {"gość", 1}, {"mały", 1}, {"duży", 1}, {"nowy", 1}, {"stary", 1},
    {"piękny", 1}, {"można", 1}, {"trzeba", 1}, {"będzie", 1}, {"było", 1}, {"są", 2},
    {"mają", 1}, {"robić", 1}, {"pisać", 1}, {"czytać", 1}, {"oglądać", 1}, {"jeść", 1},
    {"rzeka", 1}, {"góra", 1}, {"las", 1}, {"pole", 1}, {"morze", 1}, {"jezioro", 1},
    {"wieś", 1}, {"kościół", 1}, {"zamek", 1}, {"rynek", 1}, {"dworzec", 1}, {"pociąg", 1},
    {"samochód", 1}, {"rower", 1}, {"ogród", 1}, {"kwiat", 1}, {"drzewo", 1}, {"pies", 1},
    {"kot", 1}, {"koń", 1}, {"ptak", 1}, {"ryba", 1}, {"chleb", 1}, {"mleko", 1},
    {"woda", 1}, {"herbata", 1}, {"kawa", 1}, {"sąsiad", 1}, {"przyjaciel", 1},
    {"rodzina", 1}, {"dziecko", 1}, {"ojciec", 1}, {"matka", 1}, {"brat", 1},
    {"siostra", 1}, {"praca", 1}, {"biuro", 1}, {"firma", 1}, {"usługa", 1}, {"oferta", 1},
    {"zamówienie", 1}, {"dostawa", 1}, {"klient", 1}, {"informacja", 1}, {"kontakt", 1},
    {"telefon", 1}, {"adres", 1}, {"poczta", 1}, {"ściana", 1}, {"śniadanie", 1},
    {"jesień", 1}, {"zima", 1}, {"wiosna", 1}, {"lato", 1}, {"środa", 1}, {"piątek", 1},
    {"sobota", 1}, {"niedziela", 1}, {"wczoraj", 1}, {"dziś", 1}, {"jutro", 1},
    {"bardzo", 1}, {"często", 1}, {"zawsze", 1}, {"właśnie", 1}, {"również", 1},
    {"także", 1}, {"więc", 1}, {"gdzie", 1}, {"kiedy", 1}, {"dlaczego", 1}, {"źle", 1},
    {"ziemia", 1}, {"przyjaźń", 1}, {"Ślęża", 1}, {"ośrodek", 1},
};

constexpr const char* kAddresses[] = {"biuro@kartownik-przyklad.pl", "jan.nowak@poczta.example.pl",
                                      "zamowienia@sklep-przyklad.com.pl"};

// Turns the weights into a table that one uniform draw can index: "w" with weight 9 fills pick[0]
// to pick[8] with 0, and "i" with weight 8 fills the next eight places with 1.
struct Vocabulary {
  std::vector<std::string> words;  // Windows-1250
  std::vector<std::size_t> pick;   // word index per unit of weight
  Vocabulary() {
    for (const WeightedWord& w : kWords) {
      // The word is pushed only after this loop, so words.size() is still the index it is about to
      // get.
      for (int i = 0; i < w.weight; ++i) pick.push_back(words.size());
      words.push_back(Utf8ToCp1250(w.utf8));
    }
  }
};

const Vocabulary& Words() {
  // Built on the first call and shared afterwards, so the conversion from UTF-8 stays out of the
  // text loops.
  static const Vocabulary vocabulary;
  return vocabulary;
}

// The capital of a Windows-1250 letter (ASCII and the Polish letters).
char Capital(char c) {
  // Where char is signed, the bytes from 0x80 up are negative and would match none of the cases
  // below.
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  // The distance to the capital is not constant here (20 for 0xB9, 16 for 0x9C, 32 for 0xE6),
  // hence a table. Bytes that are capitals already, as in "Łódź", fall through to the default
  // unchanged.
  switch (u) {
    case 0xB9: return static_cast<char>(0xA5);  // ą
    case 0x9C: return static_cast<char>(0x8C);  // ś
    case 0x9F: return static_cast<char>(0x8F);  // ź
    case 0xBF: return static_cast<char>(0xAF);  // ż
    case 0xB3: return static_cast<char>(0xA3);  // ł
    case 0xE6: return static_cast<char>(0xC6);  // ć
    case 0xEA: return static_cast<char>(0xCA);  // ę
    case 0xF1: return static_cast<char>(0xD1);  // ń
    case 0xF3: return static_cast<char>(0xD3);  // ó
    default: return c;
  }
}

// Keeps column equal to the bytes on the current line, which in Windows-1250 is also the number of
// characters. Text with a line feed must not go through here; the caller adds it and sets column
// to 0.
void Append(std::string& out, std::string_view text, std::size_t& column) {
  out.append(text);
  column += text.size();
}

// Writes a folded text as a Windows text file (CR LF).
bool WriteFile(const std::filesystem::path& path, std::string_view text, std::string& error) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  ExpandLineEnds(text, bytes);
  // Binary mode, because the line ends are already CR LF and a text mode stream on Windows would
  // add a second CR.
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) {
    error = "cannot create " + path.string();
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed after a short write too. Its own result counts,
  // since buffered bytes may fail only when they are flushed.
  if (std::fclose(f) != 0 || !ok) {
    error = "cannot write " + path.string();
    return false;
  }
  return true;
}

// Puts a thousand pages in each folder: page 1234 becomes pages/001/001234.tda. The path is
// relative to the site folder and is also the line written into the list files.
std::string PagePath(int page) {
  char name[64];
  std::snprintf(name, sizeof name, "pages/%03d/%06d.tda", page / 1000, page);
  return name;
}

}  // namespace

// The state only moves by a fixed odd step, and the mixing works on a copy, so any seed will do, 0
// included. Unsigned overflow wraps by definition, which keeps the sequence equal on all systems.
std::uint64_t Rng::Next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Writes paragraphs of sentences until the size is reached. The size is tested only after a full
// sentence, so the result runs over by the rest of that sentence and the closing tag; for 0 bytes
// it is empty.
std::string PolishText(Rng& rng, std::size_t bytes) {
  const Vocabulary& v = Words();
  std::string out;
  out.reserve(bytes + 128);
  std::size_t column = 0;
  while (out.size() < bytes) {
    Append(out, rng.Below(6) == 0 ? "<p class=\"wazne\">" : "<p>", column);
    bool paragraph_open = true;
    while (paragraph_open) {
      // Sentences have 4 to 17 words.
      const std::size_t words = 4 + rng.Below(14);
      for (std::size_t w = 0; w < words; ++w) {
        if (w > 0) {
          // The line feed takes the place of the space between two words, so a line passes column
          // 72 by the word that crosses it and wraps before the next one. Sentence starts are not
          // tested.
          if (column > 72) {
            out += '\n';
            column = 0;
          } else {
            Append(out, " ", column);
          }
        }
        // A single roll picks the rare forms, so they exclude each other: 0 gives an address, 1
        // bold, 2 a link, each about once in 200 words.
        const std::size_t roll = rng.Below(200);
        if (roll == 0) {
          Append(out, kAddresses[rng.Below(std::size(kAddresses))], column);
          continue;
        }
        std::string word = v.words[v.pick[rng.Below(v.pick.size())]];
        // Must come before the tags are added, or word[0] would be the "<" of the tag.
        if (w == 0) word[0] = Capital(word[0]);
        if (roll == 1) word = "<b>" + word + "</b>";
        if (roll == 2) word = "<a href=\"strona.html\">" + word + "</a>";
        Append(out, word, column);
        // The last word gets no comma, as the full stop or exclamation mark follows it.
        if (w + 1 < words && rng.Below(9) == 0) Append(out, ",", column);
      }
      Append(out, rng.Below(12) == 0 ? "!" : ".", column);
      // Once the size is reached the paragraph ends without a draw; before that, about one
      // sentence in five ends it.
      if (out.size() >= bytes || rng.Below(5) == 0) {
        out += "</p>\n";
        column = 0;
        paragraph_open = false;
      } else {
        Append(out, " ", column);
      }
    }
  }
  return out;
}

std::string MakeTemplate(Rng& rng, int tags, int blocks, std::size_t literal_bytes) {
  std::string t = "Strona serwisu testowego, wzorzec nr " + std::to_string(rng.Below(1000)) + "\n";
  // The description line is left out of the literal_bytes budget: fixed counts from here.
  const std::size_t description = t.size();
  t += "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n"
       "<meta charset=\"windows-1250\">\n<title>Serwis testowy</title>\n"
       "<link rel=\"stylesheet\" href=\"styl.css\">\n</head>\n<body>\n"
       "<div id=\"naglowek\"><a href=\"index.html\">Strona g";
  t += Utf8ToCp1250("łó");
  t += "wna</a> | <a href=\"kontakt.html\">Kontakt</a></div>\n";
  const std::string footer = "<p class=\"stopka\">Aktualizacja: <<<d>>></p>\n</body>\n</html>\n";
  const std::size_t fixed = t.size() - description + footer.size();
  // Both conditions guard the arithmetic: the unsigned difference would wrap when literal_bytes is
  // below fixed, and zero tags would divide by zero.
  const std::size_t per_tag =
      literal_bytes > fixed && tags > 0 ? (literal_bytes - fixed) / static_cast<std::size_t>(tags) : 0;
  for (int i = 0; i < tags; ++i) {
    std::string open = "<div class=\"blok\">";
    // open has 18 bytes, so a share of 78 or less gets only the tag line. A share of 100 asks
    // PolishText for 62 bytes.
    if (per_tag > open.size() + 60) {
      t += "<h2>";
      t += PolishText(rng, per_tag - open.size() - 20).substr(3);  // without its "<p>"
      t += "</h2>\n";
    }
    t += open;
    // With more tags than blocks the numbers start again: 5 tags over 3 blocks give 1, 2, 3, 1, 2.
    // blocks must not be 0 when there are tags.
    t += "<<<" + std::to_string(i % blocks + 1) + ">>></div>\n";
  }
  t += footer;
  return t;
}

std::string MakeDataFile(Rng& rng, int blocks, std::size_t content_bytes) {
  std::string d = Utf8ToCp1250("Dane strony serwisu testowego; ten wiersz jest pomijany.\n");
  d.reserve(content_bytes + static_cast<std::size_t>(blocks) * 24 + 64);
  const std::size_t per_block = blocks > 0 ? content_bytes / static_cast<std::size_t>(blocks) : 0;
  for (int b = 1; b <= blocks; ++b) {
    // Every third block carries the word "opis" in its marker, the others just their number.
    d += "<<<" + std::to_string(b) + (b % 3 == 0 ? " opis>>>" : ">>>");
    // Blocks vary by a quarter either way around their share.
    const std::size_t spread = per_block / 2 + 1;
    // For a share of 1000 the spread is 501, so sizes run from 750 to 1250. The 1 added to the
    // spread keeps the argument of Below positive when the share is 0.
    const std::size_t size = per_block - per_block / 4 + rng.Below(spread);
    d += PolishText(rng, size);
  }
  return d;
}

// Builds the full list of 1 + 6 + 12 + 18 = 37 pairs and cuts it to the length asked for, so a
// smaller list is always the start of a larger one. With 11 pairs that is EMAIL, all of ISO2 and
// four of NBSP. The ranges in MakeMacroFile and the limits in MacroSections repeat these positions
// and must change with them.
MacroList MacroPairs(int pairs) {
  // Windows-1250 bytes, as a user types them into the file.
  const std::pair<const char*, const char*> iso2[] = {
      {"\xB9", "\xB1"}, {"\xA5", "\xA1"}, {"\x9C", "\xB6"},
      {"\x8C", "\xA6"}, {"\x9F", "\xBC"}, {"\x8F", "\xAC"}};
  const char* one_letter = "wzioauWZIOAU";
  const char* iso1_from[] = {"ą", "ć", "ę", "ł", "ń", "ó", "ś", "ź", "ż",
                             "Ą", "Ć", "Ę", "Ł", "Ń", "Ó", "Ś", "Ź", "Ż"};
  // Matched with iso1_from by position; both ź and ż become z.
  const char* iso1_to = "acelnoszzACELNOSZZ";

  MacroList all;
  all.push_back({" [at] ", "@"});
  for (const auto& [from, to] : iso2) all.push_back({to, from});
  for (int i = 0; i < 12; ++i) {
    const std::string letter(1, one_letter[i]);
    all.push_back({" " + letter + "&nbsp;", " " + letter + " "});
  }
  for (int i = 0; i < 18; ++i) {
    all.push_back({std::string(1, iso1_to[i]), Utf8ToCp1250(iso1_from[i])});
  }
  if (pairs < 0) pairs = 0;
  if (pairs > kMaxMacroPairs) pairs = kMaxMacroPairs;
  // After the clamping this can only shorten the list, as long as kMaxMacroPairs equals its full
  // length; a higher limit would pad it with empty pairs.
  all.resize(static_cast<std::size_t>(pairs));
  return all;
}

// Each limit is the position of the section's first pair in MacroPairs, so a section is named only
// when it has a pair: 11 gives ISO2, NBSP, EMAIL. The order differs from the order of the pairs.
std::vector<std::string> MacroSections(int pairs) {
  std::vector<std::string> words;
  if (pairs > 1) words.push_back("ISO2");
  if (pairs > 19) words.push_back("ISO1");
  if (pairs > 7) words.push_back("NBSP");
  if (pairs > 0) words.push_back("EMAIL");
  return words;
}

std::string MakeMacroFile(int pairs) {
  const MacroList commands = MacroPairs(pairs);
  auto quoted = [](const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
      // Quotes and backslashes inside a string are escaped so that they do not end it early.
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    return q + "\"";
  };
  // Section of each command, by its place in MacroPairs.
  struct Range {
    const char* name;
    std::size_t from, to;
  };
  // Half-open ranges in rising order, which lets the loop stop at the first one that starts past
  // the end.
  const Range sections[] = {{"EMAIL", 0, 1}, {"ISO2", 1, 7}, {"NBSP", 7, 19}, {"ISO1", 19, 37}};
  std::string text = Utf8ToCp1250("Polecenia makr serwisu testowego.\n\n");
  for (const Range& r : sections) {
    if (r.from >= commands.size()) break;
    text += r.name;
    text += '\n';
    for (std::size_t i = r.from; i < r.to && i < commands.size(); ++i) {
      text += quoted(commands[i].m_strSearch) + " " + quoted(commands[i].m_strReplacement) + "\n";
    }
    text += "\"\"\n\n";
  }
  // The labels of UTF-8 pages (Strony w UTF-8), and of ISO-8859-2 pages made
  // from their text: loaded only when UTF8 is ticked, so the site's own
  // pages do not change.
  text +=
      "UTF8\n\"windows-1250\" \"utf-8\"\n\"\"\n\n"
      "UTF8-ISO2\n\"windows-1250\" \"iso-8859-2\"\n\"utf-8\" \"iso-8859-2\"\n\"\"\n";
  return text;
}

// Stops at the first failure and leaves the files written so far in place.
bool WriteCorpus(const std::string& dir, const CorpusOptions& options, std::string& error) {
  namespace fs = std::filesystem;
  const fs::path root(dir);
  std::error_code ec;
  // Creates the site folder too, as the parent of etc.
  fs::create_directories(root / "etc", ec);
  if (ec) {
    error = "cannot create " + (root / "etc").string() + ": " + ec.message();
    return false;
  }
  // One generator serves the templates first and then the pages. More pages therefore leave the
  // earlier ones unchanged, while another number of templates changes all page texts.
  Rng rng(options.seed);
  const std::size_t literal = std::max<std::size_t>(options.page_size / 10, 400);
  // The default 18432 bytes split into 1843 for the template and 16589 for the data. A page size
  // of 400 or less leaves no content instead of wrapping below zero.
  const std::size_t content = options.page_size > literal ? options.page_size - literal : 0;
  const int templates = options.lists > 0 ? options.lists : 1;

  std::vector<std::string> template_names;
  for (int k = 0; k < templates; ++k) {
    const std::string name = options.lists > 0 ? "site-" + std::to_string(k + 1) + ".twz" : "site.twz";
    if (!WriteFile(root / name, MakeTemplate(rng, options.blocks, options.blocks, literal), error)) {
      return false;
    }
    template_names.push_back(name);
  }
  if (!WriteFile(root / "etc" / "default.makro", MakeMacroFile(options.macro_pairs), error)) {
    return false;
  }

  std::string header_options;
  for (const std::string& word : MacroSections(options.macro_pairs)) header_options += "$" + word + "\n";
  auto list_header = [&](const std::string& template_name) {
    return "-" + template_name + "\n" + Utf8ToCp1250("Strona testowa – ") + template_name + "\n" +
           header_options;
  };

  // site.tls covers all pages with the first template, even when separate lists are written as
  // well.
  std::string all = list_header(template_names[0]);
  std::vector<std::string> lists(static_cast<std::size_t>(templates));
  for (int k = 0; k < templates; ++k) lists[static_cast<std::size_t>(k)] = list_header(template_names[static_cast<std::size_t>(k)]);
  // No page has folder -1, so page 0 already creates its folder.
  int folder = -1;
  for (int page = 0; page < options.pages; ++page) {
    if (page / 1000 != folder) {
      folder = page / 1000;
      fs::create_directories(root / fs::path(PagePath(page)).parent_path(), ec);
      if (ec) {
        error = "cannot create the folder of " + PagePath(page) + ": " + ec.message();
        return false;
      }
    }
    const std::string path = PagePath(page);
    if (!WriteFile(root / path, MakeDataFile(rng, options.blocks, content), error)) return false;
    all += path + "\n";
    // Contiguous runs of pages per list, as a site's sections would be.
    const auto k = static_cast<std::size_t>(static_cast<long long>(page) * templates / std::max(options.pages, 1));
    // 100 pages over 3 lists give pages 0 to 33, 34 to 66 and 67 to 99. As page is below
    // options.pages, k stays below templates; with fewer pages than lists, some lists hold only
    // their header.
    lists[k] += path + "\n";
  }
  if (!WriteFile(root / "site.tls", all, error)) return false;
  if (options.lists > 0) {
    // The leading "+" line marks a list whose entries are list files, not pages.
    std::string of_lists = "+\n";
    for (int k = 0; k < templates; ++k) {
      const std::string name = "list-" + std::to_string(k + 1) + ".tls";
      if (!WriteFile(root / name, lists[static_cast<std::size_t>(k)], error)) return false;
      of_lists += name + "\n";
    }
    if (!WriteFile(root / "lists.tls", of_lists, error)) return false;
  }
  return true;
}

}  // namespace kartownik::bench

// The settings file.
//
// The reader accepts more than the writer produces: comment lines ("#" after
// optional white space) anywhere, blank lines, keys in any order, missing or
// repeated (the last one wins), and white space or several "=" between a key
// and its value. A key matches by its first letters (so "SIZEX" is SIZE) and a
// value by its beginning ("TDAxyz" is TDA); unknown values give 0.
#include "files/settings_file.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "files/list_paths.h"
#include "files/read_line.h"
#include "platform/cp1250.h"
#include "platform/etc_dir.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {
namespace {

// A fixed set instead of isspace, whose answer depends on the locale and which is undefined for
// the negative values that high bytes can have in a char.
bool IsSettingsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// substr shortens itself to what text holds, so a text shorter than word compares unequal instead
// of being read past its end.
bool BeginsWith(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word;
}

// An optional sign, then digits up to the first non-digit; no digits give 0.
// The kilobytes times 1024 are clamped to the 32-bit range.
int PageSizeFromKilobytes(std::string_view value) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < value.size() && (value[pos] == '+' || value[pos] == '-')) {
    negative = value[pos] == '-';
    ++pos;
  }
  std::int64_t kilobytes = 0;
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
    // Once the cap is reached, further digits are passed over without being added. The value
    // therefore stays below about 1.1e13, and multiplying it by 1024 cannot overflow 64 bits.
    if (kilobytes < kCap) kilobytes = kilobytes * 10 + (value[pos] - '0');
  }
  // "100" gives 102400 and "-5" gives -5120, while "2097152" gives 2147483648, one above the
  // maximum, and is clamped to 2147483647.
  std::int64_t bytes = (negative ? -kilobytes : kilobytes) * 1024;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  if (bytes > kMax) bytes = kMax;
  if (bytes < kMin) bytes = kMin;
  return static_cast<int>(bytes);
}

// Applies one line to s. The first key in table order that begins the text takes the line; a line
// that matches no key changes nothing.
void ParseSettingsLine(std::string_view line, Settings& s) {
  std::size_t pos = 0;
  while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
  if (pos < line.size() && line[pos] == '#') return;
  const std::string_view rest = line.substr(pos);
  for (const SettingsKey& key : kSettingsKeys) {
    if (!BeginsWith(rest, key.key)) continue;
    std::string_view value;
    // The offset is fixed per key and does not look for "=". "SIZEX=7" leaves "=7" at offset 5,
    // and the loop below strips the sign. LISTA's offset equals its length, so "LISTACZYSC" still
    // yields "CZYSC". A key with nothing after it has an empty value, which sets the member to 0
    // instead of keeping its default.
    if (rest.size() > key.value_at) {
      std::size_t v = key.value_at;
      while (v < rest.size() && (IsSettingsSpace(rest[v]) || rest[v] == '=')) ++v;
      value = rest.substr(v);
    }
    // An empty word list is what marks a key as numeric.
    if (key.words.empty()) {
      s.*key.member = PageSizeFromKilobytes(value);
      return;
    }
    // A value matches a word by its beginning; no match gives 0.
    int chosen = 0;
    // Words for 0 need no test, since 0 is already the result when nothing matches.
    for (const SettingsWord& word : key.words) {
      if (word.value != 0 && BeginsWith(value, word.word)) {
        chosen = word.value;
        break;
      }
    }
    s.*key.member = chosen;
    return;
  }
}

// The comment header, lines 1 to 31, as UTF-8; written in Windows-1250.
constexpr const char* kHeader[] = {
    "# Plik konfiguracyjny Kartownika stron WWW",
    "# Zmieniany jest przy kazdej zmianie ustawien",
    "# ",
    "# Opis ustawien:",
    "# PLIKI - okresla jakie pliki beda domyslnie odfiltrowywane w okienku otwierania pliku,",
    "# Wartosci:",
    "# TLS - listy plikow",
    "# TDA - pliki danych",
    "# ",
    "# DATA - okresla jak wplywa data utworzenia pliku html na jego generacje",
    "# Wartosci:",
    "# ROZNA - plik HTML jest generowany, jesli data modyfikacji pliku danych jest rozna od daty "
    "modyfikacji pliku HTML",
    "# NOWSZA - plik HTML jest generowany, jesli data modyfikacji pliku danych jest nowsza od daty "
    "modyfikacji pliku HTML",
    "# KAZDA - plik HTML jest generowany zawsze",
    "# ",
    "# KATALOGI - okresla, czy bedzie zapamietany ostatni katalog w ktorym znajdowaly sie pliki "
    "danych",
    "# Wartosci:",
    "# PAMIETAJ - pamietamy katalogi",
    "# ZAPOMNIJ - zapominamy katalogi",
    "# ",
    "# LISTA - okresla, czy po konwersji lista zostanie zachowana",
    "# Wartosci:",
    "# CZYSC - lista bedzie czyszczona po konwersji",
    "# ZACHOWAJ - po konwersji lista bedzie zachowana",
    "# ",
    "# SIZE - maksymalna wielkość pliku html",
    "# Wartosci: liczba kilobajtów",
    "# UWAGA! Jesli jakiś plik przekroczy tą wartość to program wykona się poprawnie,",
    "# ale prędkość przetwarzania pliku bardzo wyraźnie spadnie!",
    "# ",
    "# Koniec opisu ",
};

// The line that heads the drive lines.
constexpr char kDrivesComment[] =
    "# Dyski list plikow z Windows: litera dysku=katalog, ktory go zastepuje";

}  // namespace

void ParseSettings(const std::string& text, Settings& settings) {
  TextStream stream(text);
  std::string line;
  for (;;) {
    // The line is parsed before more is tested, so a last line without a line feed still counts.
    const bool more = ReadLine(stream, line);
    ParseSettingsLine(line, settings);
    if (!more) break;
  }
}

bool ReadSettingsFile(const std::string& path, Settings& settings, DriveMap* drives) {
  TextStream stream;
  if (!stream.Open(path)) return false;
  // The text is parsed as stored, without conversion: keys and words are plain ASCII, and the
  // drive lines are converted one at a time in ParseDriveLines.
  ParseSettings(stream.Text(), settings);
  if (drives != nullptr) *drives = ParseDriveLines(stream.Text());
  return true;
}

DriveMap ParseDriveLines(const std::string& text) {
  DriveMap drives;
  TextStream stream(text);
  std::string line;
  for (bool more = true; more;) {
    // The loop condition is checked after a continue as well, so a last line that is passed over
    // still ends the loop.
    more = ReadLine(stream, line);
    std::size_t pos = 0;
    while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
    const char drive = DriveLetterOf(std::string_view(line).substr(pos));
    if (drive == 0) continue;
    pos += 2;
    while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
    // Each line is decoded on its own because DriveLinesText encodes each on its own, so one
    // folder may be in UTF-8 and the next in Windows-1250. White space at the end of the line
    // stays part of the folder.
    const std::string folder = StoredTextToUtf8(std::string_view(line).substr(pos));
    // A later line replaces the drive's folder only if its own folder is full; otherwise the
    // earlier one stands.
    if (IsFullPath(folder)) drives[drive] = NormalPath(folder);
  }
  return drives;
}

std::string DriveLinesText(const DriveMap& drives) {
  if (drives.empty()) return {};
  std::string text = kDrivesComment;
  text += '\n';
  for (const auto& [drive, folder] : drives) {
    // The drive and its folder are converted as one line, so a name that Windows-1250 cannot hold
    // leaves the other lines unaffected.
    text += StoredTextFromUtf8(std::string(1, drive) + ":=" + folder);
    text += '\n';
  }
  return text;
}

// The word of 0 is remembered on the way as the fallback. A key without words gives an empty view,
// which is why SettingsText handles the numeric key separately.
std::string_view SettingsWordFor(const SettingsKey& key, int value) {
  std::string_view zero;
  for (const SettingsWord& word : key.words) {
    if (word.value == value) return word.word;
    if (word.value == 0) zero = word.word;
  }
  return zero;
}

std::string SettingsText(const Settings& settings) {
  std::string text;
  for (const char* line : kHeader) {
    text += line;
    text += '\n';
  }
  // Conversion comes before the key lines are added; those are ASCII and need none.
  text = Utf8ToCp1250(text);
  for (const SettingsKey& key : kSettingsKeys) {
    text += key.key;
    text += '=';
    if (key.words.empty()) {
      // Integer division drops the part below a whole kilobyte: the default 100000 is written as
      // 97, which reads back as 99328.
      text += std::to_string(settings.*key.member / 1024);
    } else {
      text += SettingsWordFor(key, settings.*key.member);
    }
    text += '\n';
  }
  return text;
}

std::string SettingsText(int max_page_size, int data_files_first, int date_mode,
                         int remember_dirs, int clear_after) {
  // The braces fill Settings by position, so these arguments must follow the order of its fields;
  // all are int, and a swap would compile.
  return SettingsText(Settings{max_page_size, data_files_first, date_mode, remember_dirs, clear_after});
}

bool WriteSettingsFile(const std::string& path, const Settings& settings, const DriveMap& drives) {
  const std::size_t slash = path.find_last_of("/\\");
  // A slash at position 0 means the file lies directly in the root, where there is no folder to
  // create. The result of the write alone decides what the caller gets.
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  return WriteTextFileAtomic(path, SettingsText(settings) + DriveLinesText(drives));
}

bool WriteSettings(const std::string& path, int max_page_size, int data_files_first,
                   int date_mode, int remember_dirs, int clear_after) {
  // The settings dialog knows nothing of the drives: keep those on disk.
  TextStream old;
  // The old file has to be read before WriteSettingsFile replaces it. If it cannot be opened, the
  // map is empty and the new file gets no drive lines.
  const DriveMap drives = old.Open(path) ? ParseDriveLines(old.Text()) : DriveMap{};
  return WriteSettingsFile(
      path, Settings{max_page_size, data_files_first, date_mode, remember_dirs, clear_after}, drives);
}

}  // namespace kartownik

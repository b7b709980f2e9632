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

// A fixed set, independent of the locale, that also takes negative char values, which std::isspace
// must not be given.
bool IsSettingsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// substr stops at the end of text, so a text shorter than word compares unequal instead of being
// read past its end.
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
  // Digits stop counting once the number reaches 2^40, far beyond what the clamp below lets
  // through. The largest value is then under 2^44, and times 1024 it still fits in 64 bits, so a
  // line of endless digits cannot overflow.
  constexpr std::int64_t kCap = std::int64_t{1} << 40;
  for (; pos < value.size() && value[pos] >= '0' && value[pos] <= '9'; ++pos) {
    if (kilobytes < kCap) kilobytes = kilobytes * 10 + (value[pos] - '0');
  }
  std::int64_t bytes = (negative ? -kilobytes : kilobytes) * 1024;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  // For example, 2097152 kilobytes make 2147483648 bytes, one too many for 32 bits, and become
  // 2147483647.
  if (bytes > kMax) bytes = kMax;
  if (bytes < kMin) bytes = kMin;
  return static_cast<int>(bytes);
}

// Applies one line to s. The first key in table order that begins the line takes it, so a key that
// is the beginning of another would have to stand after it in kSettingsKeys. A line that matches
// no key leaves s as it was.
void ParseSettingsLine(std::string_view line, Settings& s) {
  std::size_t pos = 0;
  while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
  if (pos < line.size() && line[pos] == '#') return;
  const std::string_view rest = line.substr(pos);
  for (const SettingsKey& key : kSettingsKeys) {
    if (!BeginsWith(rest, key.key)) continue;
    std::string_view value;
    // A line that ends at or before value_at has an empty value, which gives 0 for a size and for
    // a word alike.
    if (rest.size() > key.value_at) {
      std::size_t v = key.value_at;
      while (v < rest.size() && (IsSettingsSpace(rest[v]) || rest[v] == '=')) ++v;
      value = rest.substr(v);
    }
    if (key.words.empty()) {
      s.*key.member = PageSizeFromKilobytes(value);
      return;
    }
    // A value matches a word by its beginning; no match gives 0.
    int chosen = 0;
    // Words of value 0 are not compared, as 0 is already chosen. Among the others the first match
    // in table order wins, so here too a longer word must precede one that it begins with.
    for (const SettingsWord& word : key.words) {
      if (word.value != 0 && BeginsWith(value, word.word)) {
        chosen = word.value;
        break;
      }
    }
    // Stored even when nothing matched: a known key with an unknown value resets the setting to 0,
    // while a missing key leaves it alone.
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

// A folder a line after the settings can hold: full, and without a CR or LF,
// which would end the line on disk (a name holding one is not kept).
bool Storable(std::string_view folder) {
  return IsFullPath(folder) && folder.find_first_of("\r\n") == std::string_view::npos;
}

// Calls each(line) for every line of settings text, past its leading white
// space.
template <typename Each>
void ForEachLine(const std::string& text, Each each) {
  TextStream stream(text);
  std::string line;
  // The body also runs for the read that returns false, so an unterminated last line is passed on,
  // and empty text gives one call with an empty view. The view points into line, which the next
  // read overwrites; each has to copy what it keeps.
  for (bool more = true; more;) {
    more = ReadLine(stream, line);
    std::size_t pos = 0;
    while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
    each(std::string_view(line).substr(pos));
  }
}

// The line that heads the drive lines.
constexpr char kDrivesComment[] =
    "# Dyski list plikow z Windows: litera dysku=katalog, ktory go zastepuje";

// The line that heads the dialog folders, and their names.
constexpr char kDirsComment[] = "# Ostatnie katalogi okienek plikow (KATALOGI=PAMIETAJ)";
// Ties a name in the file to the member that holds its folder, so that ParseDialogDirs and
// DialogDirsText work from one table and cannot disagree on a name.
struct DialogDirName {
  std::string_view name;
  std::string DialogDirs::*member;
};
constexpr DialogDirName kDialogDirNames[] = {
    {"OSTATNI_DODAJ_PLIKI", &DialogDirs::add_files},
    {"OSTATNI_WCZYTAJ_SZABLON", &DialogDirs::load_template},
    {"OSTATNI_ZAPISZ_LISTE", &DialogDirs::save_list},
};

}  // namespace

// Lays the text over settings without resetting them first: a key that the text lacks keeps the
// caller's value, which is how defaults get in.
void ParseSettings(const std::string& text, Settings& settings) {
  TextStream stream(text);
  std::string line;
  for (;;) {
    const bool more = ReadLine(stream, line);
    ParseSettingsLine(line, settings);
    if (!more) break;
  }
}

// When the file does not open, nothing passed in is changed. Otherwise drives and dirs, each of
// which may be null, are replaced as a whole, while settings are only overlaid.
bool ReadSettingsFile(const std::string& path, Settings& settings, DriveMap* drives,
                      DialogDirs* dirs) {
  TextStream stream;
  if (!stream.Open(path)) return false;
  ParseSettings(stream.Text(), settings);
  if (drives != nullptr) *drives = ParseDriveLines(stream.Text());
  if (dirs != nullptr) *dirs = ParseDialogDirs(stream.Text());
  return true;
}

DialogDirs ParseDialogDirs(const std::string& text) {
  DialogDirs dirs;
  ForEachLine(text, [&](std::string_view rest) {
    for (const DialogDirName& dir : kDialogDirNames) {
      // The "=" must follow the name directly, and what comes after it is the folder as it stands,
      // with no white space skipped. The size is tested first so that the index stays within rest.
      if (!BeginsWith(rest, dir.name) || rest.size() <= dir.name.size() || rest[dir.name.size()] != '=') {
        continue;
      }
      const std::string folder = StoredTextToUtf8(rest.substr(dir.name.size() + 1));
      // A folder that cannot be stored is passed over, so an earlier good line of the same name
      // still counts; of several good ones the last wins.
      if (Storable(folder)) dirs.*dir.member = NormalPath(folder);
    }
  });
  return dirs;
}

std::string DialogDirsText(const DialogDirs& dirs) {
  std::string text;
  for (const DialogDirName& dir : kDialogDirNames) {
    const std::string& folder = dirs.*dir.member;
    if (!Storable(folder)) continue;
    text += StoredTextFromUtf8(std::string(dir.name) + "=" + folder);
    text += '\n';
  }
  return text.empty() ? text : kDirsComment + std::string("\n") + text;
}

DriveMap ParseDriveLines(const std::string& text) {
  DriveMap drives;
  ForEachLine(text, [&](std::string_view line) {
    const char drive = DriveLetterOf(line);
    if (drive == 0) return;
    // Past the letter and its colon. In "C: = /mnt/c" the scan finds "=" at 3 and the folder at 5.
    // Only one "=" is skipped here, unlike in the settings lines; a second would become part of
    // the folder.
    std::size_t pos = 2;
    while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
    if (pos >= line.size() || line[pos] != '=') return;
    ++pos;
    while (pos < line.size() && IsSettingsSpace(line[pos])) ++pos;
    const std::string folder = StoredTextToUtf8(line.substr(pos));
    if (Storable(folder)) drives[drive] = NormalPath(folder);
  });
  return drives;
}

std::string DriveLinesText(const DriveMap& drives) {
  if (drives.empty()) return {};
  std::string text = kDrivesComment;
  text += '\n';
  for (const auto& [drive, folder] : drives) {
    if (!Storable(folder)) continue;
    text += StoredTextFromUtf8(std::string(1, drive) + ":=" + folder);
    text += '\n';
  }
  return text;
}

// The reverse of the word match in ParseSettingsLine. A value that no word has is written as the
// word for 0, the same value an unknown word is read as; without such a word the result is empty.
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
  // Only the header is converted. The keys and words added below go in byte for byte.
  text = Utf8ToCp1250(text);
  for (const SettingsKey& key : kSettingsKeys) {
    text += key.key;
    text += '=';
    if (key.words.empty()) {
      // Whole kilobytes, rounded towards zero: 1536 bytes are written as 1 and read back as 1024.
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
  // The values fill Settings by position. All five are int, so a change in the order of its
  // members would still compile and mix them up.
  return SettingsText(Settings{max_page_size, data_files_first, date_mode, remember_dirs, clear_after});
}

bool WriteSettingsFile(const std::string& path, const Settings& settings, const DriveMap& drives,
                       const DialogDirs& dirs) {
  const std::size_t slash = path.find_last_of("/\\");
  // The test for slash > 0 keeps a file directly under the root from asking for a folder with an
  // empty name. The result is not looked at, since the write below fails if the folder is not
  // there.
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  return WriteTextFileAtomic(path, SettingsText(settings) + DriveLinesText(drives) + DialogDirsText(dirs));
}

bool WriteSettingsFile(const std::string& path, const Settings& settings, const DriveMap& drives) {
  TextStream old;
  // The caller gives no dialog folders, so those on disk are carried over; they would be lost
  // otherwise, as the file is written anew as a whole.
  const DialogDirs dirs = old.Open(path) ? ParseDialogDirs(old.Text()) : DialogDirs{};
  return WriteSettingsFile(path, settings, drives, dirs);
}

bool WriteSettings(const std::string& path, int max_page_size, int data_files_first,
                   int date_mode, int remember_dirs, int clear_after) {
  // Only the five settings change: keep the drives and folders on disk.
  TextStream old;
  const bool had = old.Open(path);
  return WriteSettingsFile(
      path, Settings{max_page_size, data_files_first, date_mode, remember_dirs, clear_after},
      had ? ParseDriveLines(old.Text()) : DriveMap{}, had ? ParseDialogDirs(old.Text()) : DialogDirs{});
}

bool UpdateSettingsFile(const std::string& path, const Settings& start,
                        const std::function<void(Settings&, DriveMap&, DialogDirs&)>& change) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  // Taken before the read and held until the write is done, so that a change made by another
  // holder of the lock in between is not overwritten with older values.
  FolderLock turn(path);
  Settings settings = start;
  DriveMap drives;
  DialogDirs dirs;
  // The result is not needed: without a readable file, change gets start with no drives or
  // folders, and the file is then written from that.
  ReadSettingsFile(path, settings, &drives, &dirs);
  change(settings, drives, dirs);
  return WriteSettingsFile(path, settings, drives, dirs);
}

}  // namespace kartownik

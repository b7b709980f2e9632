// The settings file, kartownik.conf in the fixed directory: a comment header
// and five KEY=VALUE lines, Windows-1250 with CR LF line ends.
#ifndef KARTOWNIK_FILES_SETTINGS_FILE_H_
#define KARTOWNIK_FILES_SETTINGS_FILE_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/list_paths.h"

namespace kartownik {

/// The five settings in the members' encodings.
struct Settings {
  int max_page_size = 100000;  ///< SIZE, in bytes (the file holds kilobytes)
  int data_files_first = 0;    ///< PLIKI: 1 TDA, 0 TLS
  int date_mode = 0;           ///< DATA: 0 KAZDA, 1 ROZNA, 2 NOWSZA
  int remember_dirs = 0;       ///< KATALOGI: 1 PAMIETAJ, 0 ZAPOMNIJ
  int clear_after = 1;         ///< LISTA: 1 CZYSC, 0 ZACHOWAJ
  bool operator==(const Settings&) const = default;
};

/// A word a settings key takes, with the value it stands for.
struct SettingsWord {
  std::string_view word;
  int value;
};

/// A key of the settings file: its member of Settings, how many characters
/// the reader passes over before the value (LISTA keeps the one after its
/// key), and its words (none for SIZE, a number of kilobytes). The keys are
/// written in this order.
struct SettingsKey {
  std::string_view key;
  int Settings::*member;
  std::size_t value_at;
  std::vector<SettingsWord> words;
};

/// The five keys and their words.
inline const std::vector<SettingsKey> kSettingsKeys = {
    {"SIZE", &Settings::max_page_size, 5, {}},
    {"PLIKI", &Settings::data_files_first, 6, {{"TLS", 0}, {"TDA", 1}}},
    {"DATA", &Settings::date_mode, 5, {{"KAZDA", 0}, {"ROZNA", 1}, {"NOWSZA", 2}}},
    {"KATALOGI", &Settings::remember_dirs, 9, {{"ZAPOMNIJ", 0}, {"PAMIETAJ", 1}}},
    {"LISTA", &Settings::clear_after, 5, {{"ZACHOWAJ", 0}, {"CZYSC", 1}}},
};

/// The word a key writes for value; the word of 0 for any other value.
std::string_view SettingsWordFor(const SettingsKey& key, int value);

/// The folders the window's file dialogs were last used in, kept while
/// KATALOGI=PAMIETAJ; empty for none.
struct DialogDirs {
  std::string add_files;      ///< Dodaj pliki
  std::string load_template;  ///< Wczytaj szablon
  std::string save_list;      ///< Zapisz liste
  bool operator==(const DialogDirs&) const = default;
};

/// Reads the file into settings; keys that are missing keep their values.
/// When drives or dirs is given it becomes the file's drive map or dialog
/// folders. False (nothing changed) when the file cannot be opened.
bool ReadSettingsFile(const std::string& path, Settings& settings, DriveMap* drives = nullptr,
                      DialogDirs* dirs = nullptr);

/// Parses settings text (already folded to LF) into settings.
void ParseSettings(const std::string& text, Settings& settings);

/// The 36 lines WriteSettings writes, with LF line ends, in Windows-1250.
std::string SettingsText(const Settings& settings);
std::string SettingsText(int max_page_size, int data_files_first, int date_mode,
                         int remember_dirs, int clear_after);

/// Creates the file's folder and replaces the file atomically, keeping the
/// drive lines and dialog folders of the file it replaces. False when it could not be written;
/// the old file then stays as it was.
bool WriteSettings(const std::string& path, int max_page_size, int data_files_first,
                   int date_mode, int remember_dirs, int clear_after);

// The drive map of lists made on Windows: lines "C:=/home/jan/strony" after
// the 36 lines, headed by a comment line. A reader that knows only the five
// keys passes over them (no key begins with a drive letter and a colon).

/// Reads the drive lines of settings text (LF): a letter, ":", "=" (white
/// space allowed around it) and a full folder; the last line of a drive wins.
/// Lines whose folder is not full are passed over.
DriveMap ParseDriveLines(const std::string& text);

/// The drive lines as stored (each in Windows-1250 when it can hold it):
/// the comment line, then one line per drive; empty for no drives.
std::string DriveLinesText(const DriveMap& drives);

/// Writes the 36 lines and then the drive lines, as WriteSettings does,
/// keeping the dialog folders of the file it replaces.
bool WriteSettingsFile(const std::string& path, const Settings& settings, const DriveMap& drives);
/// Writes the 36 lines, the drive lines and the dialog folders.
bool WriteSettingsFile(const std::string& path, const Settings& settings, const DriveMap& drives,
                       const DialogDirs& dirs);

// The dialog folders follow the drive lines, headed by a comment line:
// "OSTATNI_DODAJ_PLIKI=/home/jan/strony" and the like. No key and no drive
// begins so, so readers that know only those pass over them.

/// Reads the dialog folders of settings text (LF); the last line of each
/// wins, and a folder that is not full is passed over.
DialogDirs ParseDialogDirs(const std::string& text);

/// The dialog folders as stored (each in Windows-1250 when it can hold it):
/// the comment line, then one line per folder; empty for none.
std::string DialogDirsText(const DialogDirs& dirs);

/// Changes the settings file under a lock on its folder, so that programs
/// changing it at once take turns: change gets what the file holds (start
/// and no drives or folders when there is no file) and edits it, then the
/// file is replaced. False when it could not be written.
bool UpdateSettingsFile(const std::string& path, const Settings& start,
                        const std::function<void(Settings&, DriveMap&, DialogDirs&)>& change);

}  // namespace kartownik

#endif  // KARTOWNIK_FILES_SETTINGS_FILE_H_

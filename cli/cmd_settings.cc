// kartownik-cli settings: shows the settings file and the macro file in use
// and the five settings, the drive map and the dialogs' folders as the
// settings file holds them, or changes some of them and rewrites the file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/console_window.h"
#include "core/window_state.h"
#include "core/texts.h"
#include "files/list_paths.h"
#include "files/read_line.h"
#include "files/settings_file.h"
#include "platform/cp1250.h"
#include "platform/etc_dir.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {
namespace {

struct SettingsArgs {
  std::vector<std::string> assignments;
};

Settings SettingsOf(const WindowState& state) {
  return Settings{state.m_nMaxPageSize, state.m_bDataFilesFirst, state.m_nDateMode,
                  state.m_bRememberDirs, state.m_bClearAfter};
}

// The last five lines of the file as it would be written.
std::string ValueLines(const Settings& settings) {
  const std::string text = SettingsText(settings);
  std::size_t pos = text.size();
  for (int lines = 0; lines < 6 && pos > 0; ) {
    --pos;
    if (text[pos] == '\n') ++lines;
  }
  return text.substr(pos == 0 ? 0 : pos + 1);
}

// "SIZE=kilobajty, PLIKI=TLS|TDA, ...": the keys and their words.
std::string KeysHelp() {
  std::string help;
  for (const SettingsKey& key : kSettingsKeys) {
    if (!help.empty()) help += ", ";
    help += std::string(key.key) + "=";
    if (key.words.empty()) help += "kilobajty";
    for (std::size_t i = 0; i < key.words.size(); ++i) {
      if (i > 0) help += '|';
      help += key.words[i].word;
    }
  }
  return help;
}

// The drive lines as shown: "C:=/home/jan/strony".
std::string DriveLines(const DriveMap& drives) {
  std::string lines;
  for (const auto& [drive, folder] : drives) lines += std::string(1, drive) + ":=" + folder + "\n";
  return lines;
}

// The folders the window's file dialogs remember (KATALOGI=PAMIETAJ), as
// the file holds them but in UTF-8.
std::string DialogDirLines(const DialogDirs& dirs) {
  std::string lines;
  TextStream stored(DialogDirsText(dirs));
  std::string line;
  for (bool more = true; more;) {
    more = ReadLine(stored, line);
    if (!line.empty() && line[0] != '#') lines += StoredTextToUtf8(line) + "\n";
  }
  return lines;
}

// Applies KEY=WORD, or X:=FOLDER to the drive map (an empty folder removes
// the drive); false with a message for an unknown key or word.
bool Assign(Settings& settings, DriveMap& drives, const std::string& assignment,
            std::string& error) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    error = "oczekiwano KLUCZ=WARTOŚĆ: " + assignment;
    return false;
  }
  const std::string name = assignment.substr(0, eq);
  const std::string word = assignment.substr(eq + 1);
  if (const char drive = DriveLetterOf(name); drive != 0 && name.size() == 2) {
    if (word.empty()) {
      drives.erase(drive);
    } else {
      drives[drive] = FullPath(word);
    }
    return true;
  }
  for (const SettingsKey& key : kSettingsKeys) {
    if (key.key != name) continue;
    if (key.words.empty()) {
      std::size_t used = 0;
      long long kilobytes = 0;
      try {
        kilobytes = std::stoll(word, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used == 0 || used != word.size() || kilobytes < 0 || kilobytes > 2097151) {
        error = name + " to liczba kilobajtów od 0 do 2097151: " + word;
        return false;
      }
      settings.*key.member = static_cast<int>(kilobytes * 1024);
      return true;
    }
    for (const SettingsWord& known : key.words) {
      if (known.word == word) {
        settings.*key.member = known.value;
        return true;
      }
    }
    error = "nieznana wartość " + name + ": " + word;
    return false;
  }
  error = "nieznany klucz: " + name;
  return false;
}

int RunSettings(const SettingsArgs& args, bool set) {
  ConsoleWindow window(false);
  WindowState state(window);
  // Another settings set waits until this one has written the file, so that
  // neither change is lost.
  std::optional<FolderLock> turn;
  if (set) {
    const std::string& path = state.m_strSettingsFile;
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
    turn.emplace(path);
  }
  state.ReadSettings();
  Settings settings = SettingsOf(state);
  DriveMap drives = state.m_drives;
  if (!set) {
    // The files in use, as comment lines of the settings file's own form.
    auto exists = [](const std::string& path) {
      std::error_code ec;
      return std::filesystem::is_regular_file(path, ec);
    };
    std::string files = "# Plik ustawień: " + state.m_strSettingsFile;
    if (!exists(state.m_strSettingsFile)) files += " (brak pliku: wartości domyślne)";
    files += "\n# Plik makro: " + state.m_strMacroFile;
    if (!exists(state.m_strMacroFile)) files += " (brak pliku)";
    files += "\n";
    std::fwrite(files.data(), 1, files.size(), stdout);
    std::fputs((ValueLines(settings) + DriveLines(drives) + DialogDirLines(state.m_dirs)).c_str(), stdout);
    return 0;
  }
  if (args.assignments.empty()) return UsageError("settings set: podaj KLUCZ=WARTOŚĆ", "settings set");
  for (const std::string& assignment : args.assignments) {
    std::string error;
    if (!Assign(settings, drives, assignment, error)) return UsageError(error, "settings set");
  }
  if (!WriteSettingsFile(state.m_strSettingsFile, settings, drives)) {
    window.ShowMessage(texts::kCannotWriteSettings + state.m_strSettingsFile, texts::kCaptionWarning);
    return 2;
  }
  return 0;
}

}  // namespace

Command AddSettingsCommand(CLI::App& parent) {
  auto args = std::make_shared<SettingsArgs>();
  CLI::App* app = parent.add_subcommand("settings", "Pokazuje lub zmienia ustawienia (kartownik.conf)");
  app->footer(
      "Bez polecenia wypisuje używany plik ustawień i plik makro (wiersze \"#\"),\n"
      "a potem wiersze SIZE=, PLIKI=, DATA=, KATALOGI= i LISTA=,\n"
      "dyski list z Windows (C:=/home/jan/strony) i katalogi zapamiętane przez okno\n"
      "(OSTATNI_DODAJ_PLIKI=..., przy KATALOGI=PAMIETAJ).");
  CLI::App* set = app->add_subcommand("set", "Zmienia podane ustawienia i zapisuje cały plik");
  set->footer("Klucze: " + KeysHelp() +
              "\nDysk list z Windows: C:=KATALOG (katalog, który zastępuje dysk C:\\),\n"
              "C:= usuwa przypisanie dysku.");
  set->add_option("KLUCZ=WARTOŚĆ", args->assignments, "Ustawienia do zmiany")->required();
  return {app, [args, set] { return RunSettings(*args, set->parsed()); }};
}

}  // namespace kartownik

// kartownik-cli settings: shows the five settings as the settings file holds
// them, or changes some of them and rewrites the file.
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/commands.h"
#include "cli/console_window.h"
#include "core/window_state.h"
#include "core/texts.h"
#include "files/settings_file.h"
#include "platform/etc_dir.h"
#include "platform/file_io.h"

namespace kartownik {
namespace {

struct SettingsArgs {
  std::vector<std::string> assignments;
};

// The last five lines of the file as it would be written.
std::string ValueLines(const WindowState& core) {
  const std::string text = SettingsText(core.m_nMaxPageSize, core.m_bDataFilesFirst,
                                        core.m_nDateMode, core.m_bRememberDirs, core.m_bClearAfter);
  std::size_t pos = text.size();
  for (int lines = 0; lines < 6 && pos > 0; ) {
    --pos;
    if (text[pos] == '\n') ++lines;
  }
  return text.substr(pos == 0 ? 0 : pos + 1);
}

// Applies KEY=WORD; false with a message for an unknown key or word.
bool Assign(WindowState& core, const std::string& assignment, std::string& error) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string::npos) {
    error = "oczekiwano KLUCZ=WARTOŚĆ: " + assignment;
    return false;
  }
  const std::string key = assignment.substr(0, eq);
  const std::string word = assignment.substr(eq + 1);
  auto pick = [&](std::initializer_list<std::pair<const char*, int>> words, int& member) {
    for (const auto& [name, value] : words) {
      if (word == name) {
        member = value;
        return true;
      }
    }
    error = "nieznana wartość " + key + ": " + word;
    return false;
  };
  if (key == "SIZE") {
    std::size_t used = 0;
    long long kilobytes = 0;
    try {
      kilobytes = std::stoll(word, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != word.size() || kilobytes < 0 || kilobytes > 2097151) {
      error = "SIZE to liczba kilobajtów od 0 do 2097151: " + word;
      return false;
    }
    core.m_nMaxPageSize = static_cast<int>(kilobytes * 1024);
    return true;
  }
  if (key == "PLIKI") return pick({{"TLS", 0}, {"TDA", 1}}, core.m_bDataFilesFirst);
  if (key == "DATA") return pick({{"KAZDA", 0}, {"ROZNA", 1}, {"NOWSZA", 2}}, core.m_nDateMode);
  if (key == "KATALOGI") return pick({{"ZAPOMNIJ", 0}, {"PAMIETAJ", 1}}, core.m_bRememberDirs);
  if (key == "LISTA") return pick({{"ZACHOWAJ", 0}, {"CZYSC", 1}}, core.m_bClearAfter);
  error = "nieznany klucz: " + key;
  return false;
}

int RunSettings(const SettingsArgs& args, bool set) {
  ConsoleWindow window(false);
  WindowState core(window);
  // Another settings set waits until this one has written the file, so that
  // neither change is lost.
  std::optional<FolderLock> turn;
  if (set) {
    const std::string& path = core.m_strSettingsFile;
    const std::size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
    turn.emplace(path);
  }
  core.ReadSettings();
  if (!set) {
    std::fputs(ValueLines(core).c_str(), stdout);
    return 0;
  }
  if (args.assignments.empty()) return UsageError("settings set: podaj KLUCZ=WARTOŚĆ");
  for (const std::string& assignment : args.assignments) {
    std::string error;
    if (!Assign(core, assignment, error)) return UsageError(error);
  }
  if (!WriteSettings(core.m_strSettingsFile, core.m_nMaxPageSize, core.m_bDataFilesFirst,
                     core.m_nDateMode, core.m_bRememberDirs, core.m_bClearAfter)) {
    window.ShowMessage(texts::kCannotWriteSettings + core.m_strSettingsFile, texts::kCaptionWarning);
    return 2;
  }
  return 0;
}

}  // namespace

Command AddSettingsCommand(CLI::App& parent) {
  auto args = std::make_shared<SettingsArgs>();
  CLI::App* app = parent.add_subcommand("settings", "Pokazuje lub zmienia ustawienia (kartownik.conf)");
  app->footer("Bez polecenia wypisuje wiersze SIZE=, PLIKI=, DATA=, KATALOGI= i LISTA=.");
  CLI::App* set = app->add_subcommand("set", "Zmienia podane ustawienia i zapisuje cały plik");
  set->footer(
      "Klucze: SIZE=kilobajty, PLIKI=TLS|TDA, DATA=KAZDA|ROZNA|NOWSZA,\n"
      "KATALOGI=PAMIETAJ|ZAPOMNIJ, LISTA=CZYSC|ZACHOWAJ");
  set->add_option("KEY=WORD", args->assignments, "Ustawienia do zmiany")->required();
  return {app, [args, set] { return RunSettings(*args, set->parsed()); }};
}

}  // namespace kartownik

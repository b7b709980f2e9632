// kartownik-cli: builds pages from templates and data files without the
// window. Subcommands: merge (one page to standard output), build (what Add
// files and Convert do), settings (show or change the settings file).
#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "cli/polish_cli.h"
#include "core/options.h"
#include "platform/build_info.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik {

const std::vector<std::string>& OptionWords() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> all;
    for (const OptionInfo& option : kOptions) all.emplace_back(option.word);
    return all;
  }();
  return words;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "kartownik-cli: %s\nSpróbuj: kartownik-cli --help\n", message.c_str());
  return kExitUsage;
}

}  // namespace kartownik

int main(int argc, char** argv) {
  using namespace kartownik;
  CLI::App app{
      "Kartownik stron WWW: łączy wzorzec strony (*.twz) z plikami danych (*.tda)\n"
      "w strony HTML i stosuje polecenia makra z pliku default.makro.\n"
      "Katalog z plikami default.makro i kartownik.conf: $KARTOWNIK_ETC, a gdy nie\n"
      "jest ustawiona, $XDG_CONFIG_HOME/kartownik (~/.config/kartownik). Gdy nie ma\n"
      "w nim pliku makro, używany jest pierwszy z $XDG_CONFIG_DIRS/kartownik\n"
      "i dołączony do programu (share/kartownik).",
      "kartownik-cli"};
  PrepareApp(app, "kartownik-cli (Kartownik stron WWW) " KARTOWNIK_VERSION);
  app.require_subcommand(1);
  app.footer("Pomoc polecenia: kartownik-cli POLECENIE --help");
  std::vector<Command> commands = {AddMergeCommand(app), AddBuildCommand(app),
                                   AddSettingsCommand(app)};
  NameGroups(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& version) {
    std::printf("%s\n", version.what());
    return 0;
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    return 0;
  } catch (const CLI::ParseError& e) {
    // A subcommand's own --help is reported through the parent.
    if (e.get_exit_code() == 0) {
      for (const Command& c : commands) {
        if (c.app->parsed()) std::fputs(c.app->help().c_str(), stdout);
      }
      return 0;
    }
    return UsageError(PolishError(e, std::vector<std::string>(argv + 1, argv + argc), app));
  }
  // Ctrl-C in the middle of a build leaves no temporary page behind.
  RemoveTempFilesOnInterrupt();
  for (const Command& c : commands) {
    if (c.app->parsed()) return c.run();
  }
  return UsageError("brak polecenia");
}

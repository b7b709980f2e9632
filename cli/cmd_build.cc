// kartownik-cli build: what Add files followed by Convert does in the window.
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "cli/build_command.h"
#include "cli/commands.h"
#include "cli/console_window.h"
#include "cli/polish_cli.h"
#include "cli/run_inputs.h"
#include "core/texts.h"
#include "core/window_state.h"

namespace kartownik {
namespace {

// Runs one build on the console: a ConsoleWindow stands in for the main window, a WindowState
// holds the settings and inputs, and OnConvert makes the pages. RunBuild puts the options and
// callbacks into m_build before it loads the inputs and converts, then turns the run's report into
// a summary and an exit status. The build subcommand calls it without hooks; other callers collect
// pages, files read or check data through BuildHooks. The callbacks refer to RunBuild's own locals
// and arguments, so they must not be called after it returns.
constexpr char kNoTemplate[] =
    "Nie podano wzorca strony: wskaż go opcją --template PLIK.twz\n"
    "(albo wierszem \"-ścieżka wzorca\" na początku pliku listy)\nPrzerywam działanie";

}  // namespace

int RunBuild(const BuildArgs& args, const BuildHooks& hooks) {
  std::vector<std::string>* read = hooks.read;
  std::vector<std::string>* pages = hooks.pages;
  std::vector<std::string>* data_files = hooks.data_files;
  const auto start = std::chrono::steady_clock::now();
  ConsoleWindow window(!args.quiet);
  WindowState state(window);
  // The settings are read before the flags are applied, so that --all and --changed-only replace
  // the date check chosen there.
  state.ReadSettings();
  // Zero, the default, and negative counts become DefaultJobs(); --jobs 3 stays 3.
  state.m_build.jobs = args.jobs > 0 ? args.jobs : DefaultJobs();
  // The settings' date check, unless the command line names one.
  if (args.all) state.m_runDateMode = DateMode::kEvery;
  // When a caller sets both all and changed_only, this later test wins. The command line cannot
  // set both, because its two flags exclude each other.
  if (args.changed_only) state.m_runDateMode = DateMode::kNewer;
  state.m_build.dry_run = args.dry_run;
  state.m_build.sync = !args.no_sync;
  state.m_build.only_data = hooks.only_data;
  // The callback is installed only when something uses it: a dry run that prints, or a caller that
  // gave one of these lists.
  if (args.dry_run || read != nullptr || pages != nullptr || data_files != nullptr) {
    state.m_build.on_page = [&window, &args, read, pages, data_files](const std::string& data,
                                                          const std::string& page,
                                                          PageStatus status, PageReason reason) {
      // The data file is recorded whatever the page's status, so a caller that watches files also
      // learns of data whose page was not made. The page list below is stricter and takes three
      // statuses only.
      if (read != nullptr) read->push_back(data);
      if (data_files != nullptr) data_files->push_back(data);
      if (pages != nullptr && (status == PageStatus::kWritten || status == PageStatus::kUpToDate ||
                               status == PageStatus::kWouldWrite)) {
        pages->push_back(page);
      }
      if (!args.dry_run) return;
      if (status != PageStatus::kWouldWrite && status != PageStatus::kUpToDate) return;
      // The progress line is ended before a page's line is printed, since both may share one
      // terminal.
      window.EndProgress();
      if (status == PageStatus::kUpToDate) {
        std::printf("%s: aktualna\n", TerminalText(page, false).c_str());
      } else {
        std::printf("%s: do zapisania (%s)\n", TerminalText(page, false).c_str(),
                    PageReasonText(reason));
      }
    };
  }
  // Templates interest two independent hooks, so either one is enough to install the callback, and
  // each is tested again inside it.
  if (read != nullptr || hooks.check != nullptr) {
    state.m_build.on_template = [&hooks](const std::string& path, const std::string& text) {
      if (hooks.read != nullptr) hooks.read->push_back(path);
      if (hooks.check != nullptr) hooks.check->AddTemplate(path, text);
    };
  }
  if (hooks.check != nullptr) {
    state.m_build.on_text = [&hooks](const std::string& data, const std::string& page,
                                     const std::string& text) { hooks.check->AddPage(data, page, text); };
  }
  // The result is tested only after the read list is filled. A caller thus gets the names of the
  // files even when loading failed, and can wait for one of them to change.
  const bool loaded = LoadRunInputs(state, args.inputs);
  if (read != nullptr) {
    // What the run reads besides its pages' data files and templates.
    read->push_back(state.m_strMacroFile);
    read->push_back(state.m_strSettingsFile);
    if (!state.m_strListFile.empty()) read->push_back(state.m_strListFile);
    if (!state.m_strTemplatePath.empty()) read->push_back(state.m_strTemplatePath);
    // The entries of a list of lists are list files themselves, so they count as files read.
    // Ordinary entries are data files, and on_page has its own line for those.
    if (state.m_bListOfLists != 0) {
      for (int i = 0; i < window.EntryCount(); ++i) read->push_back(window.EntryText(i));
    }
  }
  if (!loaded) return 2;  // the list file cannot be read
  if (state.m_bListOfLists == 0 && state.m_strTemplatePath.empty()) {
    // The window's Convert waits for a template; here the run would only
    // report a template without a name.
    window.ShowMessage(kNoTemplate, texts::kCaptionWarning);
    return kExitStopped;
  }
  state.OnConvert();
  window.EndProgress();
  // The report is copied because state ends with this function.
  if (hooks.report != nullptr) *hooks.report = state.LastRun();
  if (!args.quiet) {
    const RunReport& run = state.LastRun();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The summary goes to stderr, which leaves stdout to the page lines of a dry run.
    std::fprintf(stderr, "%s: %zu, aktualnych: %zu, pominiętych: %zu, czas: %.2f s\n",
                 args.dry_run ? "Do zapisania stron" : "Zapisano stron", run.pages_written,
                 run.up_to_date, run.skipped, seconds);
  }
  return state.LastRunStatus();
}

// The parser keeps references to the fields of args and fills them after this function has
// returned. The returned action holds the shared_ptr that keeps them alive until then.
Command AddBuildCommand(CLI::App& parent) {
  auto args = std::make_shared<BuildArgs>();
  CLI::App* app = parent.add_subcommand("build", "Buduje strony z listy plików lub z plików danych");
  app->footer(
      "Jeden plik *.tls jest wczytywany jako lista plików (z wzorcem, opcjami i znacznikiem\n"
      "listy list), inne pliki są dodawane jako pliki danych. Strona każdego pliku danych\n"
      "powstaje obok niego: nazwa bez trzech ostatnich znaków, z \"html\".\n"
      "Względne ścieżki z listy liczą się od katalogu listy, nie od bieżącego; dyski list\n"
      "z Windows (C:\\...) ustawia \"kartownik-cli settings set C:=KATALOG\".\n"
      "Komunikaty trafiają na standardowe wyjście błędów jako \"Uwaga!: tekst\".\n"
      "Kody wyjścia: 0 bez ostrzeżeń, 1 z ostrzeżeniami, 2 przerwane działanie, 64 błędne wywołanie.");
  AddRunInputs(*app, args->inputs);
  app->add_flag("-q,--quiet", args->quiet, "Bez wiersza postępu i podsumowania");
  app->add_option("-j,--jobs", args->jobs,
                  "Liczba wątków przygotowujących strony (domyślnie: liczba procesorów);\n"
                  "wynik, komunikaty i ich kolejność są takie jak przy --jobs 1")
      ->check(PositiveInteger())
      ->type_name("N");
  // The option is kept in a variable so that --all can name it in excludes.
  CLI::Option* changed = app->add_flag(
      "--changed-only", args->changed_only,
      "Zapisuje tylko strony brakujące lub starsze od pliku danych, wzorca,\n"
      "pliku makro (gdy zaznaczono opcję) albo listy, która je wskazała\n"
      "(jak DATA=NOWSZA, bez względu na ustawienie)");
  app->add_flag("-a,--all", args->all,
                "Zapisuje wszystkie strony bez względu na ustawienie DATA (jak DATA=KAZDA)")
      ->excludes(changed);
  app->add_flag("--no-sync", args->no_sync,
                "Nie czeka, aż strony trafią na dysk: szybciej, ale po zaniku zasilania\n"
                "strona może być pusta, niepełna lub mieć tekst innej strony (do budowania\n"
                "na próbę, w pamięci, przed wysłaniem na serwer)");
  app->add_flag("-n,--dry-run", args->dry_run,
                "Niczego nie zapisuje; wypisuje, które strony zostałyby zapisane i dlaczego");
  return {app, [args] { return RunBuild(*args); }};
}

}  // namespace kartownik

// kartownik-cli watch: builds as "build --changed-only" does and builds
// again on every save to a file the build read, until Ctrl-C.
#include <memory>

#include "cli/commands.h"
#include "cli/polish_cli.h"
#include "cli/site_loop.h"

namespace kartownik {

// Shared by watch and serve, so an option added here appears in both. The options keep references
// to the fields of build, which must therefore outlive the parsing; both callers hold it in a
// shared_ptr.
void AddLoopBuildOptions(CLI::App& app, BuildArgs& build) {
  AddRunInputs(app, build.inputs);
  app.add_flag("-q,--quiet", build.quiet, "Bez wiersza postępu i podsumowania budowania");
  app.add_option("-j,--jobs", build.jobs,
                 "Liczba wątków przygotowujących strony (domyślnie: liczba procesorów)")
      ->check(PositiveInteger())
      ->type_name("N");
  app.add_flag("--no-sync", build.no_sync,
               "Nie czeka, aż strony trafią na dysk (jak build --no-sync)");
}

// The returned function owns a share of loop, so the parsed values are still there when the
// command runs. Unlike RunServe, it passes the loop on as parsed, without setting on_built or
// on_ready.
Command AddWatchCommand(CLI::App& parent) {
  auto loop = std::make_shared<SiteLoop>();
  CLI::App* app = parent.add_subcommand(
      "watch", "Buduje zmienione strony i buduje je znowu po każdym zapisie pliku");
  app->footer(
      "Buduje jak \"build --changed-only\", sprawdza witrynę jak \"check\" (uwagi jako\n"
      "ostrzeżenia) i czeka na zmiany plików, które budowa czyta: plików danych,\n"
      "wzorców, pliku makro, list i list z listy list; po każdym zapisie buduje znowu.\n"
      "Błąd we wzorcu lub liście nie kończy działania: buduje następny dobry zapis.\n"
      "Ctrl-C kończy działanie z kodem 0.");
  AddLoopBuildOptions(*app, loop->build);
  return {app, [loop] { return RunSiteLoop(*loop); }};
}

}  // namespace kartownik

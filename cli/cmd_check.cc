// kartownik-cli check: reads what a build would read, builds the pages in
// memory and writes nothing; reports what is wrong with file and line.
#include <cstdio>
#include <memory>

#include "cli/commands.h"
#include "cli/console_window.h"
#include "cli/run_inputs.h"
#include "core/site_check.h"
#include "core/window_state.h"

namespace kartownik {

// Checks a site without writing its pages: RunCheck loads the inputs as a build does,
// CheckConversion returns the findings, and PrintFindings writes them to stdout, one a line, with
// paths in their shown form. The exit status joins the findings with the status of the run itself.
// PrintFindings stands outside the unnamed namespace and takes a prefix, so that other commands
// can print findings too.
int PrintFindings(std::vector<Finding> findings, const char* prefix) {
  for (Finding& finding : findings) {
    finding.file = ShownPath(finding.file);
    std::printf("%s%s\n", prefix, finding.Line().c_str());
  }
  std::fflush(stdout);
  return findings.empty() ? 0 : 1;
}

namespace {

int RunCheck(const RunInputs& inputs) {
  ConsoleWindow window(false);
  window.SetSuccessShown(false);
  WindowState state(window);
  state.ReadSettings();
  if (!LoadRunInputs(state, inputs)) return kExitStopped;
  // This also performs the run whose status LastRunStatus returns below, so it has to come first.
  const std::vector<Finding> findings = CheckConversion(state, SiteFolder(inputs));
  const std::size_t count = findings.size();
  const int found = PrintFindings(findings, "");
  const int status = state.LastRunStatus();
  // A run with status 1 but no findings gets neither of these two lines.
  if (status == 0 && found == 0) {
    std::fputs("Bez uwag\n", stderr);
  } else if (count > 0) {
    std::fprintf(stderr, "Uwag: %zu\n", count);
  }
  // The higher status wins: findings (1) after a run with status 0 give 1, and a run with status 2
  // stays 2 whatever was found.
  return status > found ? status : found;
}

}  // namespace

Command AddCheckCommand(CLI::App& parent) {
  auto inputs = std::make_shared<RunInputs>();
  CLI::App* app = parent.add_subcommand(
      "check", "Sprawdza wzorce, pliki danych i odnośniki stron; niczego nie zapisuje");
  app->footer(
      "Czyta to, co przeczytałoby polecenie build, i buduje strony w pamięci. Wypisuje,\n"
      "jako \"PLIK:WIERSZ: opis\": niezamknięty znacznik wzorca, blok wzorca, którego\n"
      "nie ma plik danych, bloki pliku danych, o które wzorzec nie prosi, odnośniki\n"
      "i obrazy stron (href, src) do plików, których nie ma, strony większe niż SIZE.\n"
      "Kody wyjścia: 0 bez uwag, 1 z uwagami, 2 przerwane działanie, 64 błędne wywołanie.");
  AddRunInputs(*app, *inputs);
  return {app, [inputs] { return RunCheck(*inputs); }};
}

}  // namespace kartownik

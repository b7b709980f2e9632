// kartownik-cli build: what Add files followed by Convert does in the window.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cli/commands.h"
#include "cli/console_window.h"
#include "core/control_ids.h"
#include "core/kartownik_core.h"
#include "files/list_file.h"

namespace kartownik {
namespace {

struct BuildArgs {
  std::string template_path;
  std::vector<std::string> options;
  std::vector<std::string> files;
  bool quiet = false;
};

int RunBuild(const BuildArgs& args) {
  ConsoleWindow window(!args.quiet);
  KartownikCore core(window);
  core.ReadSettings();
  if (!core.AddFiles(args.files)) return 2;  // the list file cannot be read
  if (!args.template_path.empty()) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(args.template_path, ec);
    core.m_strTemplatePath = ec ? args.template_path : full.string();
    window.SetControlText(IDC_TEMPLATE_NAME, FileNameOf(core.m_strTemplatePath));
    core.LoadTemplateDescription();
  }
  for (const std::string& word : args.options) {
    window.SetCheckState(OptionBoxForWord(word), true);
  }
  core.OnConvert();
  window.EndProgress();
  return window.ExitStatus();
}

}  // namespace

Command AddBuildCommand(CLI::App& parent) {
  auto args = std::make_shared<BuildArgs>();
  CLI::App* app = parent.add_subcommand(
      "build",
      "Buduje strony: jeden plik *.tls jest wczytywany jako lista plików (z wzorcem,\n"
      "opcjami i znacznikiem listy list), inne pliki są dodawane jako pliki danych.\n"
      "Strona każdego pliku danych powstaje obok niego (nazwa bez trzech ostatnich\n"
      "znaków i z \"html\").");
  app->add_option("--template", args->template_path, "Wzorzec strony (*.twz), jak Wczytaj szablon")
      ->type_name("PLIK");
  app->add_option("--option", args->options,
                  "Zaznacza opcję EMAIL, ISO2, ISO1 lub NBSP (można powtarzać)")
      ->check(CLI::IsMember(OptionWords()))
      ->type_name("NAZWA");
  app->add_flag("-q,--quiet", args->quiet, "Bez wiersza postępu");
  app->add_option("FILE", args->files, "Lista plików (*.tls) albo pliki danych (*.tda)")->required();
  return {app, [args] { return RunBuild(*args); }};
}

}  // namespace kartownik

/*
 * Carries the conversion's command-line inputs from the parser to the window's state. AddRunInputs
 * binds the options to the fields of a RunInputs, which CLI11 fills when it parses, and
 * LoadRunInputs then replays them on a WindowState. SiteFolder and ShownPath need no state and
 * only work out paths.
 */
#include "cli/run_inputs.h"

#include "cli/commands.h"
#include "core/texts.h"
#include "files/list_paths.h"

namespace kartownik {

void AddRunInputs(CLI::App& app, RunInputs& inputs) {
  app.add_option("--template", inputs.template_path, "Wzorzec strony (*.twz), jak Wczytaj szablon")
      ->type_name("PLIK");
  app.add_option("--option", inputs.options,
                 "Zaznacza opcję EMAIL, ISO2, ISO1, NBSP lub UTF8 (strony w UTF-8;\n"
                 "z ISO2: strony w ISO-8859-2 z rozpoznanych źródeł); można powtarzać")
      ->check(CLI::IsMember(OptionWords()))
      ->type_name("NAZWA");
  app.add_option("--section", inputs.section,
                 "Wykonuje też podmianę z własnej sekcji NAZWA pliku makro, po sekcjach opcji\n"
                 "(jak Wykonaj podmianę zapisaną w:); jedna sekcja")
      ->type_name("NAZWA");
  app.add_option("PLIK", inputs.files, "Lista plików (*.tls) albo pliki danych (*.tda)")->required();
}

bool LoadRunInputs(WindowState& state, const RunInputs& inputs) {
  // UTF8 is ticked here by an option (or a list's "$UTF8" line), not a box.
  state.m_strUtf8Advice = texts::kGiveUtf8Option;
  // The files go first: when they fail, the function returns with the template, options and
  // section not yet applied.
  if (!state.AddFiles(inputs.files)) return false;
  if (!inputs.template_path.empty()) state.SetTemplatePath(FullPath(inputs.template_path));
  for (const std::string& word : inputs.options) state.TickOption(word);
  if (!inputs.section.empty()) state.ChooseUserSection(inputs.section);
  return true;
}

std::string SiteFolder(const RunInputs& inputs) {
  return inputs.files.empty() ? FullPath(".") : FolderOf(FullPath(inputs.files.front()));
}

std::string ShownPath(const std::string& path) {
  std::string here = FullPath(".");
  while (here.size() > 1 && (here.back() == '/' || here.back() == '\\')) here.pop_back();
  // With the current folder /home/u, /home/u/site/a.tda is shown as site/a.tda, while
  // /home/u2/a.tda stays whole, since the byte after the prefix is no separator.
  if (path.size() > here.size() + 1 && path.compare(0, here.size(), here) == 0 &&
      (path[here.size()] == '/' || path[here.size()] == '\\')) {
    return path.substr(here.size() + 1);
  }
  return path;
}

}  // namespace kartownik

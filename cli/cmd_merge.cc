// kartownik-cli merge: the bytes a conversion writes into the page of one
// template and one data file, on standard output.
#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/commands.h"
#include "cli/console_window.h"
#include "core/macro_program.h"
#include "core/macros.h"
#include "core/options.h"
#include "core/page_builder.h"
#include "core/page_encoding.h"
#include "core/template_merge.h"
#include "core/texts.h"
#include "platform/etc_dir.h"
#include "platform/text_stream.h"

namespace kartownik {
namespace {

// No list file is read here: the option alone.
constexpr char kUtf8Advice[] = "dodaj opcję --option UTF8";

// The parsed command line. The words in options keep the order they were typed in, but that order
// decides nothing: RunMerge only answers whether a given box is ticked.
struct MergeArgs {
  std::vector<std::string> options;
  std::string section;
  std::string template_path;
  std::string data_path;
};

// Prepares one template and one data file and writes the page to stdout. Warnings raise the status
// to 1 and the page is still written; a source that cannot be opened gives 2 and no page.
int RunMerge(const MergeArgs& args) {
  ConsoleWindow window(false);
  // Stands in for the window's tick boxes: a box is ticked when some --option word maps to it, so
  // repeating a word changes nothing.
  auto ticked = [&args](int box) {
    for (const std::string& wanted : args.options) {
      if (OptionBoxForWord(wanted) == box) return true;
    }
    return false;
  };
  const PageSetup setup = LoadPageSetup(window, MacroFilePath(), ticked, args.section);
  int status = setup.failed > 0 ? 1 : 0;
  TextStream template_stream;
  if (!template_stream.Open(args.template_path)) {
    window.ShowMessage(texts::kCannotOpenTemplate + args.template_path + texts::kEndStop,
                      texts::kCaptionWarning);
    return 2;
  }
  TextStream data_stream;
  if (!data_stream.Open(args.data_path)) {
    window.ShowMessage(texts::kCannotOpenData + args.data_path + texts::kEndSkip,
                      texts::kCaptionWarning);
    return 2;
  }
  // A source the loaded sections would damage gets the build's warning.
  for (const auto* source : {&args.template_path, &args.data_path}) {
    // The addresses are compared, not the paths, so the right stream is chosen even when both
    // arguments name the same file.
    const TextStream& stream = source == &args.template_path ? template_stream : data_stream;
    if (DamagedByWatch(stream.Text(), setup.encoding)) {
      window.ShowMessage(MixedTextWarning(*source, setup.encoding, setup.damaging, kUtf8Advice),
                         texts::kCaptionWarning);
      status = 1;
      // One warning is enough, as both sources would meet the same sections.
      break;
    }
  }
  // The template and the page as a conversion prepares and builds them.
  const MacroProgram macros(setup.macros);
  // The byte macros apply only to a UTF-8 page and only when they loaded; otherwise this program
  // is empty.
  const MacroProgram byte_macros =
      setup.encoding.utf8 && setup.byte_macros_ok ? MacroProgram(setup.byte_macros) : MacroProgram();
  // Working on a copy leaves the setup as it was loaded. BuildPageText gets the same copy after
  // the template is prepared.
  PageEncoding encoding = setup.encoding;
  TemplateProgram program, byte_program;
  // A null pointer tells of byte macros that failed to load, unlike a pointer to an empty program,
  // which is passed when the page is not UTF-8. The text is taken only here because the damage
  // check above still reads it.
  PrepareTemplateText(template_stream.TakeText(), setup.byte_macros_ok ? &byte_macros : nullptr,
                      encoding, program, byte_program);
  DataIndex index;
  std::string page;
  std::string scratch;
  BuildPageText(program, macros, encoding, data_stream.Text(), index, page, scratch);
  std::string bytes;
  // Leaves room for the CR added at line ends, one byte in sixteen: a page of 3200 bytes reserves
  // 3400. Shorter lines only make the string grow.
  bytes.reserve(page.size() + page.size() / 16);
  ExpandLineEnds(page, bytes);
#ifdef _WIN32
  // The bytes are the page's own, CR LF included: no second CR from text mode.
  ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
  // Both calls are tested because stdout is buffered: a full disk may show only when the buffer is
  // flushed.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    std::fputs("kartownik-cli: błąd zapisu na standardowe wyjście\n", stderr);
    return 2;
  }
  return status;
}

}  // namespace

Command AddMergeCommand(CLI::App& parent) {
  // Shared with the returned action, which runs after parsing, when this function has long
  // returned.
  auto args = std::make_shared<MergeArgs>();
  CLI::App* app = parent.add_subcommand("merge", "Wypisuje stronę jednego wzorca i pliku danych");
  app->footer(
      "Na standardowe wyjście trafiają dokładnie te bajty, które konwersja zapisałaby do pliku\n"
      "HTML (z końcami wierszy CR LF). Kody wyjścia: 0, 1 gdy nie wczytano pliku makro\n"
      "lub sekcji albo źródło w UTF-8 trafiło na sekcję dla Windows-1250 bez UTF8,\n"
      "2 gdy nie można otworzyć wzorca lub pliku danych, 64 błędne wywołanie.");
  app->add_option("--option", args->options,
                  "Polecenia makra z sekcji EMAIL, ISO2, ISO1, NBSP lub UTF8 (można powtarzać);\n"
                  "stosowane w kolejności EMAIL, ISO2, ISO1, NBSP, UTF8; UTF8: strona w UTF-8")
      ->check(CLI::IsMember(OptionWords()))
      ->type_name("NAZWA");
  app->add_option("--section", args->section, "Własna sekcja pliku makro, stosowana na końcu")
      ->type_name("NAZWA");
  app->add_option("WZORZEC", args->template_path, "Wzorzec strony (*.twz)")->required();
  app->add_option("DANE", args->data_path, "Plik danych (*.tda)")->required();
  return {app, [args] { return RunMerge(*args); }};
}

}  // namespace kartownik

#include "cli/macro_file_note.h"

#include <cstdio>

#include "platform/etc_dir.h"

namespace kartownik {

std::string MissingMacroFileNote() {
  const std::string dir = EtcDirectory();
  std::string text = "kartownik-cli: nie ma pliku default.makro w katalogu " + dir;
  const std::vector<std::string> others = MacroFileFallbackDirs();
  if (!others.empty()) {
    text += " (ani w";
    for (std::size_t i = 0; i < others.size(); ++i) text += (i == 0 ? " " : ", ") + others[i];
    text += ")";
  }
#ifdef _WIN32
  // In the syntax of the Windows command prompt, from the copy that came
  // with the program.
  std::string source = BundledMacroFile();
  if (source.empty()) source = "examples\\etc\\default.makro";
  text += "; umieść tam plik makro, np.: mkdir \"" + dir + "\" & copy \"" + source + "\" \"" + dir +
          "\\\"";
#else
  // The installed program's own file, else the one of the source tree (a
  // program run from its build folder).
  std::string source = BundledMacroFile();
  if (source.empty()) source = "examples/etc/default.makro";
  text += "; umieść tam plik makro, np.: mkdir -p '" + dir + "' && cp '" + source + "' '" + dir + "/'";
#endif
  return text;
}

void NoteMissingMacroFile(bool& noted) {
  if (noted || MacroFileFound()) return;
  noted = true;
  const std::string line = MissingMacroFileNote() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kartownik

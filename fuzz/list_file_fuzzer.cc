// The list-file reader on any bytes, through the window operations. A list
// that it read and that is saved again reads back to the same entries,
// template and ticks, wherever the saved file cannot be misread (an entry
// that begins with "-", "$" or "+" right after the header lines is taken for
// a header line again, as the format has it).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/options.h"
#include "core/window_state.h"
#include "fuzz/scratch_file.h"
#include "tests/fakes/recording_window.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "list file: %s\n", what);
    std::abort();
  }
}

std::vector<std::string> Sorted(kartownik::RecordingWindow& w) {
  std::vector<std::string> e = w.Entries();
  std::sort(e.begin(), e.end());
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kartownik;
  static const fuzz::ScratchFile list("list.tls");
  static const fuzz::ScratchFile saved("saved.tls");
  list.Put(std::string(reinterpret_cast<const char*>(data), size));

  RecordingWindow window;
  WindowState core(window);
  core.LoadListFile(list.Path());
  Check(window.messages.empty(), "a readable list file showed a message");
  Check(window.title == "Kartownik stron WWW - list.tls", "the title does not name the file");
  std::size_t lines = 1;
  for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
  Check(static_cast<std::size_t>(window.entries.Count()) <= lines, "more entries than lines");

  Check(core.SaveListFile(saved.Path()), "the list could not be saved");
  RecordingWindow again_window;
  WindowState again(again_window);
  again.LoadListFile(saved.Path());

  const std::vector<std::string> entries = Sorted(window);
  bool misreadable = core.m_bListOfLists != 0;
  for (const std::string& e : entries) {
    if (!e.empty() && (e[0] == '-' || e[0] == '$' || e[0] == '+')) misreadable = true;
  }
  if (misreadable) return 0;
  Check(Sorted(again_window) == entries, "the saved entries read back otherwise");
  if (core.m_bTemplateLoaded) {
    Check(again.m_strTemplatePath == core.m_strTemplatePath, "the saved template reads back otherwise");
    Check(again_window.texts[IDC_TEMPLATE_NAME] == window.texts[IDC_TEMPLATE_NAME],
          "the saved template name reads back otherwise");
  }
  if (window.checks[IDC_SAVE_OPTIONS]) {
    bool any = false;
    for (const OptionInfo& option : kOptions) {
      Check(again_window.checks[option.box] == window.checks[option.box],
            "a saved option reads back otherwise");
      any = any || window.checks[option.box];
    }
    // The user's own section is saved when it names one.
    const bool own = window.checks[IDC_OPT_REPLACE_FILE] && !window.texts[IDC_REPLACE_FILE].empty();
    Check(again_window.checks[IDC_OPT_REPLACE_FILE] == own, "the own section reads back otherwise");
    if (own) {
      Check(again_window.texts[IDC_REPLACE_FILE] == window.texts[IDC_REPLACE_FILE],
            "the own section's name reads back otherwise");
    }
    any = any || own;
    Check(again_window.checks[IDC_SAVE_OPTIONS] == any, "the save-options box reads back otherwise");
  }
  return 0;
}

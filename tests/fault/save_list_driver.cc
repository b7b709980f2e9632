// Saves a list file the way the window's Save list does, for the fault tests:
//   save_list_driver PATH ENTRY...
// Exit status 0 when it was written, 2 (and the message on standard error)
// when it could not be.
#include <cstdio>
#include <string>

#include "core/window_state.h"
#include "core/texts.h"
#include "tests/fakes/recording_window.h"

int main(int argc, char** argv) {
  using namespace kartownik;
  if (argc < 2) {
    std::fprintf(stderr, "usage: save_list_driver PATH ENTRY...\n");
    return 64;
  }
  RecordingWindow window;
  WindowState core(window);
  for (int i = 2; i < argc; ++i) window.AddEntry(argv[i]);
  const std::string path = argv[1];
  if (!core.SaveListFile(path)) {
    std::fprintf(stderr, "%s: %s%s\n", texts::kCaptionWarning, texts::kCannotWriteList, path.c_str());
    return 2;
  }
  return 0;
}

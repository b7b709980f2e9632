// A whole conversion run on fuzzed files: a list file loaded as Add files
// does, then Convert, the ordinary run or the list-of-lists run as the list
// says. The input holds, separated by lines "=====": the loaded list
// (all.tls), a second list (l.tls), a template (t.twz), a data file (a.tda)
// and the macro file. Inputs naming anything outside the scratch folder (a
// "/" or "\") are skipped, so that a run writes nowhere else. After the run:
// the title is the one from before, no temporary file is left, and every
// message is one of the run's.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/kartownik_core.h"
#include "fuzz/scratch_file.h"
#include "tests/fakes/recording_window.h"

namespace {

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "run: %s\n", what.c_str());
    std::abort();
  }
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kartownik;
  if (size > 1 << 14) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (input.find_first_of("/\\") != std::string::npos) return 0;

  static const fuzz::ScratchFile scratch("all.tls");
  static const bool entered = ::chdir(scratch.Dir().c_str()) == 0;
  Check(entered, "cannot enter the scratch folder");
  // Pages of earlier inputs go, so that every run starts alike.
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());

  const char* const kNames[] = {"all.tls", "l.tls", "t.twz", "a.tda", "m.makro"};
  std::size_t from = 0;
  for (const char* name : kNames) {
    std::size_t at = input.find("\n=====\n", from);
    if (at == std::string::npos) at = input.size();
    fuzz::ScratchFile::Write(name, input.substr(std::min(from, input.size()), at - std::min(from, at)));
    from = at + 7;
  }

  RecordingWindow window;
  KartownikCore core(window);
  core.m_strMacroFile = "m.makro";
  core.m_build.jobs = 1 + static_cast<int>(size % 3);
  core.LoadListFile("all.tls");
  core.RemoveDuplicateEntries();
  const std::string title = window.title;
  window.messages.clear();
  core.OnConvert();

  Check(window.title == title, "the title is not restored");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    Check(!EndsWith(entry.path().string(), ".tmp"), "a temporary file is left: " + entry.path().string());
  }
  for (const RecordingWindow::Message& m : window.messages) {
    const bool known = m.caption == "Uwaga!" || (m.caption == "Sukces!" && m.text == "Zakończono przetwarzanie listy list");
    Check(known, "an unknown message: " + m.caption + " " + m.text);
    if (m.caption == "Uwaga!") {
      Check(m.text.rfind("Nie mo", 0) == 0, "an unknown warning: " + m.text);
    }
  }
  return 0;
}

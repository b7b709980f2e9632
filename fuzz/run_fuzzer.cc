// A whole conversion run on fuzzed files: a list file loaded as Add files
// does, then Convert, the ordinary run or the list-of-lists run as the list
// says. The input holds, separated by lines "=====": the loaded list
// (all.tls), a second list (l.tls), a template (t.twz), a data file (a.tda)
// and the macro file. Inputs naming anything outside the scratch folder (a
// "/" or "\") are skipped, so that a run writes nowhere else. After the run:
// the title is the one from before, no temporary file is left, and every
// message is one of the run's. Then an ordinary run of the five files as data
// files, with every option ticked, must give the pages that the reference
// merge and macro commands give, and so must a list of lists whose two lists
// tick options of their own.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/control_ids.h"
#include "core/options.h"
#include "core/texts.h"
#include "core/window_state.h"
#include "core/template_merge.h"
#include "fuzz/scratch_file.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"
#include "tests/fakes/recording_window.h"
#include "tests/reference/reference_merge.h"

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

std::string Slurp(const std::string& path) {
  std::string bytes;
  kartownik::ReadFileBytes(path, bytes);
  return bytes;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The warning that a UTF-8 source meets sections written for Windows-1250;
// the pages are written as always, so the reference still holds.
bool IsUtf8Warning(const kartownik::RecordingWindow::Message& m) {
  return m.caption == "Uwaga!" && EndsWith(m.text, "zaznacz Strony w UTF-8");
}

std::size_t OtherMessages(const std::vector<kartownik::RecordingWindow::Message>& messages) {
  std::size_t n = 0;
  for (const auto& m : messages) n += IsUtf8Warning(m) ? 0 : 1;
  return n;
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

  // Pages that grow without bound are the user's choice, not a fault: many
  // tags each inserting a long block, commands that each multiply the page.
  // Such inputs are skipped. Pages that are data files of later pages are
  // not: the run must read each as the earlier page left it.
  std::size_t largest = 0, tags = 0;
  for (const char* name : kNames) {
    const std::string bytes = Slurp(name);
    largest = std::max(largest, bytes.size());
    tags = std::max(tags, Count(bytes, "<<<"));
  }
  if (tags * largest > (1u << 20)) return 0;
  const std::string macro_text = reference::Fold(Slurp("m.makro"));
  std::vector<reference::Macro> macros;
  for (const char* section : {"EMAIL", "ISO2", "ISO1", "NBSP"}) reference::LoadSection(macro_text, section, macros);
  double growth = 1;
  for (const reference::Macro& m : macros) {
    growth *= std::max<double>(1.0, static_cast<double>(m.replacement.size()) / static_cast<double>(m.search.size()));
  }
  if (growth > 16) return 0;

  RecordingWindow window;
  WindowState core(window);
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
      // A section the list names ($SEKCJA=) that the macro file lacks is
      // reported as a macro file that failed to load.
      Check(m.text.rfind("Nie mo", 0) == 0 || IsUtf8Warning(m) || m.text == texts::kMacroFileFailed,
            "an unknown warning: " + m.text);
    }
  }

  // The five files as the data files of one ordinary run, all options ticked.
  const std::string date = FormatDateStamp();
  const std::string template_text = reference::Fold(Slurp("t.twz"));
  std::vector<std::pair<std::string, std::string>> expected;  // page name, bytes
  for (const char* name : kNames) {
    std::string page = reference::Merge(template_text, reference::Fold(Slurp(name)), date);
    if (!reference::ApplyBounded(macros, page, 1 << 20)) return 0;
    expected.emplace_back(MakeOutputName(name), WithCrLf(page));
  }
  RecordingWindow plain_window;
  WindowState plain(plain_window);
  plain.m_strMacroFile = "m.makro";
  plain.m_strTemplatePath = "t.twz";
  plain.m_build.jobs = core.m_build.jobs;
  // The options that rewrite the page's bytes; UTF-8 pages have their own tests.
  for (const OptionInfo& option : kOptions) plain_window.SetCheckState(option.box, option.box != IDC_OPT_UTF8);
  plain.AddDataFiles({std::begin(kNames), std::end(kNames)});
  plain.ConvertList();
  Check(OtherMessages(plain_window.messages) == 0, "the ordinary run showed a message");
  for (const auto& [name, bytes] : expected) {
    Check(Slurp(name) == bytes, name + " differs from the reference");
  }

  // A list of lists whose two lists tick options of their own: each list's
  // pages get the commands of its own options, loaded in the order EMAIL,
  // ISO2, ISO1, NBSP whatever the order of its option lines.
  const char* const kWords[] = {"NBSP", "ISO1", "ISO2", "EMAIL"};  // listed in reverse
  const char* const kSections[] = {"EMAIL", "ISO2", "ISO1", "NBSP"};
  struct List {
    const char* name;
    std::vector<std::string> data;
    unsigned options;  // bit i: kSections[i]
  };
  const List lists[] = {{"l2.tls", {"a.tda", "t.twz"}, static_cast<unsigned>(size % 16)},
                        {"l3.tls", {"m.makro", "l.tls"}, static_cast<unsigned>(size / 16 % 16)}};
  std::vector<std::pair<std::string, std::string>> expected_lists;
  for (const List& list : lists) {
    std::string text = "-t.twz\r\nnazwa\r\n";
    for (const char* word : kWords) {
      for (int i = 0; i < 4; ++i) {
        if ((list.options >> i & 1) && std::string(kSections[i]) == word) text += std::string("$") + word + "\r\n";
      }
    }
    for (const std::string& d : list.data) text += d + "\r\n";
    fuzz::ScratchFile::Write(list.name, text);
    std::vector<reference::Macro> own;
    for (int i = 0; i < 4; ++i) {
      if (list.options >> i & 1) reference::LoadSection(macro_text, kSections[i], own);
    }
    for (const std::string& d : list.data) {
      std::string page = reference::Merge(template_text, reference::Fold(Slurp(d)), date);
      if (!reference::ApplyBounded(own, page, 1 << 20)) return 0;
      expected_lists.emplace_back(MakeOutputName(d), WithCrLf(page));
    }
  }
  fuzz::ScratchFile::Write("lists.tls", "+\r\nl2.tls\r\nl3.tls\r\n");
  RecordingWindow lists_window;
  WindowState lists_core(lists_window);
  lists_core.m_strMacroFile = "m.makro";
  lists_core.m_build.jobs = core.m_build.jobs;
  lists_core.LoadListFile("lists.tls");
  lists_core.OnConvert();
  Check(OtherMessages(lists_window.messages) == 1 && lists_window.messages.back().caption == "Sukces!",
        "the list-of-lists run showed another message");
  for (const auto& [name, bytes] : expected_lists) {
    Check(Slurp(name) == bytes, name + " of the list of lists differs from the reference");
  }
  return 0;
}

// The list-file side of a big site: ReadLine over a list of 100,000 lines,
// LoadListFile of such a list into a window, and the list box's sorted insert
// of 100,000 entries.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "core/entry_list.h"
#include "core/window_state.h"
#include "core/window_ops.h"
#include "files/read_line.h"
#include "platform/file_io.h"
#include "platform/text_stream.h"

namespace kartownik::bench {
namespace {

constexpr int kLines = 100000;

// Paths as a big site's list holds them, in a shuffled order (a list file is
// written from the list box, but lists are also made by hand or by scripts).
std::vector<std::string> Paths(int count) {
  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(count));
  char name[96];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "strony/dzial-%02d/Artykul-%06d.tda", i % 37, i);
    paths.emplace_back(name);
  }
  Rng rng(3);
  for (std::size_t i = paths.size(); i > 1; --i) std::swap(paths[i - 1], paths[rng.Below(i)]);
  return paths;
}

std::string ListText(const std::vector<std::string>& paths) {
  std::string text = "$ISO2\n$NBSP\n";
  for (const std::string& p : paths) text += p + "\n";
  return text;
}

void BM_ReadLine(benchmark::State& state) {
  const std::string text = ListText(Paths(kLines));
  TextStream stream(text);
  std::string line;
  std::size_t lines = 0;
  for (auto _ : state) {
    stream.Rewind();
    lines = 0;
    while (ReadLine(stream, line)) ++lines;
    benchmark::DoNotOptimize(line.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadLine)->Unit(benchmark::kMillisecond);

// A window that keeps only what loading a list touches.
class ListWindow : public WindowOps {
 public:
  EntryList entries;
  std::map<int, bool> checks;
  std::string title;

  int EntryCount() override { return entries.Count(); }
  std::string EntryText(int index) override { return entries.Text(index); }
  void RemoveEntry(int index) override { entries.Remove(index); }
  void AddEntry(std::string text) override { entries.Add(std::move(text)); }
  bool EntrySelected(int index) override { return entries.Selected(index); }
  void SetEntrySelected(int index, bool selected) override { entries.SetSelected(index, selected); }
  bool CheckState(int control) override { return checks[control]; }
  void SetCheckState(int control, bool checked) override { checks[control] = checked; }
  void EnableControl(int, bool) override {}
  void SetControlText(int, const std::string&) override {}
  std::string ControlText(int) override { return std::string(); }
  bool TextModified(int) override { return false; }
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int, int) override {}
  std::string Title() override { return title; }
  void SetTitle(const std::string& text) override { title = text; }
  void ShowMessage(const std::string&, const std::string&) override {}
};

// From the file on disk to a sorted list box, as Add files with one list file.
void BM_LoadListFile(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kartownik-bench-list-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".tls");
  if (!WriteTextFileAtomic(path.string(), ListText(Paths(kLines)))) {
    state.SkipWithError("cannot write the list file");
    return;
  }
  for (auto _ : state) {
    ListWindow window;
    WindowState core(window);
    core.LoadListFile(path.string());
    benchmark::DoNotOptimize(window.entries.Text(0).data());
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines));
}
BENCHMARK(BM_LoadListFile)->Unit(benchmark::kMillisecond);

// range(0) entries added, then the first one read (which sorts them in).
void BM_EntryListAdd(benchmark::State& state) {
  const std::vector<std::string> paths = Paths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    EntryList list;
    for (const std::string& p : paths) list.Add(p);
    benchmark::DoNotOptimize(list.Text(0).data());
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_EntryListAdd)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// Each add followed by a read, as a caller that shows every entry at once
// would do: every add is then a single sorted insert.
void BM_EntryListAddAndRead(benchmark::State& state) {
  const std::vector<std::string> paths = Paths(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    EntryList list;
    for (const std::string& p : paths) {
      list.Add(p);
      benchmark::DoNotOptimize(list.Text(0).data());
    }
  }
  state.SetComplexityN(state.range(0));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_EntryListAddAndRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace kartownik::bench

BENCHMARK_MAIN();

// ApplyMacros on a site page: the realistic 11 pairs (EMAIL, ISO2, four NBSP
// pairs) and other counts, in bytes of page per second.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_pages.h"
#include "core/macro_kernels.h"
#include "core/macro_program.h"
#include "core/macros.h"

namespace kartownik::bench {
namespace {

const SitePage& Site() {
  static const SitePage page = MakeSitePage();
  return page;
}

// The page copy every iteration needs, alone, to subtract from the rest.
void BM_PageCopy(benchmark::State& state) {
  const std::string& merged = Site().merged;
  std::string page;
  for (auto _ : state) {
    page = merged;
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * merged.size()));
}
BENCHMARK(BM_PageCopy);

// range(0): the number of pairs, from the front of the corpus's pair list.
void BM_ApplyMacros(benchmark::State& state) {
  const std::string& merged = Site().merged;
  const MacroList macros = MacroPairs(static_cast<int>(state.range(0)));
  std::string page;
  std::size_t out_size = 0;
  for (auto _ : state) {
    page = merged;
    ApplyMacros(macros, page);
    out_size = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_in"] = static_cast<double>(merged.size());
  state.counters["page_out"] = static_cast<double>(out_size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * merged.size()));
}
BENCHMARK(BM_ApplyMacros)->Arg(1)->Arg(7)->Arg(11)->Arg(19)->Arg(37);

// The 11 pairs over 64 different pages in turn (see MakeSitePages).
void BM_ApplyMacrosPages(benchmark::State& state) {
  static const std::vector<SitePage> sites = MakeSitePages(64);
  const MacroList macros = MacroPairs(11);
  std::string page;
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    page = sites[i].merged;
    ApplyMacros(macros, page);
    bytes += sites[i].merged.size();
    benchmark::DoNotOptimize(page.data());
    i = (i + 1) % sites.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ApplyMacrosPages);

// The same pairs compiled once into a program, as a run holds them: over the
// 64 pages with the 11 pairs (the figure for the target), and with other
// counts over one page.
void BM_MacroProgramPages(benchmark::State& state) {
  static const std::vector<SitePage> sites = MakeSitePages(64);
  const MacroProgram program(MacroPairs(static_cast<int>(state.range(0))));
  std::string page, scratch;
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    page = sites[i].merged;
    program.Apply(page, scratch);
    bytes += sites[i].merged.size();
    benchmark::DoNotOptimize(page.data());
    i = (i + 1) % sites.size();
  }
  state.SetLabel(program.Describe() + " on " + kernels::KernelTargetName());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MacroProgramPages)->Arg(11)->Arg(19)->Arg(37);

// The page copy of the loop above alone, over the same pages.
void BM_PageCopyPages(benchmark::State& state) {
  static const std::vector<SitePage> sites = MakeSitePages(64);
  std::string page;
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    page = sites[i].merged;
    bytes += sites[i].merged.size();
    benchmark::DoNotOptimize(page.data());
    i = (i + 1) % sites.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PageCopyPages);

// One command at a time of the 11, to see which costs most.
void BM_ApplyOneCommand(benchmark::State& state) {
  const std::string& merged = Site().merged;
  const MacroList all = MacroPairs(11);
  const MacroList one{all[static_cast<std::size_t>(state.range(0))]};
  std::string page;
  for (auto _ : state) {
    page = merged;
    ApplyMacros(one, page);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetLabel("\"" + one.front().m_strSearch + "\"");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * merged.size()));
}
BENCHMARK(BM_ApplyOneCommand)->DenseRange(0, 10);

}  // namespace
}  // namespace kartownik::bench

BENCHMARK_MAIN();

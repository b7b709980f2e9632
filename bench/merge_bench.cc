// The template merge: one site page, the merge plus the macro commands on one
// core (page text per second), and growth with the data file's blocks, the
// template's tags and the page's size.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>

#include "bench/bench_pages.h"
#include "core/macro_program.h"
#include "core/macros.h"
#include "core/template_merge.h"
#include "platform/text_stream.h"

namespace kartownik::bench {
namespace {

const SitePage& Site() {
  static const SitePage page = MakeSitePage();
  return page;
}

// 64 pages of one site with one template: about 1.2 MB, in the caches.
const std::vector<SitePage>& Sites() {
  static const std::vector<SitePage> pages = MakeSitePages(64);
  return pages;
}

// What a build does for each page once the template is parsed: index the
// data file, merge. Bytes are those of the merged page.
void BM_MergeSitePage(benchmark::State& state) {
  const SitePage& site = Site();
  const TemplateProgram program(site.template_text);
  DataIndex index;
  std::string page;
  page.reserve(100000);
  for (auto _ : state) {
    page.clear();
    index.Build(site.data_text);
    MergeParsed(program, index, page);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MergeSitePage);

// The same with the 11 macro pairs applied: the in-memory work of a page.
// Bytes are those of the finished page.
void BM_MergeAndMacrosSitePage(benchmark::State& state) {
  const SitePage& site = Site();
  const TemplateProgram program(site.template_text);
  const MacroList macros = MacroPairs(11);
  DataIndex index;
  std::string page;
  page.reserve(100000);
  for (auto _ : state) {
    page.clear();
    index.Build(site.data_text);
    MergeParsed(program, index, page);
    ApplyMacros(macros, page);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MergeAndMacrosSitePage);

// The same over 64 different pages in turn, as a build meets them: the
// figure to hold against the target of page text a second.
void BM_MergeAndMacrosSitePages(benchmark::State& state) {
  const std::vector<SitePage>& sites = Sites();
  std::vector<TemplateProgram> programs;
  for (const SitePage& site : sites) programs.emplace_back(site.template_text);
  const MacroList macros = MacroPairs(11);
  DataIndex index;
  std::string page;
  page.reserve(100000);
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    page.clear();
    index.Build(sites[i].data_text);
    MergeParsed(programs[i], index, page);
    ApplyMacros(macros, page);
    bytes += page.size();
    benchmark::DoNotOptimize(page.data());
    i = (i + 1) % sites.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MergeAndMacrosSitePages);

// The same with the pairs compiled once into a program, as a run does.
void BM_MergeAndProgramSitePages(benchmark::State& state) {
  const std::vector<SitePage>& sites = Sites();
  std::vector<TemplateProgram> programs;
  for (const SitePage& site : sites) programs.emplace_back(site.template_text);
  const MacroProgram macros(MacroPairs(11));
  DataIndex index;
  std::string page, scratch;
  page.reserve(100000);
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    page.clear();
    index.Build(sites[i].data_text);
    MergeParsed(programs[i], index, page);
    macros.Apply(page, scratch);
    bytes += page.size();
    benchmark::DoNotOptimize(page.data());
    i = (i + 1) % sites.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MergeAndProgramSitePages);

// Everything a page costs in memory, from the raw bytes of the data file to
// the bytes written: CR LF folding, index, merge, macros, CR LF expansion.
void BM_PageInMemory(benchmark::State& state) {
  const SitePage& site = Site();
  const TemplateProgram program(site.template_text);
  const MacroProgram macros(MacroPairs(11));
  std::string raw;
  ExpandLineEnds(site.data_text, raw);
  std::string data, page, out, scratch;
  DataIndex index;
  page.reserve(100000);
  for (auto _ : state) {
    data = raw;
    FoldLineEnds(data);
    page.clear();
    index.Build(data);
    MergeParsed(program, index, page);
    macros.Apply(page, scratch);
    out.clear();
    ExpandLineEnds(page, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_PageInMemory);

// The merge through the streams, as MergeTemplate is called: parses the
// template anew every time.
void BM_MergeTemplateStreams(benchmark::State& state) {
  const SitePage& site = Site();
  TextStream template_stream(site.template_text);
  TextStream data_stream(site.data_text);
  std::string page;
  for (auto _ : state) {
    page.clear();
    MergeTemplate(template_stream, data_stream, page);
    benchmark::DoNotOptimize(page.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MergeTemplateStreams);

// A data file of range(0) blocks, about 500 bytes each (10,000 blocks: 5 MB),
// and a template of as many tags, merged from the texts: the template parsed,
// the data indexed, the page merged. Time must grow linearly with range(0).
void BM_MergeManyBlocks(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static std::map<int, std::pair<std::string, std::string>> made;
  if (!made.count(n)) {
    Rng rng(7);
    made[n] = {MakeTemplate(rng, n, n, static_cast<std::size_t>(n) * 40),
               MakeDataFile(rng, n, static_cast<std::size_t>(n) * 500)};
  }
  const std::string& template_text = made[n].first;
  const std::string& data_text = made[n].second;
  std::string page;
  for (auto _ : state) {
    page.clear();
    const TemplateProgram program(template_text);
    const DataIndex index(data_text);
    MergeParsed(program, index, page);
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["data_bytes"] = static_cast<double>(data_text.size());
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.SetComplexityN(n);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MergeManyBlocks)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A page of range(0) MiB from 100 blocks, through merge and the 11 macro
// pairs; the cost per byte must stay that of a small page.
void BM_BigPage(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  static std::map<std::size_t, std::pair<std::string, std::string>> made;
  if (!made.count(bytes)) {
    made.clear();  // one big page at a time in memory
    Rng rng(11);
    made[bytes] = {MakeTemplate(rng, 100, 100, 4000), MakeDataFile(rng, 100, bytes)};
  }
  const std::string& template_text = made[bytes].first;
  const std::string& data_text = made[bytes].second;
  const TemplateProgram program(template_text);
  const MacroProgram macros(MacroPairs(11));
  DataIndex index;
  std::string page, scratch;
  for (auto _ : state) {
    page.clear();
    index.Build(data_text);
    MergeParsed(program, index, page);
    macros.Apply(page, scratch);
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.SetComplexityN(static_cast<std::int64_t>(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_BigPage)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace kartownik::bench

BENCHMARK_MAIN();

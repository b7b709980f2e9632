// The conversions of UTF-8 pages (Strony w UTF-8) on a site page, in bytes
// of source per second: recognising a source, Windows-1250 to UTF-8 and to
// ISO-8859-2 (the page written as bytes and converted once), and UTF-8 to
// ISO-8859-2 (a page of UTF-8 sources with ISO2).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_pages.h"
#include "platform/cp1250.h"

namespace kartownik::bench {
namespace {

const SitePage& Site() {
  static const SitePage page = MakeSitePage();
  return page;
}

const std::string& Utf8Page() {
  static const std::string page = Cp1250ToUtf8(Site().merged);
  return page;
}

void BM_ClassifyCp1250(benchmark::State& state) {
  const std::string& text = Site().data_text;
  for (auto _ : state) benchmark::DoNotOptimize(ClassifyText(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ClassifyCp1250);

// A UTF-8 source is read to its end before it is known to be UTF-8.
void BM_ClassifyUtf8(benchmark::State& state) {
  const std::string& text = Utf8Page();
  for (auto _ : state) benchmark::DoNotOptimize(ClassifyText(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ClassifyUtf8);

template <void (*Convert)(std::string_view, std::string&)>
void Conversion(benchmark::State& state, const std::string& in) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    Convert(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_Cp1250ToUtf8(benchmark::State& state) { Conversion<AppendCp1250AsUtf8>(state, Site().merged); }
BENCHMARK(BM_Cp1250ToUtf8);

void BM_Cp1250ToIso8859_2(benchmark::State& state) {
  Conversion<AppendCp1250AsIso8859_2>(state, Site().merged);
}
BENCHMARK(BM_Cp1250ToIso8859_2);

void BM_Utf8ToIso8859_2(benchmark::State& state) { Conversion<AppendUtf8AsIso8859_2>(state, Utf8Page()); }
BENCHMARK(BM_Utf8ToIso8859_2);

}  // namespace
}  // namespace kartownik::bench

BENCHMARK_MAIN();

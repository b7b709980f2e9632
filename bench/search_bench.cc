// Substring searches for the macro commands and the merge's "<<<" and ">>>",
// over real page text: the standard string find, glibc's memmem, the
// standard Boyer-Moore-Horspool searcher and FindBytes (what the core uses).
//
// Each run finds every occurrence from left to right without overlaps, as
// ApplyMacros does, and reports bytes of page searched per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "bench/bench_pages.h"
#include "core/byte_search.h"

namespace kartownik::bench {
namespace {

// 64 different pages, searched in turn (see MakeSitePages for why).
const std::vector<std::string>& Pages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> merged;
    for (SitePage& p : MakeSitePages(64)) merged.push_back(std::move(p.merged));
    return merged;
  }();
  return pages;
}

// Every search returns the position of the first hit at or after from, or npos.
std::size_t WithFind(std::string_view hay, std::string_view needle, std::size_t from) {
  return hay.find(needle, from);
}

std::size_t WithMemmem(std::string_view hay, std::string_view needle, std::size_t from) {
  const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data())
             : std::string_view::npos;
}

template <typename Search>
void CountAll(benchmark::State& state, std::string_view needle, Search search) {
  const std::vector<std::string>& pages = Pages();
  std::size_t hits = 0;
  std::size_t bytes = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string_view hay = pages[i];
    i = (i + 1) % pages.size();
    bytes += hay.size();
    std::size_t at = search(hay, needle, 0);
    while (at != std::string_view::npos) {
      ++hits;
      at = search(hay, needle, at + needle.size());
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits_per_page"] =
      static_cast<double>(hits) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The searcher is built once per page and command, as ApplyMacros would.
void CountAllHorspool(benchmark::State& state, std::string_view needle) {
  const std::vector<std::string>& pages = Pages();
  std::size_t hits = 0;
  std::size_t bytes = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string_view hay = pages[i];
    i = (i + 1) % pages.size();
    bytes += hay.size();
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    auto from = hay.begin();
    for (;;) {
      const auto [first, last] = searcher(from, hay.end());
      if (first == hay.end()) break;
      ++hits;
      from = last;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits_per_page"] =
      static_cast<double>(hits) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

struct Needle {
  const char* name;
  std::string text;
};

const Needle kNeedles[] = {
    {"space_w_space", " w "},  // the most frequent one-letter word
    {"space_z_space", " z "},
    {"space_U_space", " U "},  // rare
    {"at", "@"},
    {"a_ogonek", "\xB9"},      // Windows-1250 letter of the ISO2 section
    {"open_tag", "<<<"},       // the merge's markers
    {"close_tag", ">>>"},
    {"nbsp_entity", "w&nbsp;"},
};

int Register() {
  for (const Needle& n : kNeedles) {
    const std::string needle = n.text;
    const std::string suffix = std::string("/") + n.name;
    benchmark::RegisterBenchmark(("Search/string_find" + suffix).c_str(),
                                 [needle](benchmark::State& s) { CountAll(s, needle, WithFind); });
    benchmark::RegisterBenchmark(("Search/memmem" + suffix).c_str(),
                                 [needle](benchmark::State& s) { CountAll(s, needle, WithMemmem); });
    benchmark::RegisterBenchmark(("Search/horspool" + suffix).c_str(),
                                 [needle](benchmark::State& s) { CountAllHorspool(s, needle); });
    benchmark::RegisterBenchmark(("Search/FindBytes" + suffix).c_str(),
                                 [needle](benchmark::State& s) { CountAll(s, needle, FindBytes); });
  }
  return 0;
}

const int kRegistered = Register();

}  // namespace
}  // namespace kartownik::bench

BENCHMARK_MAIN();

// Pages the benchmark programs share: a site page merged in memory from the
// made-up corpus, as a build makes it.
#ifndef KARTOWNIK_BENCH_BENCH_PAGES_H_
#define KARTOWNIK_BENCH_BENCH_PAGES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "core/template_merge.h"

namespace kartownik::bench {

/// The template and the data file of one page of the benchmark site: about
/// page_size bytes of page from blocks blocks, as the corpus generator writes
/// them (folded, Windows-1250).
struct SitePage {
  std::string template_text;
  std::string data_text;
  std::string merged;  ///< the page before the macro commands
};

inline SitePage MakeSitePage(std::uint64_t seed = 1, int blocks = 20, std::size_t page_size = 18432) {
  Rng rng(seed);
  const std::size_t literal = std::max<std::size_t>(page_size / 10, 400);
  SitePage p;
  p.template_text = MakeTemplate(rng, blocks, blocks, literal);
  p.data_text = MakeDataFile(rng, blocks, page_size - literal);
  const TemplateProgram program(p.template_text);
  const DataIndex index(p.data_text);
  MergeParsed(program, index, p.merged);
  return p;
}

/// count different pages of the same site (seeds 1..count). Benchmarks cycle
/// through them: one page measured over and over lets the branch predictor
/// learn where every search stops, which flatters the searches.
inline std::vector<SitePage> MakeSitePages(int count) {
  std::vector<SitePage> pages;
  for (int i = 1; i <= count; ++i) pages.push_back(MakeSitePage(static_cast<std::uint64_t>(i)));
  return pages;
}

}  // namespace kartownik::bench

#endif  // KARTOWNIK_BENCH_BENCH_PAGES_H_

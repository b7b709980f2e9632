// kartownik-gen-corpus: writes a made-up site for the whole-build benchmarks.
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "bench/corpus.h"

// Fills a CorpusOptions from the command line and hands it to WriteCorpus, which does all the
// work. Bad values are refused while parsing, before anything is written. A failed write prints
// its reason to stderr and returns 1.
int main(int argc, char** argv) {
  kartownik::bench::CorpusOptions options;
  std::string dir;
  CLI::App app("Writes a made-up Polish site (Windows-1250, CR LF): a template, data files,\n"
               "list files and etc/default.makro. The same seed gives the same bytes.");
  // The help text shows the values options holds at this point, so the defaults live only in
  // CorpusOptions.
  app.add_option("--seed", options.seed, "Seed of the generator")->capture_default_str();
  app.add_option("--pages", options.pages, "Data files (pages)")->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  // Zero is refused because MakeTemplate takes a remainder by the number of blocks.
  app.add_option("--blocks", options.blocks, "Blocks per data file and tags in the template")
      ->capture_default_str()->check(CLI::PositiveNumber);
  app.add_option("--page-size", options.page_size, "Bytes of a merged page, roughly")
      ->capture_default_str();
  app.add_option("--macro-pairs", options.macro_pairs, "Macro pairs in default.makro (0 to 37)")
      ->capture_default_str()->check(CLI::Range(0, kartownik::bench::kMaxMacroPairs));
  app.add_option("--lists", options.lists,
                 "0: one list file; N: N list files, each with its own template, and a list of lists")
      ->capture_default_str()->check(CLI::NonNegativeNumber);
  app.add_option("DIR", dir, "Folder to write the site into")->required();
  // Returns from main by itself on a parse error or after --help.
  CLI11_PARSE(app, argc, argv);

  std::string error;
  if (!kartownik::bench::WriteCorpus(dir, options, error)) {
    std::fprintf(stderr, "kartownik-gen-corpus: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

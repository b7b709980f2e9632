// Made-up sites for the benchmarks: templates, data files, macro files and
// list files that look like a real Polish site, made from a seed so that every
// run measures the same bytes.
//
// Texts come out folded (line feeds only) and in Windows-1250, as the merge
// sees them after reading; WriteCorpus writes them to disk with CR LF.
#ifndef KARTOWNIK_BENCH_CORPUS_H_
#define KARTOWNIK_BENCH_CORPUS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/macros.h"

namespace kartownik::bench {

/// A small, fast generator whose sequence is the same on every system
/// (splitmix64), unlike the standard library's distributions.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  /// Uniform in 0..n-1; n must be positive.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

/// Polish prose with some HTML markup, about bytes long (never shorter), in
/// Windows-1250 with line feeds: paragraphs, one-letter words, an e-mail
/// address now and then, and the letters the ISO2 section maps.
std::string PolishText(Rng& rng, std::size_t bytes);

/// A template text: a description line, an HTML page with literal_bytes of
/// markup and prose around tags tags for the blocks 1..blocks (tag i names
/// block i % blocks + 1) and one date tag.
std::string MakeTemplate(Rng& rng, int tags, int blocks, std::size_t literal_bytes);

/// A data file: a comment line, then blocks 1..blocks in order, each with a
/// title in its marker and about content_bytes of content in all.
std::string MakeDataFile(Rng& rng, int blocks, std::size_t content_bytes);

/// The commands of a macro file with pairs pairs, in the order a conversion
/// applies them: EMAIL (1), ISO2 (up to 6), NBSP (up to 12), then ISO1 (up
/// to 18). At most kMaxMacroPairs.
MacroList MacroPairs(int pairs);
inline constexpr int kMaxMacroPairs = 37;

/// The section words ("EMAIL", "ISO2", "NBSP", "ISO1") that MacroPairs(pairs)
/// draws from, in list-file order.
std::vector<std::string> MacroSections(int pairs);

/// The macro file text holding the sections of MacroPairs(pairs), each
/// closed by an empty string, then the charset sections UTF8 and UTF8-ISO2.
std::string MakeMacroFile(int pairs);

/// What a generated site looks like.
struct CorpusOptions {
  std::uint64_t seed = 1;
  int pages = 100;
  int blocks = 20;                 ///< blocks per data file, tags in the template
  std::size_t page_size = 18432;   ///< bytes of a merged page, roughly
  int macro_pairs = 11;
  int lists = 0;                   ///< 0: one list; n: n lists and a list of lists
};

/// Writes a site into dir (created when missing):
///   site.twz, pages/NNNNNN.tda, site.tls (template, options, all pages),
///   with lists: list-K.tls (each with its own template site-K.twz) and
///   lists.tls marking them as a list of lists,
///   etc/default.makro.
/// Paths inside the list files are relative to dir. False, with a reason in
/// error, when a file cannot be written.
bool WriteCorpus(const std::string& dir, const CorpusOptions& options, std::string& error);

}  // namespace kartownik::bench

#endif  // KARTOWNIK_BENCH_CORPUS_H_

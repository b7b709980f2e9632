// The macro commands of a run compiled once into a program that is run on
// every page. Its output is, byte for byte, that of ApplyMacros (one
// left-to-right pass per command, core/macros.h); it gets there with fewer
// passes over the page:
//
// - Consecutive commands that replace one byte by one byte become one table
//   pass: each such command maps every byte on its own, so a row of them is
//   the composition of their maps.
// - A table pass right before a scan is made by the scan as it reads the
//   page, when no needle of the scan holds a byte the table changes or
//   makes (the scan then finds the same places in the page before and after
//   the table).
// - Consecutive other commands share one scan when no replacement of one can
//   make a match for a needle of a later one (checked at every alignment of
//   that needle against that replacement; matches that merely keep bytes the
//   replacement shares with its own needle, at its start or its end, are
//   allowed, as they were matches before it). The scan finds every
//   occurrence of every needle of the group in the page as it was before the
//   group, with a vector filter on the needles' first and last bytes (where
//   every needle has three bytes and all share the first and the last, the
//   middle byte at a candidate names the commands that occur there). An
//   occurrence that overlaps no other is replaced by its replacement; a run of
//   overlapping occurrences (" w i " for " w " and " i ") is rewritten by the
//   group's plain passes applied to just that piece.
#ifndef KARTOWNIK_CORE_MACRO_PROGRAM_H_
#define KARTOWNIK_CORE_MACRO_PROGRAM_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/macro_kernels.h"
#include "core/macros.h"

namespace kartownik {

class MacroProgram {
 public:
  /// A program that changes nothing.
  MacroProgram() = default;
  /// Compiles macros; the program keeps its own copy of them.
  explicit MacroProgram(const MacroList& macros);

  /// Does to page what ApplyMacros(macros, page) does. scratch is working
  /// room that a caller may keep from page to page.
  void Apply(std::string& page, std::string& scratch) const;
  void Apply(std::string& page) const;

  /// The passes, for tests and benchmarks: "scan(1) map(6)+scan(4)" is a
  /// scan for one command, then a scan for four that makes a table pass of
  /// six bytes on the way.
  std::string Describe() const;

 private:
  struct Stage {
    bool map = false;
    // map: the bytes that change and what they become. A scan may carry the
    // map pass before it, made on the way as it reads the page.
    std::vector<std::uint8_t> from, to;
    // scan: commands_[begin, end) and the filter of their needles.
    std::size_t begin = 0, end = 0;
    std::array<kernels::FilterKey, kernels::kMaxKeys> keys{};
    std::size_t key_count = 0;
    std::size_t longest = 0;  ///< the longest needle's length
    std::size_t most_growth = 0;  ///< the most a replacement is longer than its needle
    std::size_t max_offset = 0;  ///< the largest last_offset of the keys
    // Which commands of the scan (bit e for commands_[begin + e]) a needle
    // that begins with a byte may belong to, by its first byte and, for
    // needles of two bytes or more, its second: a candidate place is tried
    // only against the commands in both.
    std::array<std::uint64_t, 256> by_first{};
    std::array<std::uint64_t, 256> by_second{};
    std::uint64_t single_bytes = 0;  ///< the commands with one-byte needles
    // Every needle has three bytes and all share their first and their last:
    // at a place the filter gives, the commands whose second byte stands
    // there are the occurrences, with nothing more to compare.
    bool second_decides = false;
    // The needles and replacements one after another, each followed by 32
    // spare bytes, so that a short replacement is copied as one block; where
    // each command's are, by its place in the scan.
    struct Texts {
      std::size_t search_at, search_size, replacement_at, replacement_size;
    };
    std::string padded;
    std::vector<Texts> texts;
  };

  void RunScan(const Stage& stage, std::string& page, std::string& scratch) const;

  /// The most commands one scan takes.
  static constexpr std::size_t kMaxScanCommands = 64;

  MacroList commands_;
  std::vector<Stage> stages_;
};

/// Whether a match for later_search can overlap replacement (put in for
/// search) anywhere but in bytes the replacement keeps of search at its start
/// or its end: the condition for sharing a scan.
bool CanMakeMatch(const std::string& search, const std::string& replacement,
                  const std::string& later_search);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_MACRO_PROGRAM_H_

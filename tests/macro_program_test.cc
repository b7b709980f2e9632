#include "core/macro_program.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "core/macro_kernels.h"
#include "core/macros.h"

#if defined(KARTOWNIK_HAVE_HWY)
#include <hwy/targets.h>

#include "platform/vector_targets.h"
#endif

namespace kartownik {
namespace {

MacroList Commands(const std::vector<std::pair<std::string, std::string>>& pairs) {
  MacroList list;
  for (const auto& [search, replacement] : pairs) list.push_back({replacement, search});
  return list;
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::string Plain(const MacroList& macros, std::string page) {
  ApplyMacros(macros, page);
  return page;
}

std::string Compiled(const MacroList& macros, std::string page) {
  MacroProgram(macros).Apply(page);
  return page;
}

// The one-letter words of the bundled NBSP section and the ISO-8859-2 letters.
MacroList SiteCommands() {
  return Commands({{"@", " [at] "},
                   {"\xB9", "\xB1"}, {"\xA5", "\xA1"}, {"\x9C", "\xB6"},
                   {"\x8C", "\xA6"}, {"\x9F", "\xBC"}, {"\x8F", "\xAC"},
                   {" w ", " w&nbsp;"}, {" z ", " z&nbsp;"}, {" i ", " i&nbsp;"},
                   {" o ", " o&nbsp;"}});
}

TEST(MacroProgramTest, PassesAreFusedOnlyWhereTheOutputCannotChange) {
  const struct {
    const char* name;
    MacroList macros;
    const char* passes;
  } cases[] = {
      {"site", SiteCommands(), "scan(1) map(6)+scan(4)"},
      // The scan looks for a byte that the table makes: two passes.
      {"table_makes_a_needle_byte", Commands({{"a", "b"}, {"xb", "yy"}}), "map(1) scan(1)"},
      {"byte_chain_composes", Commands({{"a", "b"}, {"b", "c"}, {"c", "a"}}), "map(2)"},
      {"byte_maps_that_cancel", Commands({{"a", "b"}, {"b", "a"}}), "map(1)"},
      // b -> xa puts in the a that the next needle looks for.
      {"replacement_makes_a_later_match", Commands({{"b", "xa"}, {"ab", "y"}}), "scan(1) scan(1)"},
      // ab -> a keeps the a in place: a match of ca on it was there before.
      {"kept_byte_may_match_again", Commands({{"ab", "a"}, {"ca", "d"}}), "scan(2)"},
      {"empty_replacement_scans_alone", Commands({{"ab", ""}, {"cd", "x"}}), "scan(1) scan(1)"},
      {"empty_needle_is_dropped", Commands({{"", "x"}, {"ab", "c"}}), "scan(1)"},
      {"five_filters_need_two_scans",
       Commands({{"a1", "x"}, {"b1", "x"}, {"c1", "x"}, {"d1", "x"}, {"e1", "x"}}), "scan(4) scan(1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(MacroProgram(c.macros).Describe(), c.passes) << c.name;
}

TEST(MacroProgramTest, SameOutputAsThePlainPasses) {
  const struct {
    const char* name;
    MacroList macros;
    std::string page;
  } cases[] = {
      {"site_words", SiteCommands(), " w domu i z kotem o tym \xB9 @ x"},
      {"overlapping_words", SiteCommands(), " w i z o w "},
      {"later_needle_first", SiteCommands(), "a i w b"},
      {"at_edges", SiteCommands(), "@ w "},
      {"aa_in_aaa", Commands({{"aa", "X"}}), "aaaaa"},
      {"growing_not_searched_again", Commands({{"a", "ab"}}), "aa"},
      {"chain", Commands({{"a", "b"}, {"b", "c"}}), "ab"},
      {"kept_byte", Commands({{"ab", "a"}, {"ca", "d"}}), "cab cab ab ca"},
      {"kept_end", Commands({{"ab", "b"}, {"bc", "d"}}), "abc bc ab"},
      {"replacement_makes_a_match", Commands({{"b", "xa"}, {"ab", "y"}}), "abab"},
      {"empty_replacement", Commands({{"ab", ""}, {"cd", "x"}}), "cabd"},
      {"case_sensitive", Commands({{"Lamp", "x"}}), "lamp Lamp"},
      {"needle_longer_than_page", Commands({{"abcdef", "x"}}), "abc"},
      {"empty_page", SiteCommands(), ""},
      // One run of overlapping occurrences over the whole page, longer than
      // the short runs are rewritten in, and one that grows past it.
      {"long_run", Commands({{"ab", "x"}, {"ba", "y"}}), Repeat("ab", 200)},
      {"run_grows_long", Commands({{"ab", "xxxx"}, {"ba", "y"}}), Repeat("ab", 70)},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.macros, c.page), Plain(c.macros, c.page)) << c.name;
}

// Random commands and pages over a few letters, so that needles overlap each
// other and the replacements, against the plain passes; long pages cross the
// vector loops' block boundaries.
void RandomCases(int rounds, std::uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  auto word = [&](const char* alphabet, int letters, int max_len) {
    std::string s(static_cast<std::size_t>(1 + pick(max_len)), ' ');
    for (char& ch : s) ch = alphabet[pick(letters)];
    return s;
  };
  for (int round = 0; round < rounds; ++round) {
    const char* alphabet = round % 2 == 0 ? "ab " : "abc \xB9";
    const int letters = round % 2 == 0 ? 3 : 5;
    MacroList macros;
    const int count = 1 + pick(6);
    for (int i = 0; i < count; ++i) {
      macros.push_back({pick(8) == 0 ? std::string() : word(alphabet, letters, 4),
                        word(alphabet, letters, 3)});
    }
    const std::string page = word(alphabet, letters, pick(4) == 0 ? 300 : 40);
    const MacroProgram program(macros);
    std::string got = page;
    program.Apply(got);
    ASSERT_EQ(got, Plain(macros, page)) << "round " << round << ", passes " << program.Describe();
  }
}

TEST(MacroProgramTest, RandomCommandsOverSmallAlphabets) { RandomCases(20000, 1); }

#if defined(KARTOWNIK_HAVE_HWY)
// The same on every vector unit of this processor that the kernels are
// built for, down to Highway's target without vector instructions (the one a
// processor gets when it has no vector unit Highway knows).
TEST(MacroProgramTest, RandomCommandsOnEveryTarget) {
  const std::string best = kernels::KernelTargetName();
  bool scalar = false;
  for (const std::int64_t target : vector::RunnableTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    vector::ChooseTargetForTest(target);
    EXPECT_EQ(kernels::KernelTargetName(), std::string(hwy::TargetName(target)));
    scalar = scalar || target == HWY_SCALAR || target == HWY_EMU128;
    RandomCases(2000, 2);
  }
  EXPECT_TRUE(scalar) << "no target without vector instructions was tried";
  vector::ChooseTargetForTest(0);
  EXPECT_EQ(kernels::KernelTargetName(), best);
}
#endif

// Runs check on every vector unit of this processor that the kernels are
// built for (down to the target without vector instructions), or on the
// portable loops alone without Highway.
template <class Check>
void OnEveryTarget(const Check& check) {
#if defined(KARTOWNIK_HAVE_HWY)
  for (const std::int64_t target : vector::RunnableTargets()) {
    SCOPED_TRACE(hwy::TargetName(target));
    vector::ChooseTargetForTest(target);
    check();
  }
  vector::ChooseTargetForTest(0);
#else
  check();
#endif
}

void ExpectFilterAndMapAgree() {
  std::mt19937 rng(3);
  std::string text(5000, ' ');
  for (char& c : text) c = "ab \xB9\xFF" "cdefghijk"[rng() % 14];
  const kernels::FilterKey keys[] = {{' ', ' ', 2}, {'a', 'b', 1}, {0xB9, 0xB9, 0}, {0xFF, 'a', 3}};
  // The loops are built for each small count of mapped bytes and once for
  // any count: none, one, some, the most of the small ones, more.
  const std::uint8_t from[] = {'a', 0xB9, 0xFF, 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k'};
  const std::uint8_t to[] = {0xFF, 'b', 'a', 'd', 'c', ' ', 'b', 'k', 'a', 'a', 0xB9, 'c'};
  for (const std::size_t mapped : {0, 1, 3, 8, 12}) {
    const kernels::ByteMap map{from, to, mapped};
    for (std::size_t n = 1; n <= 4; ++n) {
      for (std::size_t start : {0, 1, 17}) {
        std::vector<std::size_t> want(6000), got(6000);
        std::size_t want_next = 0, got_next = 0;
        const std::size_t limit = text.size() - 3;
        std::string want_text = text, got_text = text;
        want.resize(kernels::PortableFindCandidates(reinterpret_cast<std::uint8_t*>(want_text.data()), start, limit, keys, n, map, want.data(), want.size(), want_next));
        got.resize(kernels::FindCandidates(reinterpret_cast<std::uint8_t*>(got_text.data()), start, limit, keys, n, map, got.data(), got.size(), got_next));
        EXPECT_EQ(got, want) << n << " keys from " << start;
        EXPECT_EQ(got_next, want_next);
        EXPECT_EQ(got_text, want_text) << n << " keys from " << start << ", " << mapped << " bytes mapped";
      }
    }
  }
  for (const std::size_t mapped : {1, 3, 8, 12}) {
    std::string want = text, got = text;
    kernels::PortableMapBytes(reinterpret_cast<std::uint8_t*>(want.data()), want.size() - 3, from, to, mapped);
    kernels::MapBytes(reinterpret_cast<std::uint8_t*>(got.data()), got.size() - 3, from, to, mapped);
    EXPECT_EQ(got, want) << mapped << " bytes mapped";
  }
}

TEST(MacroKernelsTest, VectorLoopsMatchThePortableOnes) { OnEveryTarget(ExpectFilterAndMapAgree); }

// Every run of three '<' in text longer than a few vectors, dense and sparse,
// runs of any length across the vectors' edges, collected through a small out
// so that the loops stop and resume, on every vector unit (down to the target
// without vector instructions) and on the portable loop.
void ExpectTriplesFound() {
  std::mt19937 rng(5);
  for (const unsigned lt_in_8 : {1u, 4u, 7u, 8u}) {
    std::string text(3000, 'a');
    for (char& c : text) c = rng() % 8 < lt_in_8 ? '<' : "a>"[rng() % 2];
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    for (const std::size_t start : {0, 1, 63, 64, 65}) {
      for (const std::size_t limit : {text.size() - 2, text.size() - 40, std::size_t{66}}) {
        std::vector<std::size_t> want;
        for (std::size_t p = start; p < limit; ++p) {
          if (text.compare(p, 3, "<<<") == 0) want.push_back(p);
        }
        for (const bool portable : {false, true}) {
          std::vector<std::size_t> got;
          std::size_t out[3 * kernels::kCandidateSlack];
          for (std::size_t from = start; from < limit;) {
            const std::size_t before = from;
            const std::size_t n = portable ? kernels::PortableFindTriples(bytes, from, limit, '<', out, std::size(out), from)
                                           : kernels::FindTriples(bytes, from, limit, '<', out, std::size(out), from);
            got.insert(got.end(), out, out + n);
            ASSERT_GT(from, before);
            ASSERT_LE(from, limit);
          }
          EXPECT_EQ(got, want) << (portable ? "portable" : kernels::KernelTargetName()) << ", " << lt_in_8
                               << "/8 '<', from " << start << " to " << limit;
        }
      }
    }
  }
}

TEST(MacroKernelsTest, FindTriplesFindsEveryRun) { OnEveryTarget(ExpectTriplesFound); }

}  // namespace
}  // namespace kartownik

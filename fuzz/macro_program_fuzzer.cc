// The compiled macro commands against the plain passes: random commands and a
// random page over a small alphabet, so that needles overlap one another and
// the replacements, and every fusion the program makes is tried.
//
// Input: byte 0 picks the alphabet (two to six of "ab \xB9c@"), byte 1 the
// number of commands (one to eight); then for each command a byte of lengths
// (needle 0 to 4, replacement 0 to 4; empty ones are rare in macro files but
// allowed in a list) and the letters; the rest is the page, one letter a byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/macro_program.h"
#include "core/macros.h"
#include "tests/reference/reference_merge.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next() { return at < size ? data[at++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kartownik;
  if (size < 2 || size > 1 << 16) return 0;
  Reader in{data, size};
  static const char kLetters[] = "ab \xB9" "c@";
  const std::size_t letters = 2 + in.Next() % 5;
  auto letter = [&] { return kLetters[in.Next() % letters]; };
  const int count = 1 + in.Next() % 8;
  MacroList macros;
  std::vector<reference::Macro> bounded;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t lengths = in.Next();
    MacroCommand c;
    c.m_strSearch.resize(lengths % 5);
    c.m_strReplacement.resize((lengths / 5) % 5);
    // Mostly non-empty replacements, as the macro file gives.
    if (c.m_strReplacement.empty() && (lengths & 0x80) == 0) c.m_strReplacement.resize(1);
    for (char& ch : c.m_strSearch) ch = letter();
    for (char& ch : c.m_strReplacement) ch = letter();
    bounded.push_back({c.m_strSearch, c.m_strReplacement});
    macros.push_back(std::move(c));
  }
  std::string page;
  while (in.at < in.size) page += letter();

  // Commands that grow the page too far are not worth the time.
  std::string grown = page;
  if (!reference::ApplyBounded(bounded, grown, 1 << 18)) return 0;

  const MacroProgram program(macros);
  std::string expected = page;
  ApplyMacros(macros, expected);
  std::string got = page;
  std::string scratch;
  program.Apply(got, scratch);
  if (got != expected) {
    std::fprintf(stderr, "program %s differs from the plain passes\n", program.Describe().c_str());
    std::abort();
  }
  // Once more on its own output, with the scratch of the first page.
  if (!reference::ApplyBounded(bounded, grown, 1 << 18)) return 0;
  ApplyMacros(macros, expected);
  program.Apply(got, scratch);
  if (got != expected) {
    std::fprintf(stderr, "program %s differs on a second page\n", program.Describe().c_str());
    std::abort();
  }
  return 0;
}

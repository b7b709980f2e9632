// The macro loader on any bytes: the first line names the section, the rest is
// the macro file. The commands loaded, and what they make of the file's own
// text as a page, must equal the reference's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/macros.h"
#include "platform/text_stream.h"
#include "tests/reference/reference_merge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  using namespace kartownik;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string section = lf == std::string::npos ? input : input.substr(0, lf);
  std::string file = lf == std::string::npos ? std::string() : input.substr(lf + 1);

  const std::string folded = reference::Fold(file);
  std::vector<reference::Macro> expected;
  reference::LoadSection(folded, section, expected);

  FoldLineEnds(file);
  TextStream stream(file);
  MacroList macros;
  LoadMacroSectionFrom(stream, macros, section);
  // A second load appends the same commands again.
  TextStream again(file);
  LoadMacroSectionFrom(again, macros, section);

  bool same = macros.size() == 2 * expected.size();
  for (std::size_t i = 0; same && i < macros.size(); ++i) {
    const reference::Macro& m = expected[i % expected.size()];
    same = macros[i].m_strSearch == m.search && macros[i].m_strReplacement == m.replacement;
    if (macros[i].m_strSearch.empty() || macros[i].m_strReplacement.empty()) same = false;
  }
  if (!same) {
    std::fprintf(stderr, "loaded %zu commands, the reference %zu (twice)\n", macros.size(), expected.size());
    std::abort();
  }
  std::string page = folded, ref_page = folded;
  const std::vector<reference::Macro> once = expected;
  expected.insert(expected.end(), once.begin(), once.end());
  if (!reference::ApplyBounded(expected, ref_page, 1 << 20)) return 0;
  ApplyMacros(macros, page);
  if (page != ref_page) {
    std::fprintf(stderr, "applied commands differ from the reference\n");
    std::abort();
  }
  return 0;
}

// Template, data file and macro file bytes to the program and to the
// reference implementation; any difference aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/reference/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reference rewrites the page for every replacement; keep it quick.
  if (size > 1 << 16) return 0;
  using namespace kartownik::reference;
  const DiffCase c = SplitFuzzInput(std::string(reinterpret_cast<const char*>(data), size));
  const std::string difference = CompareWithReference(c);
  if (!difference.empty()) {
    std::fprintf(stderr, "differs from the reference: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}

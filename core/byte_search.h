// Finding a byte string in a page: the one search the macro commands and the
// merge's "<<<" and ">>>" use.
//
// The search runs memchr for one byte of the needle (the key) and compares the
// whole needle around each place memchr stops at. memchr is the fastest scan
// the C library has, so the cost is that of the stops: the key is the first
// byte of the needle that is not a blank or a line feed, because blanks are
// by far the most frequent bytes of page text and the macro commands' most
// common needles (" w ", " z ", ...) begin and end with one. Measured over
// page text (bench/search_bench.cc), this is four to five times faster than
// glibc's memmem on the merge's "<<<" and ">>>" (memmem sets up its tables on
// every call), faster on the blank-led needles of the macro commands and as
// fast on single bytes; memmem wins only on longer needles that begin with a
// frequent letter. std::string_view::find (memchr for the first byte, which
// stops at every blank) and std::boyer_moore_horspool_searcher (short
// needles allow only short skips) are slower on every needle longer than a
// byte.
#ifndef KARTOWNIK_CORE_BYTE_SEARCH_H_
#define KARTOWNIK_CORE_BYTE_SEARCH_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kartownik {

/// The first position >= from at which needle occurs in hay, or npos.
/// needle must not be empty.
inline std::size_t FindBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  constexpr std::size_t npos = std::string_view::npos;
  if (from > hay.size() || needle.size() > hay.size() - from) return npos;
  std::size_t k = 0;  // offset of the key byte in the needle
  while (k + 1 < needle.size() && (needle[k] == ' ' || needle[k] == '\n')) ++k;
  const char key = needle[k];
  const std::size_t last = hay.size() - needle.size() + k;  // last place a key can stand
  for (std::size_t at = from + k; at <= last; ++at) {
    const void* p = std::memchr(hay.data() + at, key, last - at + 1);
    if (p == nullptr) return npos;
    at = static_cast<std::size_t>(static_cast<const char*>(p) - hay.data());
    // Most stops fail at the byte before or after the key: test those inline.
    const char* start = hay.data() + at - k;
    if (start[0] == needle[0] && start[needle.size() - 1] == needle.back() &&
        std::memcmp(start, needle.data(), needle.size()) == 0) {
      return at - k;
    }
  }
  return npos;
}

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_BYTE_SEARCH_H_

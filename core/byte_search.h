// Finding a byte string in a page: the one search the macro commands use.
#ifndef KARTOWNIK_CORE_BYTE_SEARCH_H_
#define KARTOWNIK_CORE_BYTE_SEARCH_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kartownik {

/// The first position >= from at which needle occurs in hay, or npos.
/// needle must not be empty.
inline std::size_t FindBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  if (from > hay.size() || needle.size() > hay.size() - from) return std::string_view::npos;
#if defined(__GLIBC__)
  // glibc's memmem is a two-way search with a fast first-byte skip; it does
  // not fall back to a compare at every occurrence of a frequent first byte.
  const void* hit = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data())
             : std::string_view::npos;
#else
  return hay.find(needle, from);
#endif
}

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_BYTE_SEARCH_H_

// Lengths as a run's compact lists store them (PageJobs, EntryList): seven
// bits a byte, the lowest first, the top bit set on every byte but the last;
// and the beginning an entry shares with the one before it.
#ifndef KARTOWNIK_CORE_LENGTH_CODE_H_
#define KARTOWNIK_CORE_LENGTH_CODE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kartownik {

inline void PutLength(std::string& out, std::size_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7f) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
}

/// The length at p, which is moved past it.
inline std::size_t GetLength(const char*& p) {
  std::size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    n |= static_cast<std::size_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return n;
  }
}

/// How many bytes a and b have in common at their beginning. Paths of one
/// list share long beginnings: eight bytes are compared at a time.
inline std::size_t SharedLength(std::string_view a, std::string_view b) {
  const std::size_t most = a.size() < b.size() ? a.size() : b.size();
  std::size_t shared = 0;
  for (std::uint64_t x, y; shared + sizeof x <= most; shared += sizeof x) {
    std::memcpy(&x, a.data() + shared, sizeof x);
    std::memcpy(&y, b.data() + shared, sizeof y);
    if (x != y) break;
  }
  while (shared < most && a[shared] == b[shared]) ++shared;
  return shared;
}

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_LENGTH_CODE_H_

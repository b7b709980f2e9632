// Lengths as a run's compact lists store them (PageJobs, EntryList): seven
// bits a byte, the lowest first, the top bit set on every byte but the last.
#ifndef KARTOWNIK_CORE_LENGTH_CODE_H_
#define KARTOWNIK_CORE_LENGTH_CODE_H_

#include <cstddef>
#include <string>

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

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_LENGTH_CODE_H_

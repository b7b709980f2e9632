// The vector loops under the compiled macro commands: finding the places where
// a needle may begin, and mapping bytes through a table; and the one under the
// merge's data index: finding every run of three equal bytes ("<<<").
//
// With Highway (KARTOWNIK_HAVE_HWY) each loop is built for every vector unit
// of the processor family and the best one the processor has is chosen when
// it is first called; without it the portable loops below serve. The portable
// loops are always built, so that tests can hold the vector loops against
// them.
#ifndef KARTOWNIK_CORE_MACRO_KERNELS_H_
#define KARTOWNIK_CORE_MACRO_KERNELS_H_

#include <cstddef>
#include <cstdint>

namespace kartownik::kernels {

/// A filter on the first and the last byte of a needle: a place p is a
/// candidate when text[p] == first and text[p + last_offset] == last.
struct FilterKey {
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  std::size_t last_offset = 0;  ///< the needle's length less one
};

/// The most keys one search takes.
constexpr std::size_t kMaxKeys = 4;

/// Bytes to replace while the text is searched: from[i] becomes to[i] (the
/// from bytes are all different; count at most kMaxMappedBytes, 0 for none).
struct ByteMap {
  const std::uint8_t* from = nullptr;
  const std::uint8_t* to = nullptr;
  std::size_t count = 0;
};

/// Writes to out, in increasing order, the places p with from <= p < limit at
/// which any of the keys matches, and stops early when fewer than
/// kCandidateSlack slots of max_out are left. Returns the number written and
/// sets next to the first place not yet looked at. The caller guarantees
/// limit + last_offset <= the text's size for every key; key_count is 1 to
/// kMaxKeys. The bytes [from, next) are mapped through map on the way; the
/// keys must hold no byte the map changes or makes, so that it does not
/// matter whether they are compared before or after.
std::size_t FindCandidates(std::uint8_t* text, std::size_t from, std::size_t limit,
                           const FilterKey* keys, std::size_t key_count, const ByteMap& map,
                           std::size_t* out, std::size_t max_out, std::size_t& next);

/// Room FindCandidates keeps free at the end of out: one vector's places.
constexpr std::size_t kCandidateSlack = 64;

/// Replaces, in place, every byte equal to from[i] by to[i] (the from bytes
/// are all different). count is at most kMaxMappedBytes.
void MapBytes(std::uint8_t* data, std::size_t size, const std::uint8_t* from,
              const std::uint8_t* to, std::size_t count);

/// The most bytes MapBytes maps; a larger map is done through a table.
constexpr std::size_t kMaxMappedBytes = 32;

/// Writes to out, in increasing order, every place p with from <= p < limit
/// at which text[p], text[p + 1] and text[p + 2] all equal byte (overlapping
/// places included: "<<<<" gives two), and stops early when fewer than
/// kCandidateSlack slots of max_out are left. Returns the number written and
/// sets next to the first place not yet looked at. The caller guarantees
/// limit + 2 <= the text's size.
std::size_t FindTriples(const std::uint8_t* text, std::size_t from, std::size_t limit,
                        std::uint8_t byte, std::size_t* out, std::size_t max_out,
                        std::size_t& next);

/// The portable forms of the loops, one byte at a time.
std::size_t PortableFindCandidates(std::uint8_t* text, std::size_t from, std::size_t limit,
                                   const FilterKey* keys, std::size_t key_count,
                                   const ByteMap& map, std::size_t* out, std::size_t max_out,
                                   std::size_t& next);
void PortableMapBytes(std::uint8_t* data, std::size_t size, const std::uint8_t* from,
                      const std::uint8_t* to, std::size_t count);
std::size_t PortableFindTriples(const std::uint8_t* text, std::size_t from, std::size_t limit,
                                std::uint8_t byte, std::size_t* out, std::size_t max_out,
                                std::size_t& next);

/// The name of the vector unit the loops run on ("portable" without
/// Highway).
const char* KernelTargetName();

}  // namespace kartownik::kernels

#endif  // KARTOWNIK_CORE_MACRO_KERNELS_H_

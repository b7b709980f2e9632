#include "core/macro_kernels.h"

#include <bit>
#include <cstring>

#if defined(KARTOWNIK_HAVE_HWY)
// Highway builds the code between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE once for every target by including this file again.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/macro_kernels.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/vector_targets.h"

HWY_BEFORE_NAMESPACE();
namespace kartownik::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The mask of the places of one vector at which any key matches.
template <std::size_t kKeys, class D, class V>
HWY_INLINE auto KeyHits(D d, const std::uint8_t* HWY_RESTRICT at, const V* first, const V* last,
                        const std::size_t* offset) {
  auto hit = hn::And(hn::Eq(hn::LoadU(d, at), first[0]), hn::Eq(hn::LoadU(d, at + offset[0]), last[0]));
  for (std::size_t k = 1; k < kKeys; ++k) {
    hit = hn::Or(hit, hn::And(hn::Eq(hn::LoadU(d, at), first[k]),
                              hn::Eq(hn::LoadU(d, at + offset[k]), last[k])));
  }
  return hit;
}

// Maps one vector of bytes in place (see MapBytesWith).
template <class D, class V>
HWY_INLINE void MapVector(D d, std::uint8_t* HWY_RESTRICT at, const V* source, const V* delta,
                          std::size_t count) {
  const V v = hn::LoadU(d, at);
  V a = hn::Zero(d);
  for (std::size_t i = 0; i < count; ++i) a = hn::Add(a, hn::And(hn::VecFromMask(d, hn::Eq(v, source[i])), delta[i]));
  hn::StoreU(hn::Add(v, a), d, at);
}

inline void MapByte(std::uint8_t& b, const ByteMap& map) {
  for (std::size_t i = 0; i < map.count; ++i) {
    if (b == map.from[i]) {
      b = map.to[i];
      return;
    }
  }
}

// kMap is the number of bytes the map changes when it is small enough to
// keep its vectors in registers, kAnyMap for any number up to
// kMaxMappedBytes.
constexpr std::size_t kAnyMap = kMaxMappedBytes + 1;

template <std::size_t kKeys, std::size_t kMap>
std::size_t FindCandidatesWith(std::uint8_t* HWY_RESTRICT text, std::size_t from,
                               std::size_t limit, const FilterKey* keys, const ByteMap& map,
                               std::size_t* HWY_RESTRICT out, std::size_t max_out,
                               std::size_t& next) {
  // At most 64 lanes, so that the places of a block of 64 bytes fit in one
  // word of bits.
  const hn::CappedTag<std::uint8_t, 64> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t lanes = hn::Lanes(d);
  V first[kKeys];
  V last[kKeys];
  std::size_t offset[kKeys];
  for (std::size_t k = 0; k < kKeys; ++k) {
    first[k] = hn::Set(d, keys[k].first);
    last[k] = hn::Set(d, keys[k].last);
    offset[k] = keys[k].last_offset;
  }
  const std::size_t map_count = kMap == kAnyMap ? map.count : kMap;
  constexpr std::size_t kSlots = kMap == kAnyMap ? kMaxMappedBytes : (kMap == 0 ? 1 : kMap);
  V source[kSlots];
  V delta[kSlots];
  for (std::size_t i = 0; i < map_count; ++i) {
    source[i] = hn::Set(d, map.from[i]);
    delta[i] = hn::Sub(hn::Set(d, map.to[i]), source[i]);
  }
  std::size_t count = 0;
  std::size_t p = from;
#if HWY_TARGET != HWY_SCALAR
  // Blocks of 64 places; the places of a block are written without a branch
  // for the first four (a block of page text rarely holds more), so that the
  // loop does not stumble on every candidate.
  if (lanes >= 8) {
    for (; p + 64 <= limit && count + kCandidateSlack <= max_out; p += 64) {
      std::uint8_t bytes[8] = {};
      for (std::size_t v = 0; v < 64; v += lanes) {
        hn::StoreMaskBits(d, KeyHits<kKeys>(d, text + p + v, first, last, offset), bytes + v / 8);
      }
      if constexpr (kMap != 0) {
        for (std::size_t v = 0; v < 64; v += lanes) MapVector(d, text + p + v, source, delta, map_count);
      }
      std::uint64_t bits;
      std::memcpy(&bits, bytes, sizeof bits);
      if (bits == 0) continue;  // most blocks, for a needle of rare bytes
      const auto hits = static_cast<std::size_t>(std::popcount(bits));
      for (std::size_t j = 0; j < 4; ++j) {
        out[count + j] = p + static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
      }
      for (std::size_t j = 4; j < hits; ++j) {
        out[count + j] = p + static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
      }
      count += hits;
    }
  }
#endif
  for (; p + lanes <= limit && count + kCandidateSlack <= max_out; p += lanes) {
    const auto hit = KeyHits<kKeys>(d, text + p, first, last, offset);
    if constexpr (kMap != 0) MapVector(d, text + p, source, delta, map_count);
    if (hn::AllFalse(d, hit)) continue;
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, hit, bytes);
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    while (bits != 0) {
      out[count++] = p + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  // The last places, fewer than a vector, one at a time.
  for (; p < limit && count + kCandidateSlack <= max_out; ++p) {
    for (std::size_t k = 0; k < kKeys; ++k) {
      if (text[p] == keys[k].first && text[p + keys[k].last_offset] == keys[k].last) {
        out[count++] = p;
        break;
      }
    }
    MapByte(text[p], map);
  }
  next = p;
  return count;
}

template <std::size_t kKeys>
std::size_t FindCandidatesWithKeys(std::uint8_t* text, std::size_t from, std::size_t limit,
                                   const FilterKey* keys, const ByteMap& map, std::size_t* out,
                                   std::size_t max_out, std::size_t& next) {
#define KARTOWNIK_WITH_MAP(n) \
  case n: return FindCandidatesWith<kKeys, n>(text, from, limit, keys, map, out, max_out, next);
  switch (map.count) {
    KARTOWNIK_WITH_MAP(0)
    KARTOWNIK_WITH_MAP(1)
    KARTOWNIK_WITH_MAP(2)
    KARTOWNIK_WITH_MAP(3)
    KARTOWNIK_WITH_MAP(4)
    KARTOWNIK_WITH_MAP(5)
    KARTOWNIK_WITH_MAP(6)
    KARTOWNIK_WITH_MAP(7)
    KARTOWNIK_WITH_MAP(8)
    default: return FindCandidatesWith<kKeys, kAnyMap>(text, from, limit, keys, map, out, max_out, next);
  }
#undef KARTOWNIK_WITH_MAP
}

std::size_t FindCandidatesImpl(std::uint8_t* text, std::size_t from, std::size_t limit,
                               const FilterKey* keys, std::size_t key_count, const ByteMap& map,
                               std::size_t* out, std::size_t max_out, std::size_t& next) {
  switch (key_count) {
    case 1: return FindCandidatesWithKeys<1>(text, from, limit, keys, map, out, max_out, next);
    case 2: return FindCandidatesWithKeys<2>(text, from, limit, keys, map, out, max_out, next);
    case 3: return FindCandidatesWithKeys<3>(text, from, limit, keys, map, out, max_out, next);
    default: return FindCandidatesWithKeys<4>(text, from, limit, keys, map, out, max_out, next);
  }
}

// Three loads a vector apart by one byte, compared and anded: a place is a
// hit only where the whole run stands, so no place needs checking again.
// Two vectors are tested together, since markup is full of single '<' and
// most pairs of vectors hold no run at all.
std::size_t FindTriplesImpl(const std::uint8_t* HWY_RESTRICT text, std::size_t from,
                            std::size_t limit, std::uint8_t byte,
                            std::size_t* HWY_RESTRICT out, std::size_t max_out,
                            std::size_t& next) {
  const hn::CappedTag<std::uint8_t, 64> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto c = hn::Set(d, byte);
  auto run = [&](std::size_t at) {
    return hn::And(hn::Eq(hn::LoadU(d, text + at), c),
                   hn::And(hn::Eq(hn::LoadU(d, text + at + 1), c), hn::Eq(hn::LoadU(d, text + at + 2), c)));
  };
  std::size_t count = 0;
  auto put = [&](std::size_t at, decltype(run(0)) hit) {
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(d, hit, bytes);
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    while (bits != 0) {
      out[count++] = at + static_cast<std::size_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  };
  std::size_t p = from;
  for (; p + 2 * lanes <= limit && count + 2 * kCandidateSlack <= max_out; p += 2 * lanes) {
    const auto a = run(p);
    const auto b = run(p + lanes);
    if (hn::AllFalse(d, hn::Or(a, b))) continue;
    put(p, a);
    put(p + lanes, b);
  }
  for (; p + lanes <= limit && count + kCandidateSlack <= max_out; p += lanes) {
    const auto a = run(p);
    if (hn::AllFalse(d, a)) continue;
    put(p, a);
  }
  for (; p < limit && count + kCandidateSlack <= max_out; ++p) {
    if (text[p] == byte && text[p + 1] == byte && text[p + 2] == byte) out[count++] = p;
  }
  next = p;
  return count;
}

// Each byte gets the difference to its target added (the from bytes are
// all different, so at most one difference applies): compares, ands and adds
// spread over more execution ports than blends do. kCount is the number of
// bytes when it is small enough for the vectors to stay in registers, 0 for
// any number up to kMaxMappedBytes.
template <std::size_t kCount>
void MapBytesWith(std::uint8_t* HWY_RESTRICT data, std::size_t size, const std::uint8_t* from,
                  const std::uint8_t* to, std::size_t count) {
  const hn::ScalableTag<std::uint8_t> d;
  using V = hn::Vec<decltype(d)>;
  const std::size_t lanes = hn::Lanes(d);
  const std::size_t n = kCount != 0 ? kCount : count;
  V source[kCount != 0 ? kCount : kMaxMappedBytes];
  V delta[kCount != 0 ? kCount : kMaxMappedBytes];
  for (std::size_t i = 0; i < n; ++i) {
    source[i] = hn::Set(d, from[i]);
    delta[i] = hn::Sub(hn::Set(d, to[i]), source[i]);
  }
  std::size_t p = 0;
  for (; p + 2 * lanes <= size; p += 2 * lanes) {
    const V v0 = hn::LoadU(d, data + p);
    const V v1 = hn::LoadU(d, data + p + lanes);
    V a0 = hn::Zero(d), a1 = hn::Zero(d);
    for (std::size_t i = 0; i < n; ++i) {
      a0 = hn::Add(a0, hn::And(hn::VecFromMask(d, hn::Eq(v0, source[i])), delta[i]));
      a1 = hn::Add(a1, hn::And(hn::VecFromMask(d, hn::Eq(v1, source[i])), delta[i]));
    }
    hn::StoreU(hn::Add(v0, a0), d, data + p);
    hn::StoreU(hn::Add(v1, a1), d, data + p + lanes);
  }
  for (; p + lanes <= size; p += lanes) {
    const V v = hn::LoadU(d, data + p);
    V a = hn::Zero(d);
    for (std::size_t i = 0; i < n; ++i) a = hn::Add(a, hn::And(hn::VecFromMask(d, hn::Eq(v, source[i])), delta[i]));
    hn::StoreU(hn::Add(v, a), d, data + p);
  }
  for (; p < size; ++p) {
    for (std::size_t i = 0; i < n; ++i) {
      if (data[p] == from[i]) {
        data[p] = to[i];
        break;
      }
    }
  }
}

void MapBytesImpl(std::uint8_t* data, std::size_t size, const std::uint8_t* from,
                  const std::uint8_t* to, std::size_t count) {
  switch (count) {
    case 1: return MapBytesWith<1>(data, size, from, to, count);
    case 2: return MapBytesWith<2>(data, size, from, to, count);
    case 3: return MapBytesWith<3>(data, size, from, to, count);
    case 4: return MapBytesWith<4>(data, size, from, to, count);
    case 5: return MapBytesWith<5>(data, size, from, to, count);
    case 6: return MapBytesWith<6>(data, size, from, to, count);
    case 7: return MapBytesWith<7>(data, size, from, to, count);
    case 8: return MapBytesWith<8>(data, size, from, to, count);
    default: return MapBytesWith<0>(data, size, from, to, count);
  }
}

const char* TargetNameImpl() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace kartownik::kernels
HWY_AFTER_NAMESPACE();
#endif  // KARTOWNIK_HAVE_HWY

#if !defined(KARTOWNIK_HAVE_HWY) || HWY_ONCE
namespace kartownik::kernels {

std::size_t PortableFindCandidates(std::uint8_t* text, std::size_t from, std::size_t limit,
                                   const FilterKey* keys, std::size_t key_count,
                                   const ByteMap& map, std::size_t* out, std::size_t max_out,
                                   std::size_t& next) {
  std::size_t count = 0;
  std::size_t p = from;
  for (; p < limit && count + kCandidateSlack <= max_out; ++p) {
    for (std::size_t k = 0; k < key_count; ++k) {
      if (text[p] == keys[k].first && text[p + keys[k].last_offset] == keys[k].last) {
        out[count++] = p;
        break;
      }
    }
    for (std::size_t i = 0; i < map.count; ++i) {
      if (text[p] == map.from[i]) {
        text[p] = map.to[i];
        break;
      }
    }
  }
  next = p;
  return count;
}

// Looks at the third byte of each place first: where it is not the byte, no
// run starts at that place or the two before it, so three places are passed
// over at once, and markup's lone '<' are mostly stepped past.
std::size_t PortableFindTriples(const std::uint8_t* text, std::size_t from, std::size_t limit,
                                std::uint8_t byte, std::size_t* out, std::size_t max_out,
                                std::size_t& next) {
  std::size_t count = 0;
  std::size_t p = from;
  while (p < limit && count + kCandidateSlack <= max_out) {
    if (text[p + 2] != byte) {
      p += 3;
    } else if (text[p + 1] != byte) {
      p += 2;
    } else if (text[p] != byte) {
      p += 1;
    } else {
      out[count++] = p++;
    }
  }
  next = p < limit ? p : limit;
  return count;
}

void PortableMapBytes(std::uint8_t* data, std::size_t size, const std::uint8_t* from,
                      const std::uint8_t* to, std::size_t count) {
  std::uint8_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b);
  for (std::size_t i = 0; i < count; ++i) table[from[i]] = to[i];
  for (std::size_t p = 0; p < size; ++p) data[p] = table[data[p]];
}

#if defined(KARTOWNIK_HAVE_HWY)

std::size_t FindCandidates(std::uint8_t* text, std::size_t from, std::size_t limit,
                           const FilterKey* keys, std::size_t key_count, const ByteMap& map,
                           std::size_t* out, std::size_t max_out, std::size_t& next) {
  return KARTOWNIK_VECTOR_DISPATCH(FindCandidatesImpl)(text, from, limit, keys, key_count, map, out,
                                                  max_out, next);
}

void MapBytes(std::uint8_t* data, std::size_t size, const std::uint8_t* from,
              const std::uint8_t* to, std::size_t count) {
  KARTOWNIK_VECTOR_DISPATCH(MapBytesImpl)(data, size, from, to, count);
}

std::size_t FindTriples(const std::uint8_t* text, std::size_t from, std::size_t limit,
                        std::uint8_t byte, std::size_t* out, std::size_t max_out,
                        std::size_t& next) {
  return KARTOWNIK_VECTOR_DISPATCH(FindTriplesImpl)(text, from, limit, byte, out, max_out, next);
}

const char* KernelTargetName() { return KARTOWNIK_VECTOR_DISPATCH(TargetNameImpl)(); }
#else
std::size_t FindCandidates(std::uint8_t* text, std::size_t from, std::size_t limit,
                           const FilterKey* keys, std::size_t key_count, const ByteMap& map,
                           std::size_t* out, std::size_t max_out, std::size_t& next) {
  return PortableFindCandidates(text, from, limit, keys, key_count, map, out, max_out, next);
}

void MapBytes(std::uint8_t* data, std::size_t size, const std::uint8_t* from,
              const std::uint8_t* to, std::size_t count) {
  PortableMapBytes(data, size, from, to, count);
}

std::size_t FindTriples(const std::uint8_t* text, std::size_t from, std::size_t limit,
                        std::uint8_t byte, std::size_t* out, std::size_t max_out,
                        std::size_t& next) {
  return PortableFindTriples(text, from, limit, byte, out, max_out, next);
}

const char* KernelTargetName() { return "portable"; }
#endif

}  // namespace kartownik::kernels
#endif

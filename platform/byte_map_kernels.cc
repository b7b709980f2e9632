#include "platform/byte_map_kernels.h"

#if defined(KARTOWNIK_HAVE_HWY)
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/byte_map_kernels.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/vector_targets.h"

HWY_BEFORE_NAMESPACE();
namespace kartownik::byte_map {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Per vector: each byte XORed with the change of its row (high nibble 8..B),
// looked up by the low nibble, is stored; a byte is wide when its low
// nibble's bits and its high nibble's bit meet, and the loop stops there.
std::size_t MapImpl(const std::uint8_t* HWY_RESTRICT src, std::size_t size, std::uint8_t* HWY_RESTRICT dst,
                    const NibbleTables& t) {
#if HWY_TARGET == HWY_SCALAR
  // One lane holds no 16-entry table.
  (void)src, (void)size, (void)dst, (void)t;
  return 0;
#else
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto wide_by_low = hn::LoadDup128(d, t.wide_by_low);
  const auto wide_by_high = hn::LoadDup128(d, t.wide_by_high);
  const auto change8 = hn::LoadDup128(d, t.change[0]);
  const auto change9 = hn::LoadDup128(d, t.change[1]);
  const auto changeA = hn::LoadDup128(d, t.change[2]);
  const auto changeB = hn::LoadDup128(d, t.change[3]);
  const auto low_bits = hn::Set(d, 0x0F);
  const auto zero = hn::Zero(d);
  std::size_t p = 0;
  for (; p + lanes <= size; p += lanes) {
    const auto v = hn::LoadU(d, src + p);
    const auto high = hn::ShiftRight<4>(v);
    const auto low = hn::And(v, low_bits);
    const auto wide = hn::And(hn::TableLookupBytes(wide_by_low, low), hn::TableLookupBytes(wide_by_high, high));
    auto change = hn::IfThenElseZero(hn::Eq(high, hn::Set(d, 0x8)), hn::TableLookupBytes(change8, low));
    change = hn::Or(change, hn::IfThenElseZero(hn::Eq(high, hn::Set(d, 0x9)), hn::TableLookupBytes(change9, low)));
    change = hn::Or(change, hn::IfThenElseZero(hn::Eq(high, hn::Set(d, 0xA)), hn::TableLookupBytes(changeA, low)));
    change = hn::Or(change, hn::IfThenElseZero(hn::Eq(high, hn::Set(d, 0xB)), hn::TableLookupBytes(changeB, low)));
    hn::StoreU(hn::Xor(v, change), d, dst + p);
    // The bytes before a wide one are stored as they should be; those from
    // it on are written again by the caller.
    const auto is_wide = hn::Ne(wide, zero);
    if (!hn::AllFalse(d, is_wide)) return p + hn::FindKnownFirstTrue(d, is_wide);
  }
  return p;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace kartownik::byte_map
HWY_AFTER_NAMESPACE();
#endif  // KARTOWNIK_HAVE_HWY

#if !defined(KARTOWNIK_HAVE_HWY) || HWY_ONCE
namespace kartownik::byte_map {

std::optional<NibbleTables> MakeNibbleTables(const std::array<std::uint8_t, 256>& one_byte,
                                             const std::array<bool, 256>& wide) {
  NibbleTables t{};
  for (unsigned b = 0; b < 256; ++b) {
    const unsigned high = b >> 4;
    const unsigned low = b & 0x0F;
    if (b < 0x80) {
      if (wide[b] || one_byte[b] != b) return std::nullopt;
      continue;
    }
    t.wide_by_high[high] = static_cast<std::uint8_t>(1u << (high - 8));
    if (wide[b]) {
      t.wide_by_low[low] = static_cast<std::uint8_t>(t.wide_by_low[low] | (1u << (high - 8)));
      continue;
    }
    const auto change = static_cast<std::uint8_t>(b ^ one_byte[b]);
    if (change == 0) continue;
    if (high > 0xB) return std::nullopt;
    t.change[high - 8][low] = change;
  }
  return t;
}

#if defined(KARTOWNIK_HAVE_HWY)

std::size_t MapNarrowBlocks(const std::uint8_t* src, std::size_t size, std::uint8_t* dst,
                            const NibbleTables& tables) {
  return KARTOWNIK_VECTOR_DISPATCH(MapImpl)(src, size, dst, tables);
}
#else
std::size_t MapNarrowBlocks(const std::uint8_t*, std::size_t, std::uint8_t*, const NibbleTables&) { return 0; }
#endif

}  // namespace kartownik::byte_map
#endif

/*
 * Converts text between LF and CR LF line ends, and counts line feeds so that a caller can size
 * the buffer for expanding. With Highway, the code in HWY_NAMESPACE is compiled once per target
 * and the public functions dispatch to it; without it they run the portable byte loops. The block
 * loops keep a read position p and a write position w, may leave stray bytes past w that later
 * stores overwrite, and hand the end of the text to a byte loop.
 */
#include "platform/line_end_kernels.h"

#include <bit>
#include <cstring>

#if defined(KARTOWNIK_HAVE_HWY)
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each further target, so it must follow the file if
// that is moved or renamed.
#define HWY_TARGET_INCLUDE "platform/line_end_kernels.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/vector_targets.h"

HWY_BEFORE_NAMESPACE();
namespace kartownik::line_ends {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

std::size_t CountImpl(const std::uint8_t* HWY_RESTRICT text, std::size_t size) {
  const hn::ScalableTag<std::uint8_t> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto lf = hn::Set(d, '\n');
  std::size_t count = 0;
  std::size_t p = 0;
  for (; p + lanes <= size; p += lanes) count += hn::CountTrue(d, hn::Eq(hn::LoadU(d, text + p), lf));
  for (; p < size; ++p) count += text[p] == '\n';
  return count;
}

// Each block is stored whole; at each line feed a CR is put in its place and
// the rest of the block, from the line feed, is stored again one byte on.
std::size_t ExpandImpl(const std::uint8_t* HWY_RESTRICT src, std::size_t size,
                       std::uint8_t* HWY_RESTRICT dst) {
  // Capped at 64 lanes so that a block's mask fits the one 64-bit word below.
  const hn::CappedTag<std::uint8_t, 64> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto lf = hn::Set(d, '\n');
  std::size_t w = 0;
  std::size_t p = 0;
  if (lanes >= 8) {
    // Two blocks must remain, not one: the reload at a line feed in the last lane reads almost a
    // whole block beyond this one.
    for (; p + 2 * lanes <= size; p += lanes) {
      const auto v = hn::LoadU(d, src + p);
      hn::StoreU(v, d, dst + w);
      const auto hit = hn::Eq(v, lf);
      if (hn::AllFalse(d, hit)) {
        w += lanes;
        continue;
      }
      // Zeroed because a narrower vector fills only part of it: 16 lanes give 2 bytes of mask.
      std::uint8_t bytes[8] = {};
      hn::StoreMaskBits(d, hit, bytes);
      std::uint64_t bits;
      std::memcpy(&bits, bytes, sizeof bits);
      std::size_t shift = 0;
      // Lowest lane first, since each store rewrites the whole tail and a later line feed then
      // corrects its own part. With line feeds at lanes 1 and 4, the CRs go to w + 1 and w + 5.
      while (bits != 0) {
        const auto k = static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        dst[w + k + shift] = '\r';
        ++shift;
        hn::StoreU(hn::LoadU(d, src + p + k), d, dst + w + k + shift);
      }
      // The last store may have reached up to lanes - 1 bytes past this point, which is what
      // kSlack leaves room for.
      w += lanes + shift;
    }
  }
  for (; p < size; ++p) {
    if (src[p] == '\n') dst[w++] = '\r';
    dst[w++] = src[p];
  }
  return w;
}

// Each block is stored whole; at each CR that a LF follows the rest of the
// block, from the byte after the CR, is stored again one byte back.
std::size_t FoldImpl(const std::uint8_t* HWY_RESTRICT src, std::size_t size,
                     std::uint8_t* HWY_RESTRICT dst) {
  const hn::CappedTag<std::uint8_t, 64> d;
  const std::size_t lanes = hn::Lanes(d);
  const auto cr = hn::Set(d, '\r');
  const auto lf = hn::Set(d, '\n');
  std::size_t w = 0;
  std::size_t p = 0;
  if (lanes >= 8) {
    for (; p + 2 * lanes <= size; p += lanes) {
      const auto v = hn::LoadU(d, src + p);
      hn::StoreU(v, d, dst + w);
      // The second load is one byte on, so a CR in the last lane is matched with a LF that opens
      // the next block.
      const auto hit = hn::And(hn::Eq(v, cr), hn::Eq(hn::LoadU(d, src + p + 1), lf));
      if (hn::AllFalse(d, hit)) {
        w += lanes;
        continue;
      }
      std::uint8_t bytes[8] = {};
      hn::StoreMaskBits(d, hit, bytes);
      std::uint64_t bits;
      std::memcpy(&bits, bytes, sizeof bits);
      std::size_t dropped = 0;
      while (bits != 0) {
        const auto k = static_cast<std::size_t>(std::countr_zero(bits));
        bits &= bits - 1;
        // The LF lands on its CR's place. For a CR in the last lane this load ends exactly at p +
        // 2 * lanes, the bound of the loop.
        hn::StoreU(hn::LoadU(d, src + p + k + 1), d, dst + w + k - dropped);
        ++dropped;
      }
      w += lanes - dropped;
    }
  }
  for (; p < size; ++p) {
    // A CR that ends the text is kept, and of CR CR LF only the second CR is dropped.
    if (src[p] == '\r' && p + 1 < size && src[p + 1] == '\n') continue;
    dst[w++] = src[p];
  }
  return w;
}

}  // namespace HWY_NAMESPACE
}  // namespace kartownik::line_ends
HWY_AFTER_NAMESPACE();
#endif  // KARTOWNIK_HAVE_HWY

#if !defined(KARTOWNIK_HAVE_HWY) || HWY_ONCE
namespace kartownik::line_ends {

// Stores just the bytes it returns, so it needs no slack.
std::size_t PortableExpand(const std::uint8_t* src, std::size_t size, std::uint8_t* dst) {
  std::size_t w = 0;
  for (std::size_t p = 0; p < size; ++p) {
    if (src[p] == '\n') dst[w++] = '\r';
    dst[w++] = src[p];
  }
  return w;
}

std::size_t PortableFold(const std::uint8_t* src, std::size_t size, std::uint8_t* dst) {
  std::size_t w = 0;
  for (std::size_t p = 0; p < size; ++p) {
    if (src[p] == '\r' && p + 1 < size && src[p + 1] == '\n') continue;
    dst[w++] = src[p];
  }
  return w;
}

#if defined(KARTOWNIK_HAVE_HWY)

std::size_t CountLineFeeds(const std::uint8_t* text, std::size_t size) {
  return KARTOWNIK_VECTOR_DISPATCH(CountImpl)(text, size);
}
std::size_t Expand(const std::uint8_t* src, std::size_t size, std::uint8_t* dst) {
  return KARTOWNIK_VECTOR_DISPATCH(ExpandImpl)(src, size, dst);
}
std::size_t Fold(const std::uint8_t* src, std::size_t size, std::uint8_t* dst) {
  return KARTOWNIK_VECTOR_DISPATCH(FoldImpl)(src, size, dst);
}
#else
std::size_t CountLineFeeds(const std::uint8_t* text, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t p = 0; p < size; ++p) count += text[p] == '\n';
  return count;
}
std::size_t Expand(const std::uint8_t* src, std::size_t size, std::uint8_t* dst) {
  return PortableExpand(src, size, dst);
}
std::size_t Fold(const std::uint8_t* src, std::size_t size, std::uint8_t* dst) {
  return PortableFold(src, size, dst);
}
#endif

}  // namespace kartownik::line_ends
#endif

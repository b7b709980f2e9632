// The vector loop of the Windows-1250 to ISO-8859-2 page conversion
// (cp1250.h): runs of bytes that each keep one byte are remapped a vector
// at a time. With Highway (KARTOWNIK_HAVE_HWY) it runs on the best vector
// unit the processor has; without it no block is taken and the byte table
// does the whole text.
#ifndef KARTOWNIK_PLATFORM_BYTE_MAP_KERNELS_H_
#define KARTOWNIK_PLATFORM_BYTE_MAP_KERNELS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kartownik::byte_map {

/// A map of the 256 byte values in which ASCII stays, the bytes 0xC0..0xFF
/// stay, the bytes 0x80..0xBF may become another single byte, and any high
/// byte may be "wide" (written as more than one byte, which the vector loop
/// leaves to the caller). Kept as 16-entry nibble tables for byte shuffles.
struct NibbleTables {
  /// Bit (h - 8) set when the byte h:l (high, low nibble) is wide.
  alignas(16) std::uint8_t wide_by_low[16];
  /// 1 << (h - 8) for h >= 8, else 0.
  alignas(16) std::uint8_t wide_by_high[16];
  /// For h = 8..B: the byte h:l XOR its one-byte form.
  alignas(16) std::uint8_t change[4][16];
};

/// The tables of a map given as each byte's one-byte form and whether it is
/// wide; nothing when the map changes a byte the tables cannot express.
std::optional<NibbleTables> MakeNibbleTables(const std::array<std::uint8_t, 256>& one_byte,
                                             const std::array<bool, 256>& wide);

/// Maps src to dst one byte for one byte, a whole vector at a time, up to the
/// first wide byte or until less than a vector is left; returns the bytes
/// mapped (0 without a vector unit). dst has room for size bytes; bytes of
/// dst past the ones mapped may be written too.
std::size_t MapNarrowBlocks(const std::uint8_t* src, std::size_t size, std::uint8_t* dst,
                            const NibbleTables& tables);

}  // namespace kartownik::byte_map

#endif  // KARTOWNIK_PLATFORM_BYTE_MAP_KERNELS_H_

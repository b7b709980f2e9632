// The vector loops of line-end folding and expanding (text_stream.h). With
// Highway (KARTOWNIK_HAVE_HWY) they run on the best vector unit the
// processor has; without it, and for tests, the portable loops serve.
#ifndef KARTOWNIK_PLATFORM_LINE_END_KERNELS_H_
#define KARTOWNIK_PLATFORM_LINE_END_KERNELS_H_

#include <cstddef>
#include <cstdint>

namespace kartownik::line_ends {

/// Room past the end of the output that the loops may write to (and that
/// the caller then cuts off).
constexpr std::size_t kSlack = 128;

/// The number of line feeds in text.
std::size_t CountLineFeeds(const std::uint8_t* text, std::size_t size);

/// Writes src to dst with every LF written as CR LF; dst has room for size
/// plus the line feeds plus kSlack bytes. Returns the bytes written.
std::size_t Expand(const std::uint8_t* src, std::size_t size, std::uint8_t* dst);

/// Writes src to dst with every CR that a LF follows left out; dst (not src)
/// has room for size plus kSlack bytes. Returns the bytes written.
std::size_t Fold(const std::uint8_t* src, std::size_t size, std::uint8_t* dst);

/// The same, one byte at a time.
std::size_t PortableExpand(const std::uint8_t* src, std::size_t size, std::uint8_t* dst);
std::size_t PortableFold(const std::uint8_t* src, std::size_t size, std::uint8_t* dst);

}  // namespace kartownik::line_ends

#endif  // KARTOWNIK_PLATFORM_LINE_END_KERNELS_H_

/*
 * Reads one signed decimal number in a single forward pass, gathering the magnitude in 64 bits and
 * applying sign and 32-bit limits after the last digit.
 */
#include "core/number_rule.h"

#include <limits>

namespace kartownik {

bool ReadRuleNumber(std::string_view text, std::size_t& pos, std::int32_t& value) {
  const std::size_t size = text.size();
  while (pos < size && IsRuleSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < size && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // value keeps its old content on this path.
  if (pos >= size || text[pos] < '0' || text[pos] > '9') return false;
  // Magnitude, stopped growing once it is past the 32-bit range.
  constexpr std::uint64_t kCap = std::uint64_t{1} << 32;
  std::uint64_t magnitude = 0;
  while (pos < size && text[pos] >= '0' && text[pos] <= '9') {
    // Digits past the cap are consumed but not added, so magnitude stays below 10 * 2^32 however
    // long the number is.
    if (magnitude < kCap) magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    ++pos;
  }
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (negative) {
    // 2147483648 after a minus equals kMax + 1 and still converts exactly, to INT32_MIN.
    value = magnitude > kMax + 1 ? std::numeric_limits<std::int32_t>::min()
                                 : static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  } else {
    value = magnitude > kMax ? std::numeric_limits<std::int32_t>::max()
                             : static_cast<std::int32_t>(magnitude);
  }
  return true;
}

}  // namespace kartownik

// The number rule of tags and data markers: white space (blank, tab, LF, CR,
// VT, FF) is skipped, then an optional "+" or "-", then one or more decimal
// digits. The first character that is not a digit ends the number and is read
// again by whatever reads next. Without a digit no number is read, but the
// white space and the sign are used up.
//
// Numbers beyond the signed 32-bit range saturate: they read as INT32_MAX or
// INT32_MIN (as strtol clamps), in tags and markers alike, so a huge number
// only ever names the same block as another huge number of the same sign.
#ifndef KARTOWNIK_CORE_NUMBER_RULE_H_
#define KARTOWNIK_CORE_NUMBER_RULE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kartownik {

/// True when c is one of the six white-space characters of the number rule.
inline bool IsRuleSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// Reads a number from text at pos by the number rule. On return pos is at
/// the character that stopped the scan. False when no digit was found.
bool ReadRuleNumber(std::string_view text, std::size_t& pos, std::int32_t& value);

}  // namespace kartownik

#endif  // KARTOWNIK_CORE_NUMBER_RULE_H_

// The calendar date that date tags show.
#ifndef KARTOWNIK_PLATFORM_DATE_H_
#define KARTOWNIK_PLATFORM_DATE_H_

#include <string>

namespace kartownik {

struct CalendarDate {
  int day;    ///< 1..31
  int month;  ///< 1..12
  int year;   ///< e.g. 2002
};

/// Today's local date; when SOURCE_DATE_EPOCH holds a number of seconds, the
/// date of that moment in UTC instead, so that pages are reproducible. A
/// value CheckSourceDateEpoch refuses counts as unset.
CalendarDate Today();

/// The latest SOURCE_DATE_EPOCH a date can show: the end of the year 9999.
inline constexpr long long kLatestSourceDateEpoch = 253402300799LL;

/// True when SOURCE_DATE_EPOCH is unset or empty, or holds a whole number of
/// seconds from 0 to kLatestSourceDateEpoch; otherwise false with a Polish
/// message saying so.
bool CheckSourceDateEpoch(std::string& message);

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_DATE_H_

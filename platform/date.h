// The calendar date that date tags show.
#ifndef KARTOWNIK_PLATFORM_DATE_H_
#define KARTOWNIK_PLATFORM_DATE_H_

namespace kartownik {

struct CalendarDate {
  int day;    ///< 1..31
  int month;  ///< 1..12
  int year;   ///< e.g. 2002
};

/// Today's local date; when SOURCE_DATE_EPOCH holds a number of seconds, the
/// date of that moment in UTC instead, so that pages are reproducible.
CalendarDate Today();

}  // namespace kartownik

#endif  // KARTOWNIK_PLATFORM_DATE_H_

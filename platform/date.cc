/*
 * Turns the clock or SOURCE_DATE_EPOCH into a calendar date. One parser sorts the variable into
 * unset, valid or refused, and both public functions go through it. The check reports a refusal,
 * while the date silently falls back to the local clock, so a caller wanting bad values reported
 * must run the check as well.
 */
#include "platform/date.h"

#include <cstdlib>
#include <ctime>

namespace kartownik {
namespace {

enum class Epoch { kUnset, kValid, kRefused };

Epoch SourceDateEpoch(long long& seconds) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return Epoch::kUnset;
  // Digits only: no sign, no spaces, no fraction.
  seconds = 0;
  for (const char* p = epoch; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return Epoch::kRefused;
    // Tested before multiplying, so seconds can't overflow: 25340230079 followed by 9 just fits,
    // 25340230080 followed by 0 is refused.
    if (seconds > (kLatestSourceDateEpoch - (*p - '0')) / 10) return Epoch::kRefused;
    seconds = seconds * 10 + (*p - '0');
  }
  return Epoch::kValid;
}

}  // namespace

bool CheckSourceDateEpoch(std::string& message) {
  long long seconds = 0;
  if (SourceDateEpoch(seconds) != Epoch::kRefused) return true;
  message = std::string("SOURCE_DATE_EPOCH=") + std::getenv("SOURCE_DATE_EPOCH") +
            " nie jest liczbą sekund od 0 do " + std::to_string(kLatestSourceDateEpoch) +
            " (koniec roku 9999)";
  return false;
}

CalendarDate Today() {
  std::time_t now = std::time(nullptr);
  bool utc = false;
  long long seconds = 0;
  if (SourceDateEpoch(seconds) == Epoch::kValid) {
    now = static_cast<std::time_t>(seconds);
    utc = true;
  }
  std::tm tm{};
#ifdef _WIN32
  if (utc) gmtime_s(&tm, &now); else localtime_s(&tm, &now);
#else
  if (utc) gmtime_r(&now, &tm); else localtime_r(&now, &tm);
#endif
  return CalendarDate{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900};
}

}  // namespace kartownik

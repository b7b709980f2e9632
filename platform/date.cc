#include "platform/date.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace kartownik {

CalendarDate Today() {
  std::time_t now = std::time(nullptr);
  bool utc = false;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(epoch, &end, 10);
    if (errno == 0 && end && *end == '\0') {
      now = static_cast<std::time_t>(value);
      utc = true;
    }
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

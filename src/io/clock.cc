#include "io/clock.h"

#include <cstdio>

#include "io/number.h"
#include "io/text.h"

namespace echoreap {

namespace {
std::string TwoDigits(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}
}  // namespace

std::string DateTextOf(const host::ClockReading& r) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", r.month, r.day, r.year);
  return buffer;
}

std::string TimeTextOf(const host::ClockReading& r) {
  int hour = r.hour, minute = r.minute, second = r.second;
  if (r.hundredths >= 50) {
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;
      }
    }
  }
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string CurrentDateText() { return DateTextOf(host::ReadClock()); }

std::string CurrentTimeText() { return TimeTextOf(host::ReadClock()); }

std::string EnvironmentValue(const std::string& name) { return host::Environment(name); }

std::string MonthAbbrev(std::string_view date_text) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  double month = TextToNumber(date_text);
  return Substring(kMonths, ToInteger16(month * 3 - 2), 3);
}

}  // namespace echoreap

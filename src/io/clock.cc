/*
 * Turns a clock reading into fixed-width text: a date, a rounded time, or the stamp of a log line.
 * Numbers pass through AppendPadded, and the time text and the log stamp share AppendTimeText, so
 * both round alike. CurrentDateText and CurrentTimeText each read the clock anew, so a pair taken
 * from them can straddle midnight; one reading given to DateTextOf and TimeTextOf cannot.
 */
#include "io/clock.h"

#include <cstddef>

#include "io/number.h"
#include "io/text.h"

namespace echoreap {

namespace {

// Appends `value` in decimal with leading zeros to `width` characters, as
// printf's "%0*d" writes it (a minus sign counts in the width).
void AppendPadded(std::string* out, int value, int width) {
  char digits[12];
  int count = 0;
  // Negated as unsigned, because -value would overflow for the smallest int.
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    out->push_back('-');
    --width;
  }
  // With -5 and width 4 the sign leaves width 3, so two zeros follow it: "-005". A value longer
  // than the width is written whole.
  for (int k = count; k < width; ++k) out->push_back('0');
  while (count > 0) out->push_back(digits[--count]);
}

void AppendTimeText(const host::ClockReading& r, std::string* out) {
  int hour = r.hour, minute = r.minute, second = r.second;
  // The carry stops at the hour and leaves the date alone: 10:59:59 with 50 hundredths gives
  // 11:00:00.
  if (r.hundredths >= 50) {
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;
      }
    }
  }
  AppendPadded(out, hour, 2);
  out->push_back(':');
  AppendPadded(out, minute, 2);
  out->push_back(':');
  AppendPadded(out, second, 2);
}

}  // namespace

std::string DateTextOf(const host::ClockReading& r) {
  std::string text;
  text.reserve(10);
  AppendPadded(&text, r.month, 2);
  text.push_back('-');
  AppendPadded(&text, r.day, 2);
  text.push_back('-');
  AppendPadded(&text, r.year, 4);
  return text;
}

std::string TimeTextOf(const host::ClockReading& r) {
  std::string text;
  text.reserve(8);
  AppendTimeText(r, &text);
  return text;
}

void AppendLogStamp(const host::ClockReading& r, std::string* out) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // The month indexes the table below, so it must be in range first: month 3 starts at offset 6,
  // "Mar".
  if (r.month >= 1 && r.month <= 12 && r.day >= 0 && r.day <= 99) {
    // The date text is "MM-DD-YYYY": its day is the reading's, in two digits.
    AppendPadded(out, r.day, 2);
    out->push_back(' ');
    out->append(kMonths + static_cast<std::ptrdiff_t>(3 * (r.month - 1)), 3);
  } else {
    std::string date = DateTextOf(r);
    *out += Substring(date, 4, 2) + " " + MonthAbbrev(date);
  }
  out->push_back(' ');
  AppendTimeText(r, out);
}

bool SameLogStamp(const host::ClockReading& a, const host::ClockReading& b) {
  return a.second == b.second && (a.hundredths >= 50) == (b.hundredths >= 50) &&
         a.minute == b.minute && a.hour == b.hour && a.day == b.day && a.month == b.month &&
         a.year == b.year;
}

std::string CurrentDateText() { return DateTextOf(host::ReadClock()); }

std::string CurrentTimeText() { return TimeTextOf(host::ReadClock()); }

std::string MonthAbbrev(std::string_view date_text) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  double month = TextToNumber(date_text);
  // The start counts from 1 here: month 12 gives 34, the "D" of "Dec".
  return Substring(kMonths, ToInteger16(month * 3 - 2), 3);
}

}  // namespace echoreap

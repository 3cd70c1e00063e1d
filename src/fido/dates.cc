#include "fido/dates.h"

#include <chrono>
#include <cmath>

#include "io/clock.h"
#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"

namespace echoreap {

namespace {
// The month factor as a single-precision constant holds it.
constexpr double kMonthFactor = 30.600099563598633;
constexpr std::int32_t kDayOf1970 = 719606;

// The hours that follow the zone name of a TZ value, in seconds. A value
// that cannot be read as a number, or whose hours are too many to give a
// finite count of seconds, adds nothing: the serial never fails.
double ZoneOffsetSeconds(std::string_view tz) {
  double hours = 0;
  if (TryTextToNumber(Substring(tz, 4, 32767), &hours) != 0) return 0;
  double seconds = hours * 3600;
  return std::isfinite(seconds) ? seconds : 0;
}
}  // namespace

namespace {
// The piece of a date text at a position counted from 1, as Substring
// takes it, without copying it.
std::string_view Piece(std::string_view text, size_t start, size_t count) {
  if (start > text.size()) return std::string_view();
  return text.substr(start - 1, count);
}

// The number a piece of a date text reads as. A piece of digits alone, as
// dates mostly are, is read here; any other goes the general way.
double PieceNumber(std::string_view piece) {
  if (piece.empty()) return TextToNumber(piece);
  int value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return TextToNumber(piece);
    value = value * 10 + (c - '0');
  }
  return value;
}
}  // namespace

std::int32_t DayNumber(std::string_view date_text) {
  double m = PieceNumber(Piece(date_text, 1, 2));
  double d = PieceNumber(Piece(date_text, 4, 2));
  double y;
  if (date_text.size() == 10) {
    y = PieceNumber(Piece(date_text, 7, 4));
  } else {
    y = PieceNumber(Piece(date_text, 7, 2)) + 1900;
  }
  if (m == 1 || m == 2) {
    y -= 1;
    m += 13;
  } else {
    m += 1;
  }
  return ToInteger32(Floor(y * 365.25) + Floor(m * kMonthFactor) + d);
}

bool IsCalendarDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  unsigned value[3] = {0, 0, 0};
  const size_t starts[3] = {0, 3, 6};
  const size_t lengths[3] = {2, 2, 4};
  for (size_t k = 0; k < 3; ++k) {
    for (size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      value[k] = value[k] * 10 + static_cast<unsigned>(text[i] - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(value[2])},
                                         std::chrono::month{value[0]}, std::chrono::day{value[1]}};
  return date.ok();
}

std::string MessageDateText(std::string_view date_text, std::string_view time_text) {
  return Substring(date_text, 4, 2) + " " + MonthAbbrev(date_text) + " " +
         Substring(date_text, 9, 2) + "  " + std::string(time_text);
}

std::string MessageSerial(std::string_view date_text, std::string_view time_text,
                          std::string_view tz) {
  return HexText(static_cast<std::int32_t>(MessageSerialValue(date_text, time_text, tz)));
}

std::uint32_t MessageSerialValue(std::string_view date_text, std::string_view time_text,
                                 std::string_view tz) {
  double days = static_cast<double>(DayNumber(date_text) - kDayOf1970);
  double seconds = days * 86400 + 3600 * TextToNumber(LeftPart(time_text, 2)) +
                   60 * TextToNumber(Substring(time_text, 4, 2)) +
                   TextToNumber(RightPart(time_text, 2));
  seconds += ZoneOffsetSeconds(tz);
  // Rounded as a 32-bit conversion rounds, then kept modulo 2^32: the serial
  // wraps around instead of failing.
  double rounded = std::nearbyint(seconds);
  double wrapped = std::fmod(rounded, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  return static_cast<std::uint32_t>(wrapped);
}

}  // namespace echoreap

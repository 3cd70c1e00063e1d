#include "fido/dates.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace echoreap {
namespace {

TEST(DayNumber, WorkedExamples) {
  const struct {
    std::string date;
    std::int32_t day;
  } cases[] = {
      {"01-01-1970", 719606},
      {"02-29-2000", 730622},
      {"03-01-2000", 730623},
      {"12-21-2026", 740414},
      {"12-31-2099", 767087},
      // The short form lies in the 1900s.
      {"01-05-91", 727280},
      {"01-05-1991", 727280},
      {"12-21-26", 703889},
      // Any length but ten is read by the eight-character rule.
      {"12-21-2026 ", 701698},
      // 1900 counts as a leap year: 29 February 1900 lies between these.
      {"02-28-1900", 694096},
      {"03-01-1900", 694098},
      // Month 0 becomes 1, the year 1900.
      {"", 694005},
      // Pieces that are no numbers count 0: month 0 (taken as 1 by the
      // formula, not as January), day 0, year 0.
      {"ab-cd-efgh", 30},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.date), c.day) << "[" << c.date << "]";
}

std::string DateText(std::chrono::year_month_day d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()), static_cast<int>(d.year()));
  return text;
}

// Every day from 1 March 1900 to 28 February 2100 is one more than the day
// before, and the count from 1 January 1970 is the calendar's.
TEST(DayNumber, CountsCalendarDaysAcrossTheWholeSpan) {
  using namespace std::chrono;
  const sys_days epoch = sys_days{year{1970} / January / 1};
  const sys_days last = sys_days{year{2100} / February / 28};
  for (sys_days day = sys_days{year{1900} / March / 1}; day <= last; day += days{1}) {
    std::string text = DateText(year_month_day{day});
    ASSERT_EQ(DayNumber(text) - 719606, (day - epoch).count()) << text;
  }
}

TEST(IsCalendarDate, OnlyADayOfTheCalendarWrittenMmDdYyyy) {
  for (const char* date :
       {"12-21-2026", "01-01-1970", "02-29-2024", "02-29-2000", "12-31-9999", "02-28-2100"}) {
    EXPECT_TRUE(IsCalendarDate(date)) << date;
  }
  for (const char* date : {"02-30-2026", "13-01-2026", "00-10-2026", "04-31-2026", "01-00-2026",
                           "02-29-2100", "02-29-2026", "12-30-2026x", "12-30-2026 BY HAND",
                           "12-30-26", "1-5-2026", "12/30/2026", "12-3O-2026", "+1-01-2026", ""}) {
    EXPECT_FALSE(IsCalendarDate(date)) << date;
  }
}

TEST(MessageDateText, DayMonthTwoDigitYearTwoBlanksTime) {
  EXPECT_EQ(MessageDateText("12-21-2026", "17:03:32"), "21 Dec 26  17:03:32");
  EXPECT_EQ(MessageDateText("01-05-1991", "00:00:10"), "05 Jan 91  00:00:10");
  EXPECT_EQ(MessageDateText("12-31-2026", "00:00:10"), "31 Dec 26  00:00:10");
  EXPECT_EQ(MessageDateText("12-21-2026", "17:03:32").size(), 19u);
}

TEST(MessageSerial, SecondsSince1970WithTheZoneOffset) {
  const struct {
    std::string date, time, tz, serial;
  } cases[] = {
      {"12-21-2026", "17:03:32", "", "6B295BE4"},
      {"12-21-2026", "17:03:32", "EST5EDT", "6B29A234"},
      {"12-21-2026", "17:03:32", "CET-1CEST", "6B294DD4"},
      // A fourth character that is a letter, or no fourth character at all,
      // adds nothing.
      {"12-21-2026", "17:03:32", "AKST9AKDT", "6B295BE4"},
      {"12-21-2026", "17:03:32", "EST", "6B295BE4"},
      {"12-21-2026", "17:03:32", "UTC0", "6B295BE4"},
      {"12-21-2026", "17:03:32", "XXX5.5", "6B29A93C"},
      {"01-01-1970", "00:00:00", "", "0"},
      {"01-01-1970", "00:00:01", "", "1"},
      {"01-19-2038", "03:14:07", "", "7FFFFFFF"},
      {"01-19-2038", "03:14:08", "", "80000000"},
      {"01-19-2038", "03:14:09", "", "80000001"},
      // 2^32 seconds: the count treats 2100 as a leap year, so the wrap
      // comes one calendar day early.
      {"02-06-2106", "06:28:16", "", "0"},
      {"02-06-2106", "06:28:17", "", "1"},
      // Offsets far beyond a day wrap both ways.
      {"12-21-2026", "17:03:32", "XXX700000", "15D81E4"},
      {"12-21-2026", "17:03:32", "XXX-500000", "FFDF89E4"},
      // Before 1970 the count is negative and shows in two's complement.
      {"12-31-1969", "23:59:59", "", "FFFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageSerial(c.date, c.time, c.tz), c.serial)
        << c.date << " " << c.time << " TZ=" << c.tz;
  }
}

TEST(MessageSerial, NeverFailsWhateverTheZoneHolds) {
  // Hours that cannot be read, or too many for any finite count of seconds,
  // add nothing.
  for (const char* tz : {"XXX1E305", "XXX-1E305", "XXX1E400", "XXX1.5%"}) {
    std::string serial;
    EXPECT_NO_THROW(serial = MessageSerial("12-21-2026", "17:03:32", tz)) << tz;
    EXPECT_EQ(serial, "6B295BE4") << tz;
  }
  // Hours beyond any clock but finite still wrap into 32 bits.
  std::string serial = MessageSerial("12-21-2026", "17:03:32", "XXX1E300");
  EXPECT_FALSE(serial.empty());
  EXPECT_LE(serial.size(), 8u);
  EXPECT_EQ(serial.find_first_not_of("0123456789ABCDEF"), std::string::npos) << serial;
}

}  // namespace
}  // namespace echoreap

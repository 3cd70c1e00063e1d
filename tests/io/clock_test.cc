/*
 * Checks how a clock reading becomes the time, date and log stamp texts, how a date text gives its
 * month abbreviation, and how environment variables are looked up. The cases pass hand-built
 * readings, so their expected texts do not depend on when the tests run. The live clock is read
 * only for the current date and time texts, where just the length is fixed. The time and stamp
 * cases share one rounding rule, so a change to it must show in both.
 */
#include "io/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "io/raised.h"
#include "platform/environment.h"

namespace echoreap {
namespace {

// The date stays at 21 December 2026, so cases built with this differ in the time of day alone.
host::ClockReading At(int hour, int minute, int second, int hundredths) {
  return host::ClockReading{2026, 12, 21, hour, minute, second, hundredths};
}

// Fifty hundredths round up and carry through minutes and hours: 09:59:59.50 gives 10:00:00. At
// the end of the day 23:59:59.50 gives 24:00:00, because 00:00:00 beside the reading's unchanged
// date would name a moment a day too early.
TEST(TimeText, RoundsToTheNearestSecondWithoutWrappingTheHour) {
  struct Case {
    host::ClockReading reading;
    std::string expected;
  } cases[] = {
      {At(9, 5, 7, 49), "09:05:07"},    {At(9, 5, 7, 50), "09:05:08"},
      {At(9, 5, 59, 50), "09:06:00"},   {At(9, 59, 59, 50), "10:00:00"},
      {At(23, 59, 59, 49), "23:59:59"}, {At(23, 59, 59, 50), "24:00:00"},
      {At(0, 0, 0, 0), "00:00:00"},     {At(17, 3, 32, 99), "17:03:33"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeTextOf(c.reading), c.expected) << c.expected;
}

TEST(DateText, MonthDayYearWithLeadingZeros) {
  EXPECT_EQ(DateTextOf(host::ClockReading{2026, 12, 21, 0, 0, 0, 0}), "12-21-2026");
  EXPECT_EQ(DateTextOf(host::ClockReading{2026, 3, 5, 0, 0, 0, 0}), "03-05-2026");
  // A year below 1000 is padded to four digits, which keeps the text ten characters long.
  EXPECT_EQ(DateTextOf(host::ClockReading{987, 1, 1, 0, 0, 0, 0}), "01-01-0987");
  std::string today = CurrentDateText();
  EXPECT_EQ(today.size(), 10u);
  EXPECT_EQ(CurrentTimeText().size(), 8u);
}

// The stamp of a log line is the day and month of the reading's date and
// its time rounded as the time text rounds it, the hour not wrapped.
TEST(LogStamp, DayMonthAndRoundedTimeOfOneReading) {
  struct Case {
    host::ClockReading reading;
    std::string expected;
  } cases[] = {
      {{2026, 12, 25, 8, 9, 30, 0}, "25 Dec 08:09:30"},
      {{2026, 1, 5, 9, 5, 7, 49}, "05 Jan 09:05:07"},
      {{2026, 1, 5, 9, 5, 7, 50}, "05 Jan 09:05:08"},
      {{2026, 6, 30, 23, 59, 59, 50}, "30 Jun 24:00:00"},
      {{2026, 7, 1, 0, 0, 0, 0}, "01 Jul 00:00:00"},
      {{2027, 2, 28, 13, 59, 59, 99}, "28 Feb 14:00:00"},
  };
  for (const Case& c : cases) {
    // The text held beforehand must survive, since the stamp is appended and does not replace it.
    std::string stamp = "x";
    AppendLogStamp(c.reading, &stamp);
    EXPECT_EQ(stamp, "x" + c.expected) << c.expected;
  }
}

// Readings give one stamp only with the same date and the same rounded
// time: half a second before midnight and midnight itself read alike as
// instants, yet their stamps differ in day and hour.
TEST(LogStamp, SameOnlyForTheSameDateAndRoundedTime) {
  // The pair that differs only in the year would print the same stamp, 25 Dec 08:09:30, yet must
  // compare as different.
  struct Case {
    host::ClockReading a, b;
    bool same;
  } cases[] = {
      {{2026, 12, 25, 8, 9, 30, 0}, {2026, 12, 25, 8, 9, 30, 49}, true},
      {{2026, 12, 25, 8, 9, 30, 49}, {2026, 12, 25, 8, 9, 30, 50}, false},
      {{2026, 12, 25, 8, 9, 30, 50}, {2026, 12, 25, 8, 9, 30, 99}, true},
      {{2026, 12, 25, 8, 9, 30, 0}, {2026, 12, 25, 8, 9, 31, 0}, false},
      {{2026, 12, 25, 23, 59, 59, 50}, {2026, 12, 26, 0, 0, 0, 0}, false},
      {{2026, 12, 25, 8, 9, 30, 0}, {2027, 12, 25, 8, 9, 30, 0}, false},
      {{2026, 12, 25, 8, 9, 30, 0}, {2026, 11, 25, 8, 9, 30, 0}, false},
      {{2026, 12, 25, 8, 9, 30, 0}, {2026, 12, 25, 9, 9, 30, 0}, false},
      {{2026, 12, 25, 8, 9, 30, 0}, {2026, 12, 25, 8, 10, 30, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameLogStamp(c.a, c.b), c.same) << TimeTextOf(c.a) << " " << TimeTextOf(c.b);
  }
}

TEST(MonthAbbrev, PicksThreeLettersByTheMonthNumber) {
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 1; m <= 12; ++m) {
    std::string date = (m < 10 ? "0" : "") + std::to_string(m) + "-15-2026";
    EXPECT_EQ(MonthAbbrev(date), months[m - 1]) << date;
  }
  // Month 0 asks for a start below 1.
  EXPECT_EQ(testing::Raised([] { MonthAbbrev("00-15-2026"); }), 5);
}

TEST(HostEnvironment, ExactNameEmptyWhenUnset) {
  ASSERT_EQ(setenv("ECHOREAP_DATES_TEST", "EST5EDT", 1), 0);
  EXPECT_EQ(host::Environment("ECHOREAP_DATES_TEST"), "EST5EDT");
  EXPECT_EQ(host::Environment("echoreap_dates_test"), "");
  // A variable set to nothing reads the same as one that is unset, so a caller cannot tell the two
  // apart.
  ASSERT_EQ(setenv("ECHOREAP_DATES_TEST", "", 1), 0);
  EXPECT_EQ(host::Environment("ECHOREAP_DATES_TEST"), "");
  ASSERT_EQ(unsetenv("ECHOREAP_DATES_TEST"), 0);
  EXPECT_EQ(host::Environment("ECHOREAP_DATES_TEST"), "");
}

}  // namespace
}  // namespace echoreap

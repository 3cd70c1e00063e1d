#include "io/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "io/raised.h"

namespace echoreap {
namespace {

host::ClockReading At(int hour, int minute, int second, int hundredths) {
  return host::ClockReading{2026, 12, 21, hour, minute, second, hundredths};
}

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
  EXPECT_EQ(DateTextOf(host::ClockReading{987, 1, 1, 0, 0, 0, 0}), "01-01-0987");
  std::string today = CurrentDateText();
  EXPECT_EQ(today.size(), 10u);
  EXPECT_EQ(CurrentTimeText().size(), 8u);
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

TEST(EnvironmentValue, ExactNameEmptyWhenUnset) {
  ASSERT_EQ(setenv("ECHOREAP_DATES_TEST", "EST5EDT", 1), 0);
  EXPECT_EQ(EnvironmentValue("ECHOREAP_DATES_TEST"), "EST5EDT");
  EXPECT_EQ(EnvironmentValue("echoreap_dates_test"), "");
  ASSERT_EQ(setenv("ECHOREAP_DATES_TEST", "", 1), 0);
  EXPECT_EQ(EnvironmentValue("ECHOREAP_DATES_TEST"), "");
  ASSERT_EQ(unsetenv("ECHOREAP_DATES_TEST"), 0);
  EXPECT_EQ(EnvironmentValue("ECHOREAP_DATES_TEST"), "");
}

}  // namespace
}  // namespace echoreap

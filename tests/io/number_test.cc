/*
 * Checks how numbers turn into text and back, and how fractions become whole numbers. The text
 * side covers padded, console, plain decimal and hexadecimal forms. The numeric side covers
 * rounding to 16 and 32 bits, with range errors, and Floor. Reading a number from text is checked
 * with a table of inputs, then with inputs that must fail. Failures go through Raised, which turns
 * a thrown RunError into its number, so 0 would mean that nothing was thrown.
 */
#include "io/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "io/raised.h"

namespace echoreap {
namespace {

using testing::Raised;

// A number that is not negative gets a blank where the minus would stand. ConsoleNumber adds one
// blank after it, so text joined on both sides needs no spaces of its own.
TEST(NumberText, BlankOrMinusThenDigits) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(7), " 7");
  EXPECT_EQ(NumberText(-7), "-7");
  EXPECT_EQ(NumberText(32767), " 32767");
  EXPECT_EQ(NumberText(-32768), "-32768");
  EXPECT_EQ(ConsoleNumber(7), " 7 ");
  EXPECT_EQ(ConsoleNumber(-7), "-7 ");
  EXPECT_EQ("Queued" + ConsoleNumber(5) + "days ago", "Queued 5 days ago");
  EXPECT_EQ(DecimalText(42), "42");
  EXPECT_EQ(DecimalText(-7), "-7");
}

// A half goes to the even neighbour: 2.5 gives 2 but 3.5 gives 4. So -32768.5 becomes -32768 and
// still fits 16 bits.
TEST(ToInteger, RoundsHalvesToTheEvenNeighbour) {
  struct Case {
    double value;
    int expected;
  } cases[] = {{2.5, 2},    {3.5, 4},    {-2.5, -2},       {-3.5, -4},
               {2.4999, 2}, {2.5001, 3}, {32767.4, 32767}, {-32768.5, -32768},
               {-0.4, 0},   {0.5, 0},    {1.5, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ToInteger16(c.value), c.expected) << c.value;
    EXPECT_EQ(ToInteger32(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(ToInteger32(2147483647.4), 2147483647);
  EXPECT_EQ(ToInteger32(-2147483648.0), INT32_MIN);
}

// The range applies to the rounded value: 32767.5 rounds to the even 32768, one too many, while
// 32767.4 in the test above still fits.
TEST(ToInteger, OutOfRangeFailsWithSixAndStoresNothing) {
  EXPECT_EQ(Raised([] { ToInteger16(32767.5); }), 6);
  EXPECT_EQ(Raised([] { ToInteger16(-32768.6); }), 6);
  EXPECT_EQ(Raised([] { ToInteger16(40000); }), 6);
  EXPECT_EQ(Raised([] { ToInteger32(2147483647.5); }), 6);
  EXPECT_EQ(Raised([] { ToInteger32(-2147483649.0); }), 6);
  // 99 is a marker: it must survive the refused conversion, and the successful one then replaces
  // it.
  std::int16_t kept = 99;
  EXPECT_FALSE(TryToInteger16(32767.5, &kept));
  EXPECT_EQ(kept, 99);
  EXPECT_TRUE(TryToInteger16(-3.5, &kept));
  EXPECT_EQ(kept, -4);
}

// Rounds towards minus infinity, not towards zero, so -0.5 gives -1.
TEST(Floor, LargestWholeNumberNotGreater) {
  EXPECT_EQ(Floor(-0.5), -1.0);
  EXPECT_EQ(Floor(2.9), 2.0);
  EXPECT_EQ(Floor(-3.0), -3.0);
}

// Negative values show as their two's complement bits, so -1 gives eight F digits.
TEST(HexText, UnsignedThirtyTwoBitsCapitalsNoLeadingZeros) {
  EXPECT_EQ(HexText(0), "0");
  EXPECT_EQ(HexText(255), "FF");
  EXPECT_EQ(HexText(1234567890), "499602D2");
  EXPECT_EQ(HexText(-1), "FFFFFFFF");
  EXPECT_EQ(HexText(INT32_MIN), "80000000");
  EXPECT_EQ(HexText(16), "10");
}

TEST(TextToNumber, ReadsTheNumberTheTextBeginsWith) {
  struct Case {
    std::string text;
    double expected;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"T9", 0},
      {" 42", 42},
      {"\t\n 42", 42},
      {"4 2", 42},           // blanks inside a decimal number count as absent
      {"1\t2\r3\n4", 1234},  // so do tabs, CRs and line feeds
      {"12-21-2026", 12},
      {"05", 5},
      {"-3xyz", -3},
      {"+8", 8},
      {"2.5", 2.5},
      {".5", 0.5},
      {"1E2", 100},
      {"3.7E1", 37},
      {"2d-1", 0.2},
      {"5EDT", 5},  // an E always begins an exponent; no digits make it 0
      {"5E", 5},
      {"7e+", 7},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HFFFF", -1},  // fits 16 bits: taken as signed
      {"&H10", 16},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&O17", 15},
      {"&17", 15},   // an ampersand followed by anything else: octal
      {"&18", 1},    // 8 is no octal digit
      {"&H 1F", 0},  // no blanks inside such a number
      {"&HZ", 0},
      {"12%", 12},
      {"12 %", 12},
      {"-32768%", -32768},
      {"70000&", 70000},
      {"2.5#", 2.5},
      {"2.5!", 2.5},
      {"12$", 12},  // not a type mark: ends the number
      {"-", 0},
      {".", 0},
  };
  for (const Case& c : cases) {
    // The quotes in the failure message make blanks and empty texts visible.
    EXPECT_DOUBLE_EQ(TextToNumber(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

// A % or & mark refuses a decimal point or an exponent even when the value is whole, as in "5.%"
// and "1E2%". 32768% fails because it is one above the 16-bit range.
TEST(TextToNumber, UnsuitableTypeMarkFailsWithThirteenOverflowWithSix) {
  for (const char* text : {"2.5%", "32768%", "1E2%", "2.5&", "1E2&", "5.%"}) {
    EXPECT_EQ(Raised([&] { TextToNumber(text); }), 13) << text;
  }
  for (const char* text : {"1E400", "-1D999", "9E99999"}) {
    EXPECT_EQ(Raised([&] { TextToNumber(text); }), 6) << text;
  }
}

}  // namespace
}  // namespace echoreap

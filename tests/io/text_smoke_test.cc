/*
 * Checks that UpperCase raises ASCII letters and leaves byte 84h alone.
 */
#include <gtest/gtest.h>

#include "io/text.h"

namespace echoreap {
namespace {

TEST(TextSmoke, UpperCaseTouchesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("abc\x84z"), "ABC\x84Z");
}

}  // namespace
}  // namespace echoreap

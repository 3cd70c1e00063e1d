#include "io/text.h"

#include <gtest/gtest.h>

#include <string>

#include "io/raised.h"

namespace echoreap {
namespace {

using testing::Raised;

TEST(TextEditing, SubstringLeftPartRightPart) {
  EXPECT_EQ(Substring("AREAS.BBS", 7, 3), "BBS");
  EXPECT_EQ(Substring("AREAS.BBS", 1, 32767), "AREAS.BBS");  // a count past the end stops there
  EXPECT_EQ(Substring("AREAS.BBS", 9, 5), "S");
  EXPECT_EQ(Substring("AREAS.BBS", 10, 1), "");  // a start beyond the end
  EXPECT_EQ(Substring("AREAS.BBS", 3, 0), "");
  EXPECT_EQ(LeftPart("12:30:45", 2), "12");
  EXPECT_EQ(LeftPart("ab", 5), "ab");
  EXPECT_EQ(RightPart("12:30:45", 2), "45");
  EXPECT_EQ(RightPart("ab", 5), "ab");
  EXPECT_EQ(RightPart("ab", 0), "");
  // Any byte is a character, NUL included.
  EXPECT_EQ(Substring(std::string("a\0b", 3), 2, 2), std::string("\0b", 2));
}

TEST(TextEditing, FindText) {
  EXPECT_EQ(FindText("-AC:\\FIDO\\AREAS-B.BBS", "-B"), 16);
  EXPECT_EQ(FindText("-B -B", "-B", 2), 4);
  EXPECT_EQ(FindText("-B -B", "-B", 5), 0);
  EXPECT_EQ(FindText("abc", "x"), 0);
  EXPECT_EQ(FindText("", "x"), 0);
  EXPECT_EQ(FindText("", ""), 0);  // the text is empty
  EXPECT_EQ(FindText("abc", "", 2), 2);
  EXPECT_EQ(FindText("abc", "", 3), 3);
  EXPECT_EQ(FindText("abc", "", 4), 0);  // start beyond the end
  EXPECT_EQ(FindText("abc", "c", 4), 0);
  EXPECT_EQ(FindText("aBc", "b"), 0);  // exact, not folded
}

TEST(TextEditing, OverwriteNeverChangesTheLength) {
  struct Case {
    std::string target;
    long start, count;
    std::string source, expected;
  } cases[] = {
      {"AREAS.BBS", 6, 32767, ".Bak", "AREAS.Bak"},
      {"AREAS.B", 6, 32767, ".Bak", "AREAS.B"},  // two characters left: ".B" over ".B"
      {"AREAS.BB", 6, 32767, ".Bak", "AREAS.Ba"},
      {"abcdef", 2, 2, "XYZ", "aXYdef"},  // the count is the smallest
      {"abcdef", 2, 9, "X", "aXcdef"},    // the source is the smallest
      {"abcdef", 6, 9, "XYZ", "abcdeX"},  // what is left of the target is the smallest
      {"abcdef", 1, 0, "XYZ", "abcdef"},
  };
  for (const Case& c : cases) {
    std::string target = c.target;
    Overwrite(target, c.start, c.count, c.source);
    EXPECT_EQ(target, c.expected) << c.target << " at " << c.start;
  }
}

TEST(TextEditing, PositionsBelowOneAndNegativeCountsFailWithFive) {
  std::string target = "abc";
  EXPECT_EQ(Raised([] { Substring("abc", 0, 1); }), 5);
  EXPECT_EQ(Raised([] { Substring("abc", 1, -1); }), 5);
  EXPECT_EQ(Raised([] { LeftPart("abc", -1); }), 5);
  EXPECT_EQ(Raised([] { RightPart("abc", -1); }), 5);
  EXPECT_EQ(Raised([] { FindText("abc", "a", 0); }), 5);
  EXPECT_EQ(Raised([&] { Overwrite(target, 0, 1, "x"); }), 5);
  EXPECT_EQ(Raised([&] { Overwrite(target, 4, 1, "x"); }), 5);  // beyond the end of the target
  EXPECT_EQ(Raised([&] { Overwrite(target, 1, -1, "x"); }), 5);
  EXPECT_EQ(target, "abc");
  std::string empty;
  EXPECT_EQ(Raised([&] { Overwrite(empty, 1, 1, "x"); }), 5);
}

TEST(TextEditing, RepeatAndSetField) {
  EXPECT_EQ(Repeat(3, '\0'), std::string(3, '\0'));
  EXPECT_EQ(Repeat(0, 'x'), "");
  // The name followed by width NULs: the name cut to the width, NULs after it.
  EXPECT_EQ(SetField(36, "SysOp" + Repeat(36, '\0')), "SysOp" + std::string(31, '\0'));
  std::string forty(40, 'N');
  EXPECT_EQ(SetField(36, forty + Repeat(36, '\0')), std::string(36, 'N'));
  // A shorter text is filled with blanks.
  EXPECT_EQ(SetField(6, "ab"), "ab    ");
}

TEST(TextCase, UpperCaseTouchesOnlyAToZ) {
  EXPECT_EQ(UpperCase("abc xyz {}`@ \x84\xe9\x81 AZ"), "ABC XYZ {}`@ \x84\xe9\x81 AZ");
  EXPECT_TRUE(EqualsFolded("Areas.Bbs", "AREAS.BBS"));
  EXPECT_FALSE(EqualsFolded("\xe9", "\xc9"));  // letters above 127 are not folded
  EXPECT_FALSE(EqualsFolded("ab", "abc"));
}

TEST(TextTrim, RemovesBlanksOnlyNeverTabs) {
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\ta\t"), "\ta\t");
  EXPECT_EQ(Trim(" \t a \r "), "\t a \r");
  EXPECT_EQ(Trim("    "), "");
  std::string tabs = "\tAREA\tPATH\t";
  TabsToBlanks(tabs);
  EXPECT_EQ(tabs, " AREA PATH ");
}

}  // namespace
}  // namespace echoreap

#include "config/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace echoreap {
namespace {

TEST(GetOption, FindsTheMarkerAndItsValue) {
  struct Case {
    std::string tail, letter, default_value, expected;
  } cases[] = {
      {"", "B", "1", "1"},  // an empty command line: every default
      {"", "L", "", ""},
      {"-b", "B", "1", ""},  // the value of a bare -B is empty, which differs from "1"
      {"/B", "B", "1", ""},
      {"X-B", "B", "1", ""},  // a marker at the second position is accepted
      {"X/B", "B", "1", ""},
      {"XX-B", "B", "1", "1"},  // further on it must follow a blank or a tab
      {"-AC:\\FIDO\\AREAS-B.BBS", "B", "1", "1"},
      {"-AC:\\FIDO\\AREAS-B.BBS", "A", "", "C:\\FIDO\\AREAS-B.BBS"},
      {"-?1", "?", "1", "1"},
      {"-?", "?", "1", ""},
      {"/?", "?", "1", ""},
      {"-B1", "B", "1", "1"},
      {"-IS", "I", "S", "S"},
      {"-I", "I", "S", ""},
      {"-D99", "D", "99", "99"},
      {"-D", "D", "99", ""},
      {"-D5", "D", "99", "5"},
      {"-L", "L", "", ""},
      {"-A", "A", "", ""},
      {"-LC:\\LOGS\\RUN.LOG -B", "L", "", "C:\\LOGS\\RUN.LOG"},
      {"-LC:\\LOGS\\RUN.LOG -B", "B", "1", ""},
      {"-lrun.log", "L", "", "RUN.LOG"},  // upper-cased once more
      {"-A\tX", "A", "", ""},             // a value ends at a tab
      {"-AX\t-B", "B", "1", ""},          // and a marker after a tab counts
      {"-AX -DY", "D", "99", "Y"},
      // The first accepted occurrence wins; an accepted "-" over every "/".
      {"-D5 -D7", "D", "99", "5"},
      {"/D5 /D7", "D", "99", "5"},
      {"/D5 -D7", "D", "99", "7"},
      {"/BX -BY", "B", "1", "Y"},
      // A "/" form before a rejected "-" form of the same letter is not found.
      {"/B X-B", "B", "1", "1"},
      {"-Q -X5", "D", "99", "99"},  // other letters are never looked at
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetOption(c.tail, c.letter, c.default_value), c.expected)
        << "tail \"" << c.tail << "\" letter " << c.letter;
  }
}

TEST(GetOption, AppendsTheSuffixToAValueThatLacksIt) {
  EXPECT_EQ(GetOption("-LRUN", "L", "", ".LOG"), "RUN.LOG");
  EXPECT_EQ(GetOption("-LRUN.LOG", "L", "", ".LOG"), "RUN.LOG");
  EXPECT_EQ(GetOption("-L", "L", "", ".LOG"), ".LOG");
  EXPECT_EQ(GetOption("", "L", "X", ".LOG"), "X");  // the default stays as it is
  EXPECT_EQ(GetOption("-LC:\\", "L", "", "\\"), "C:\\");
}

TEST(CommandTail, JoinedTrimmedUpperCasedAndCutAtCrOrNul) {
  struct Case {
    std::vector<const char*> args;
    std::string expected;
  } cases[] = {
      {{"echoreap"}, ""},
      {{"echoreap", "-b", "/lrun.log"}, "-B /LRUN.LOG"},
      {{"echoreap", "  -b", "x"}, "-B X"},           // leading blanks go
      {{"echoreap", "\t-b "}, "\t-B "},              // tabs and trailing blanks stay
      {{"echoreap", "-a", "", "-b"}, "-A  -B"},      // an empty argument still adds its blank
      {{"echoreap", "-ax\rjunk", "-b"}, "-AX"},      // everything from a CR on is left out
      {{"echoreap", "-a\xe9\x84z"}, "-A\xe9\x84Z"},  // only a-z change
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeCommandTail(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << ::testing::PrintToString(c.expected);
  }
}

}  // namespace
}  // namespace echoreap

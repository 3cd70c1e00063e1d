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

// Every word must be an option of the program, written as a marker, its
// letter and its value joined; the first word that is not decides.
TEST(CheckCommandTail, EveryWordMustBeAKnownOptionWithAValidValue) {
  using Outcome = CommandLineCheck::Outcome;
  struct Case {
    std::string tail;
    Outcome outcome;
    std::string word;
  } cases[] = {
      {"", Outcome::kRun, ""},
      {"-B /N -Q -I -LRUN.LOG /AC:\\FIDO\\AREAS-B.BBS -D5 /D0 -D+7 -D-1 -D99", Outcome::kRun, ""},
      {"  -B\t\t-N  ", Outcome::kRun, ""},  // blanks and tabs only part the words
      {"-?", Outcome::kHelp, ""},
      {"/?", Outcome::kHelp, ""},
      {"-H", Outcome::kHelp, ""},
      {"--HELP", Outcome::kHelp, ""},
      {"-B --VERSION -H", Outcome::kVersion, ""},  // the first of them counts
      {"--DRY-RUN", Outcome::kUnknown, "--DRY-RUN"},
      {"--DAYS=7", Outcome::kUnknown, "--DAYS=7"},
      {"-D 7", Outcome::kBadDayCounter, "-D"},  // -D without digits
      {"-D7 7", Outcome::kUnknown, "7"},        // a word without a marker
      {"-DX", Outcome::kBadDayCounter, "-DX"},
      {"-D2.5", Outcome::kBadDayCounter, "-D2.5"},
      {"-D5DAYS", Outcome::kBadDayCounter, "-D5DAYS"},
      {"/D-", Outcome::kBadDayCounter, "/D-"},
      {"-X", Outcome::kUnknown, "-X"},  // an unknown letter
      {"-", Outcome::kUnknown, "-"},
      {"X-B", Outcome::kUnknown, "X-B"},
      {"-B1", Outcome::kUnknown, "-B1"},  // an option without a value given one
      {"-?1", Outcome::kUnknown, "-?1"},
      {"-IS", Outcome::kUnknown, "-IS"},
      {"-QALL", Outcome::kUnknown, "-QALL"},
      {"-L", Outcome::kUnknown, "-L"},  // a file option without its file
      {"-L ECHOREAP.LOG", Outcome::kUnknown, "-L"},
      {"-A", Outcome::kUnknown, "-A"},
      {"-? --BOGUS", Outcome::kUnknown, "--BOGUS"},  // help does not save a wrong word
      {"--HELPME", Outcome::kUnknown, "--HELPME"},
      {"-b -x", Outcome::kUnknown, "-x"},  // the word as it stands in the tail
  };
  for (const Case& c : cases) {
    CommandLineCheck check = CheckCommandTail(c.tail);
    EXPECT_EQ(check.outcome, c.outcome) << "tail \"" << c.tail << "\"";
    EXPECT_EQ(check.word, c.word) << "tail \"" << c.tail << "\"";
  }
}

}  // namespace
}  // namespace echoreap

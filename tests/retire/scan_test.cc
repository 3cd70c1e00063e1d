// Which lines of the areas file the scan copies without looking further:
// those that are no candidates, and candidates with at least two links
// after the tag whose first word is a good one.
#include "retire/scan.h"

#include <gtest/gtest.h>

#include <string>

#include "io/line_marks.h"

namespace echoreap {
namespace {

// The answer for a line of a marked block must be the same, wherever the
// line lies in the block's 64-byte steps: it is checked at every offset,
// with a line before and after it, and the answer for the text returned.
bool Copied(bool hudson, const std::string& line) {
  bool copied = CopiedAsItIs(hudson, line);
  for (size_t offset = 0; offset < 64; ++offset) {
    std::string block = std::string(offset, 'x') + "\r\n" + line + "\r\n#A B C D E\r\n";
    LineMarks marks;
    marks.Mark(block.data(), block.size());
    LineWords words(marks, offset + 2, offset + 2 + line.size());
    EXPECT_EQ(words.text(), line);
    EXPECT_EQ(CopiedAsItIs(hudson, words), copied) << "offset " << offset << ": " << line;
  }
  return copied;
}

TEST(CopiedAsItIs, NoCandidatesAndAreasInUse) {
  struct Case {
    bool hudson;
    std::string line;
    bool copied;
  } cases[] = {
      {false, "", true},
      {false, "; a comment", true},
      {false, "P1 TAG 1:2/3 1:2/4", true},  // a Hudson line is no candidate here
      {false, "#MSGS\\A\\ TAG 2:5020/1 2:5020/2", true},
      {false, "   #MSGS\\A\\ TAG   2:5020/1    2:5020/2   ", true},
      {false, "#msgs tag 1:1/1 1:1/2", true},
      {false, "#$SQUISH\\B TAG 1:1/1 1:1/2 1:1/3", true},
      {false, "#ab TAG 1:2/3 1:2/4", true},
      {false, "#a TAG 1:2/3 1:2/4", false},       // a bad line: it is reported
      {false, "#MSGS\\A\\ TAG 2:5020/1", false},  // one link: unused
      {false, "#MSGS\\A\\ TAG 2:5020/1 ", false},
      {false, "#MSGS\\A\\ TAG", false},
      {false, "#MSGS\\A\\", false},
      {false, "  #", false},
      {true, "P1 TAG 1:2/3 1:2/4", true},  // a short board is fine for Hudson
      {true, "p1 TAG 1:2/3", false},
      {true, "#MSGS\\A\\ TAG 2:5020/1", true},  // no candidate in Hudson style
  };
  for (const Case& c : cases) EXPECT_EQ(Copied(c.hudson, c.line), c.copied) << c.line;
}

TEST(CopiedAsItIs, WordsOfEveryLength) {
  // The words are looked at in steps of eight and of 64 bytes: blanks
  // before, on and after such a step, and words longer than several steps.
  for (size_t length = 1; length <= 80; ++length) {
    std::string word(length, 'x');
    std::string first = "#" + word;  // length + 1 characters
    EXPECT_EQ(Copied(false, first + " TAG 1:1/1 1:1/2"), length + 1 >= 3) << length;
    EXPECT_TRUE(Copied(false, "#MSGS " + word + " 1:1/1 1:1/2")) << length;
    EXPECT_TRUE(Copied(false, "#MSGS TAG " + word + " 1:1/2")) << length;
    EXPECT_TRUE(Copied(false, "#MSGS TAG 1:1/1 " + word)) << length;
    EXPECT_FALSE(Copied(false, "#MSGS " + word + " 1:1/1")) << length;
    EXPECT_FALSE(Copied(false, "#MSGS TAG " + word)) << length;
    EXPECT_FALSE(Copied(false, "#MSGS TAG " + word + std::string(length, ' '))) << length;
  }
}

}  // namespace
}  // namespace echoreap

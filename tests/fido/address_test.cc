#include "fido/address.h"

#include <gtest/gtest.h>

#include <string>

namespace echoreap {
namespace {

struct Numbers {
  int zone, net, node, point;
};

void ExpectNumbers(const NodeAddress& a, const Numbers& n, const std::string& context) {
  EXPECT_EQ(a.zone, n.zone) << context;
  EXPECT_EQ(a.net, n.net) << context;
  EXPECT_EQ(a.node, n.node) << context;
  EXPECT_EQ(a.point, n.point) << context;
}

struct GoodCase {
  std::string input;
  std::string trimmed;  // what ParseAddress leaves in the text
  Numbers numbers;
  std::string normal;  // what FormatAddress then makes of it
};

TEST(ParseAddress, ReadsEveryWayOfWritingAnAddress) {
  const GoodCase cases[] = {
      {"2:280/1", "2:280/1", {2, 280, 1, 0}, "2:280/1"},
      // A missing zone is zone 1, not the node's own zone.
      {"280/1", "280/1", {1, 280, 1, 0}, "1:280/1"},
      {"   2:280/1.5  ", "2:280/1.5", {2, 280, 1, 5}, "2:280/1.5"},
      {"2:280/1.6", "2:280/1.6", {2, 280, 1, 6}, "2:280/1.6"},
      {"2:280/1.0", "2:280/1.0", {2, 280, 1, 0}, "2:280/1"},
      {"0:280/1", "0:280/1", {0, 280, 1, 0}, "280/1"},
      {"2:280/", "2:280/", {2, 280, 0, 0}, "2:280/0"},
      {"/5", "/5", {1, 0, 5, 0}, "1:0/5"},
      {" 1:280/1.0 ", "1:280/1.0", {1, 280, 1, 0}, "1:280/1"},
      // Negative numbers keep their sign; a piece that begins with a number
      // is read up to its end.
      {"-1:-280/-1.-2", "-1:-280/-1.-2", {-1, -280, -1, -2}, "-1:-280/-1.-2"},
      {"2:280/1x", "2:280/1x", {2, 280, 1, 0}, "2:280/1"},
      // Only the first ":" before the "/" and the first "." after it count;
      // a piece with a fraction is rounded, halves to the even neighbour.
      {"1:2:3/4", "1:2:3/4", {1, 2, 4, 0}, "1:2/4"},
      {"1:2/3.4.5", "1:2/3.4.5", {1, 2, 3, 4}, "1:2/3.4"},
      {"1:2/3.5.5", "1:2/3.5.5", {1, 2, 3, 6}, "1:2/3.6"},
      {"2:280/1/7", "2:280/1/7", {2, 280, 1, 0}, "2:280/1"},
      // Tabs are not trimmed, but number reading passes over them.
      {"\t2:280/1", "\t2:280/1", {2, 280, 1, 0}, "2:280/1"},
      {"32767:-32768/32767.32767",
       "32767:-32768/32767.32767",
       {32767, -32768, 32767, 32767},
       "32767:-32768/32767.32767"},
  };
  for (const GoodCase& c : cases) {
    std::string text = c.input;
    NodeAddress address{9, 9, 9, 9};
    ParseAddress(text, address);
    EXPECT_EQ(text, c.trimmed) << "input [" << c.input << "]";
    ExpectNumbers(address, c.numbers, "input [" + c.input + "]");
    FormatAddress(text, address);
    EXPECT_EQ(text, c.normal) << "input [" << c.input << "]";
  }
}

TEST(ParseAddress, FailureEmptiesTheTextAndKeepsTheNumbers) {
  const std::string inputs[] = {
      "2:280",
      "",
      "   ",
      "2:280\\1",
      // Numbers beyond the signed 16-bit range make no address.
      "2:32768/1",
      "2:280/-32769",
      "99999/1",
      "2:280/1.40000",
      "70000:280/1",
      // A number with an unsuitable type mark cannot be read.
      "2:1.5%/1",
      // A zone, net, node or point that is not a number.
      "2:280/x",
      "x:280/1",
      "2:abc/1",
      "abc/1",
      "2:280/1.x",
      "2:280/-",
      "2:&Hx/1",
  };
  for (const std::string& input : inputs) {
    std::string text = input;
    NodeAddress address{1, 2, 3, 4};
    ParseAddress(text, address);
    EXPECT_EQ(text, "") << "input [" << input << "]";
    ExpectNumbers(address, {1, 2, 3, 4}, "input [" + input + "]");
  }
}

TEST(ParseAddress, SetsAllFourNumbersOnEverySuccess) {
  NodeAddress address;
  std::string first = "1:2/3.4";
  ParseAddress(first, address);
  std::string second = "5/6";
  ParseAddress(second, address);
  ExpectNumbers(address, {1, 5, 6, 0}, "second parse");
}

TEST(FormatAddress, ReplacesWhatTheTextHeld) {
  std::string text = "something longer than the result";
  FormatAddress(text, NodeAddress{0, 280, 1, 0});
  EXPECT_EQ(text, "280/1");
  FormatAddress(text, NodeAddress{-1, 2, 3, 0});
  EXPECT_EQ(text, "-1:2/3");
  FormatAddress(text, NodeAddress{0, 0, 0, 0});
  EXPECT_EQ(text, "0/0");
}

TEST(AppendOriginAddress, AppendsTheTextFormWithoutEmptyingTheLine) {
  std::string line = "\x01MSGID: ";
  AppendOriginAddress(line, NodeAddress{2, 280, 1, 5});
  EXPECT_EQ(line, "\x01MSGID: 2:280/1.5");
  line = "x";
  AppendOriginAddress(line, NodeAddress{0, 280, 1, 0});
  EXPECT_EQ(line, "x280/1");
}

}  // namespace
}  // namespace echoreap

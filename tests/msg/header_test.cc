// The 190-byte stored-message header, byte for byte.
#include "msg/header.h"

#include <gtest/gtest.h>

#include <string>

namespace echoreap {
namespace {

std::string Nuls(size_t n) { return std::string(n, '\0'); }

// Every number gets a value of its own, so a word written at the wrong
// offset or in the wrong byte order shows.
TEST(MessageHeader, LaysOutTheFieldsAsLittleEndianWordsWithZoneAndPointZero) {
  MessageHeader h;
  h.fromUserName = "Echoreap";
  h.toUserName = "Sam Sysop";
  h.subject = "Unused echo status report";
  h.DateTime = std::string("21 Dec 26  17:03:32") + '\0';
  h.dest = {3, 0x0708, 0x0102, 6};  // zone, net, node, point
  h.orig = {2, 0x0506, 0x0304, 5};
  h.Attribute = 0x0181;

  std::string expected = "Echoreap" + Nuls(28) + "Sam Sysop" + Nuls(27) +
                         "Unused echo status report" + Nuls(47) + "21 Dec 26  17:03:32" + Nuls(1);
  expected += std::string("\0\0", 2);      // 164 timesRead
  expected += "\x02\x01";                  // 166 destNode 0102h
  expected += "\x04\x03";                  // 168 origNode 0304h
  expected += std::string("\0\0", 2);      // 170 cost
  expected += "\x06\x05";                  // 172 origNet 0506h
  expected += "\x08\x07";                  // 174 destNet 0708h
  expected += Nuls(8);                     // 176..183 destZone, origZone, destPoint, origPoint
  expected += std::string("\0\0", 2);      // 184 replyTo
  expected += std::string("\x81\x01", 2);  // 186 Attribute 0181h
  expected += std::string("\0\0", 2);      // 188 nextReply
  ASSERT_EQ(expected.size(), 190u);
  EXPECT_EQ(h.Bytes(), expected);
}

TEST(MessageHeader, CutsLongTextsToTheirFieldsAndLeavesNoNul) {
  MessageHeader h;
  h.fromUserName = "Echoreap";
  h.toUserName = std::string(36, 'T') + "beyond";
  h.subject = std::string(71, 'S') + "XY";
  h.DateTime = "21 Dec 26  17:03:32";  // without its NUL: padded all the same
  std::string bytes = h.Bytes();
  ASSERT_EQ(bytes.size(), kHeaderSize);
  EXPECT_EQ(bytes.substr(36, 36), std::string(36, 'T'));
  EXPECT_EQ(bytes.substr(72, 72), std::string(71, 'S') + "X");
  EXPECT_EQ(bytes.substr(144, 20), std::string("21 Dec 26  17:03:32") + '\0');
}

TEST(MessageHeader, WritesNegativeAndEmptyValuesAsTheirWords) {
  MessageHeader h;  // everything at its start value: all NUL
  EXPECT_EQ(h.Bytes(), Nuls(190));
  h.orig = {-1, -2, -3, -4};
  std::string bytes = h.Bytes();
  EXPECT_EQ(bytes.substr(168, 2), "\xFD\xFF");  // origNode -3
  EXPECT_EQ(bytes.substr(172, 2), "\xFE\xFF");  // origNet -2
  EXPECT_EQ(bytes.substr(176, 8), Nuls(8));
}

}  // namespace
}  // namespace echoreap

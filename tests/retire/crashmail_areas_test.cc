// Reading a crashmail configuration: which lines make up each area record,
// the nodes of its EXPORT lines with their abbreviations, the flags of its
// NODE lines, and the file without the lines of a retired record.
#include "retire/crashmail_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace echoreap {
namespace {

TEST(CrashmailExportNode, FullAddressesAndAbbreviations) {
  const NodeAddress before{2, 280, 2, 5};
  struct Case {
    std::string text;
    bool after_a_node;  // another entry stands before it on the line
    bool read;
    NodeAddress node;
  } cases[] = {
      {"2:280/2", false, true, {2, 280, 2, 0}},
      {"2:280/2.0", false, true, {2, 280, 2, 0}},  // point 0 is the node itself
      {"2:280/2.7", false, true, {2, 280, 2, 7}},
      {"1:100/5", true, true, {1, 100, 5, 0}},
      {"3/2", true, true, {2, 3, 2, 0}},  // zone of the node before
      {"3/2.22", true, true, {2, 3, 2, 22}},
      {"1", true, true, {2, 280, 1, 0}},  // zone and net; the point is not carried
      {"1.5", true, true, {2, 280, 1, 5}},
      {".9", true, true, {2, 280, 2, 9}},
      {".0", true, true, {2, 280, 2, 0}},
      // A line cannot begin with an abbreviation.
      {"1", false, false, {}},
      {"3/2", false, false, {}},
      {".5", false, false, {}},
      {"", true, false, {}},
      {";", true, false, {}},
      {"2:280", true, false, {}},
      {"2:280/", true, false, {}},
      {":280/2", true, false, {}},
      {"2:280/2.", true, false, {}},
      {"2:280/x", true, false, {}},
      {"2:280/40000", true, false, {}},
      {"2:28 0/2", true, false, {}},
  };
  for (const Case& c : cases) {
    NodeAddress node;
    bool read = ReadExportNode(c.text, c.after_a_node ? &before : nullptr, &node);
    EXPECT_EQ(read, c.read) << c.text;
    if (!read || !c.read) continue;
    EXPECT_EQ(node.zone, c.node.zone) << c.text;
    EXPECT_EQ(node.net, c.node.net) << c.text;
    EXPECT_EQ(node.node, c.node.node) << c.text;
    EXPECT_EQ(node.point, c.node.point) << c.text;
  }
}

TEST(CrashmailSpecialAreas, BadAndTemplatesInAnyCase) {
  for (const char* tag :
       {"BAD", "bad", "DEFAULT", "Default", "DEFAULT_A", "default_ab", "DEFAULT_"}) {
    EXPECT_TRUE(IsCrashmailSpecialArea(tag)) << tag;
  }
  for (const char* tag : {"BADS", "DEFAULTS", "MY.DEFAULT", "DEFAULT.A", "", "XBAD"}) {
    EXPECT_FALSE(IsCrashmailSpecialArea(tag)) << tag;
  }
}

// The record of an area holds its AREA line and its area keyword lines,
// also those after a NODE line; comments, blank lines and other keywords
// belong to no record.
TEST(CrashmailConfigReader, RecordsNodesAndFlags) {
  const std::string file =
      "SYSOP \"Ina Sysop\"\n"                                  // 0
      "NODE 2:280/2 \"\" \"\" AUTOADD passive\n"               // 1
      "REMOTEAF \"AreaMgr\" \"UPPW\"\n"                        // 2
      "NODE 2:280/10 \"ZIP\" \"pw\" NOTIFY\n"                  // 3
      "NETMAIL \"NETMAIL\" 2:280/1 MSG \"/fido/net\"\n"        // 4
      "; comment\n"                                            // 5
      "AREA \"ONE\" 2:280/1.0\n"                               // 6
      "EXPORT %2:280/2.0\n"                                    // 7
      "NODE 2:2/2 \"\" \"\"\n"                                 // 8
      "\tEXPORT 2:2/2 1 .5 3/2 2:280/2\r\n"                    // 9
      "  ; indented comment\n"                                 // 10
      "   area Two 2:280/1\n"                                  // 11
      "description \"two words\"\n"                            // 12
      "MaxPktSize 50\n"                                        // 13
      "mandatory\n"                                            // 14
      "AREA \"LOCAL.BASE\" 2:280/1 JAM \"/fido/jam/local\"\n"  // 15
      "EXPORT 2:280/2 UNCONFIRMED\n"                           // 16: a word that is no node
      "UNCONFIRMED\n"                                          // 17
      "LOCALAREA \"MINE\" 2:280/1 MSG \"/fido/mine\"\n"        // 18
      "GROUP A";                                               // 19: no line end
  CrashmailConfig config = ReadCrashmailConfig(file);
  ASSERT_EQ(config.Lines.size(), 20u);
  EXPECT_EQ(config.Lines[9], "\tEXPORT 2:2/2 1 .5 3/2 2:280/2\r\n");
  EXPECT_EQ(config.Lines[19], "GROUP A");

  ASSERT_EQ(config.Areas.size(), 5u);
  const CrashmailArea& net = config.Areas[0];
  EXPECT_EQ(net.Kind, CrashmailAreaKind::Netmail);
  EXPECT_EQ(net.Tag, "NETMAIL");
  EXPECT_EQ(net.Messagebase, "MSG");
  EXPECT_EQ(net.Path, "/fido/net");
  EXPECT_EQ(net.Lines, (std::vector<size_t>{4}));

  const CrashmailArea& one = config.Areas[1];
  EXPECT_EQ(one.Kind, CrashmailAreaKind::Echo);
  EXPECT_EQ(one.Tag, "ONE");
  EXPECT_EQ(one.Messagebase, "");
  EXPECT_EQ(one.Lines, (std::vector<size_t>{6, 7, 9}));
  EXPECT_EQ(one.Nodes, (std::vector<std::string>{"2:280/2", "2:2/2", "2:2/1", "2:2/1.5", "2:3/2"}));
  EXPECT_EQ(one.UnreadableLine, 0u);

  const CrashmailArea& two = config.Areas[2];
  EXPECT_EQ(two.Tag, "Two");
  EXPECT_EQ(two.Lines, (std::vector<size_t>{11, 12, 14}));
  EXPECT_TRUE(two.Nodes.empty());
  EXPECT_TRUE(two.Mandatory);
  EXPECT_FALSE(two.Unconfirmed);

  const CrashmailArea& base = config.Areas[3];
  EXPECT_EQ(base.Messagebase, "JAM");
  EXPECT_EQ(base.Path, "/fido/jam/local");
  EXPECT_EQ(base.Lines, (std::vector<size_t>{15, 16, 17}));
  EXPECT_TRUE(base.Unconfirmed);
  EXPECT_EQ(base.UnreadableLine, 17u);  // line 16, counted from 1

  EXPECT_EQ(config.Areas[4].Kind, CrashmailAreaKind::Local);
  EXPECT_EQ(config.Areas[4].Lines, (std::vector<size_t>{18, 19}));

  ASSERT_EQ(config.Nodes.size(), 3u);
  EXPECT_EQ(config.Nodes[0].Address, "2:280/2");
  EXPECT_TRUE(config.Nodes[0].Passive);  // a flag in any case
  EXPECT_EQ(config.Nodes[0].RemoteAfName, "AreaMgr");
  EXPECT_EQ(config.Nodes[0].RemoteAfPassword, "UPPW");
  EXPECT_EQ(config.Nodes[1].Address, "2:280/10");
  EXPECT_FALSE(config.Nodes[1].Passive);
  EXPECT_EQ(config.Nodes[1].RemoteAfName, "");
  EXPECT_EQ(config.Nodes[2].Address, "2:2/2");
  for (const CrashmailNode& node : config.Nodes) EXPECT_FALSE(node.Later);
  EXPECT_EQ(config.Nodes[2].Line, 9u);  // counted from 1
}

// A later NODE line of an address is marked, with its line: crashmail goes
// by the first. Addresses are compared in their normal form.
TEST(CrashmailConfigReader, LaterNodeLinesOfAnAddressAreMarked) {
  CrashmailConfig config = ReadCrashmailConfig(
      "NODE 2:280/7 \"\" \"\"\nNODE 2:280/8 \"\" \"\"\nNODE 2:280/7.0 \"\" \"\" PASSIVE\n"
      "NODE bogus\nNODE bogus\n");
  ASSERT_EQ(config.Nodes.size(), 5u);
  EXPECT_FALSE(config.Nodes[0].Later);
  EXPECT_FALSE(config.Nodes[1].Later);
  EXPECT_TRUE(config.Nodes[2].Later);
  EXPECT_EQ(config.Nodes[2].Line, 3u);
  EXPECT_FALSE(config.Nodes[3].Later);  // no address: nothing to go by
  EXPECT_FALSE(config.Nodes[4].Later);
}

// A node listed twice, once with a point 0 or another modifier, counts once.
TEST(CrashmailConfigReader, NodeListedTwiceCountsOnce) {
  CrashmailConfig config =
      ReadCrashmailConfig("AREA \"T\" 2:280/1.0\nEXPORT %2:280/2.0 !2:280/2\nEXPORT @2:280/2 2\n");
  ASSERT_EQ(config.Areas.size(), 1u);
  EXPECT_EQ(config.Areas[0].Nodes, (std::vector<std::string>{"2:280/2"}));
}

TEST(CrashmailConfigReader, AreaKeywordsBeforeAnyAreaBelongToNone) {
  CrashmailConfig config = ReadCrashmailConfig("EXPORT 2:280/2\r\nGROUP A\r\n");
  EXPECT_TRUE(config.Areas.empty());
  EXPECT_EQ(config.Lines.size(), 2u);
}

// Every byte of the lines that stay is kept: line ends of both kinds, a
// last line without its end, blanks and tabs.
TEST(CrashmailConfigReader, WithoutLinesKeepsEveryOtherByte) {
  const std::string file = "A 1\r\n\n ;x\t\r\nB 2\nC 3";
  CrashmailConfig config = ReadCrashmailConfig(file);
  ASSERT_EQ(config.Lines.size(), 5u);
  EXPECT_EQ(WithoutLines(config, {false, false, false, false, false}), file);
  EXPECT_EQ(WithoutLines(config, {false, true, false, true, false}), "A 1\r\n ;x\t\r\nC 3");
  EXPECT_EQ(WithoutLines(config, {true, false, false, false, true}), "\n ;x\t\r\nB 2\n");
  EXPECT_EQ(ReadCrashmailConfig("").Lines.size(), 0u);
}

}  // namespace
}  // namespace echoreap

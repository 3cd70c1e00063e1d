// Which uplink gets which AreaFix request: addresses written differently,
// an uplink that is no forward link, a second link of the same address, and
// two uplinks whose requests are numbered in the order they first lose an
// area.
#include <gtest/gtest.h>

#include <string>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

TEST(UplinkRequests, OneRequestPerUplinkInOrderOfFirstRetirement) {
  ScratchDir node;
  const std::string control = CrLf({
      "ADDRESS 280/1", "NETMAIL NETMAIL", "AREASFILE AREAS.BBS", "SYSOP John Doe",
      "FORWARD_LIST 1 FILE 2:280/2.0 SECRET", "FORWARD_LIST 1 FILE 100/5   old oak  ",
      "FORWARD_LIST 1 FILE 2:280/2 SHADOWED",  // same address as the first: never used
  });
  const std::string config = CrLf(
      {"KILLSENT", "FANATICS FANATIC", "ECHOAREA sysop.news", "ORIGIN Where dead echoes rest"});
  const std::string areas = CrLf({
      "; areas of 280/1",
      "#MSG\\B1 B1  1:100/5.0",
      "#MSG\\A1 A1 2:280/2",
      "#MSG\\X1\tX1 2:999/9",  // no forward link for 2:999/9
      "#MSG\\B2 B2 100/5",
      "#MSG\\A2 A2   2:280/2.0  ",
  });
  node.Write("AreaFix.Ctl", control);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("AREAS.Bak", "an older backup\r\n");
  node.MakeDir("NETMAIL");
  node.MakeDir("FANATIC");
  for (const char* f :
       {"MSG/B1/2.msg", "MSG/A1/2.msg", "MSG/X1/2.msg", "MSG/B2/2.msg", "MSG/A2/2.msg"}) {
    node.Write(f, "x");
  }

  const Moment at{2026, 12, 21, 17, 3, 32};
  ProgramResult r =
      ExpectRun(node, at, 3,
                "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n"
                "Deleting B1 from 1:100/5\nDeleting A1 from 2:280/2\n"
                "Warning: Can't remove X1 from 2:999/9; no forwarding list exists for link\n"
                "Deleting B2 from 1:100/5\nDeleting A2 from 2:280/2\n4 areas removed\n",
                {"/i"});
  // The own address appears in the normal form in the identifier lines and
  // as written in the fanatics report's texts.
  ExpectTree(
      node,
      {
          {"AREAS.BBS", CrLf({"; areas of 280/1", "#MSG\\X1\tX1 2:999/9"})},
          {"AREAS.Bak", areas},
          {"AreaFix.Ctl", control},
          {"Echoreap.Cfg", config},
          {"MSG/", ""},
          {"MSG/X1/", ""},
          {"MSG/X1/2.msg", "x"},
          {"FANATIC/", ""},
          {"FANATIC/2.msg",
           HeaderBytes("EchoMail Fanatics", "Dead Areas Report", at, {280, 1}, {280, 1}, 256) +
               "AREA:SYSOP.NEWS\r" + MsgidLine("1:280/1", at) +
               "These EchoMail conferences ceased flowing on 280/1\r\r"
               "  B1 feeding from 1:100/5\r  A1 feeding from 2:280/2\r"
               "  B2 feeding from 1:100/5\r  A2 feeding from 2:280/2\r"
               "\r\r--- Echoreap v0.20\r\n * Origin: Where dead echoes rest (280/1)\r\n" +
               std::string(1, '\0')},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg", Netmail("John Doe", "Unused echo status report", 257, at.AfterFirst(1),
                                    "1:280/1", {280, 1}, {280, 1},
                                    "Deleting B1 from 1:100/5\rDeleting A1 from 2:280/2\r"
                                    "Deleting B2 from 1:100/5\rDeleting A2 from 2:280/2\r"
                                    "\r4 areas removed")},
          // 1:100/5 loses an area first, so its request comes first.
          {"NETMAIL/3.msg", Netmail("AreaFix", "old oak", 385, at.AfterFirst(2), "1:280/1",
                                    {280, 1}, {100, 5}, "-B1\r-B2\r")},
          // 2:280/2 lies in another zone than the own 1:280/1.
          {"NETMAIL/4.msg", Netmail("AreaFix", "SECRET", 385, at.AfterFirst(3), "1:280/1", {280, 1},
                                    {280, 2}, "-A1\r-A2\r", "\x01INTL 2:280/2 1:280/1\r")},
      });
}

// A forward link without a password still gets its request, with an empty
// subject.
TEST(UplinkRequests, EmptyPasswordGivesAnEmptySubject) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE AREAS.BBS",
                                  "SYSOP John Doe", "FORWARD_LIST 1 FILE 2:280/2"}));
  node.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\ECHO1 ECHO1 2:280/2"}));
  node.MakeDir("NETMAIL");
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-D0"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(node.Read("NETMAIL/3.msg"), Netmail("AreaFix", "", 257, at.AfterFirst(1), "2:280/1",
                                                {280, 1}, {280, 2}, "-ECHO1\r"));
}

// An areas line whose node has a piece that is no number names no node:
// the area stays, even though read as 0 the piece would give the forward
// link 2:280/0.
TEST(UplinkRequests, ANodeWithAPieceThatIsNoNumberIsNoForwardLink) {
  ScratchDir node;
  const std::string areas = CrLf({"; areas", "#MSG\\ODD ODD 2:280/x"});
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE AREAS.BBS",
                                  "SYSOP John Doe", "FORWARD_LIST 1 FILE 2:280/0 HOST"}));
  node.Write("AREAS.BBS", areas);
  node.Write("MSG/ODD/2.msg", "x");
  node.MakeDir("NETMAIL");
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(AfterBanner(r.output),
            "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n"
            "Warning: Found no uplink for echo ODD\nNo areas removed\n");
  EXPECT_EQ(node.Read("AREAS.BBS"), areas);
  EXPECT_EQ(node.Read("MSG/ODD/2.msg"), "x");
  EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{});
}

}  // namespace
}  // namespace echoreap::testing

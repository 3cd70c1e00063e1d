// The three kinds of message as the program writes them on a small node that
// retires its areas at once (-I), with the clock frozen at 21 December 2026,
// 17:03:32 UTC: date field "21 Dec 26  17:03:32", serial 6B295BE4.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "msg/msg_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const ProgramOptions kFrozen = {.fake_time = "2026-12-21 17:03:32 x0"};
const std::string kDate = "21 Dec 26  17:03:32";
const std::string kSerial = "6B295BE4";
// The serial of the message identifier `k` places after the run's first:
// the clock stands still, and each identifier takes the serial after the
// one before it.
std::string SerialAfter(int k) {
  char b[16];
  unsigned long serial = std::stoul(kSerial, nullptr, 16) + static_cast<unsigned long>(k);
  std::snprintf(b, sizeof b, "%lX", serial);
  return b;
}
const std::string kCeased = "These EchoMail conferences ceased flowing on ";
const std::vector<std::string> kSomeMessages = {"1.Msg", "7.Msg", "0012.Msg", "README.Msg"};

std::string Tear(const std::string& origin, const std::string& own) {
  return "\r\r--- Echoreap v0.20\r\n * Origin: " + origin + " (" + own + ")";
}

struct Expected {
  std::string to, subject;
  unsigned attribute;
  unsigned orig_net, orig_node, dest_net, dest_node;
  std::string text;
};

// Reads a message and compares every header field and the text.
void ExpectMessage(const ScratchDir& node, const std::string& relative, const Expected& e) {
  SCOPED_TRACE(relative);
  StoredMessage m{};
  ASSERT_TRUE(ParseStoredMessage(node.Read(relative), &m)) << "missing or short";
  EXPECT_EQ(m.fromField, "Echoreap" + std::string(28, '\0'));
  EXPECT_EQ(m.toUserName, e.to);
  EXPECT_EQ(m.subject, e.subject);
  EXPECT_EQ(m.dateField, kDate + '\0');
  EXPECT_EQ(m.Attribute, e.attribute);
  EXPECT_EQ(m.origNet, e.orig_net);
  EXPECT_EQ(m.origNode, e.orig_node);
  EXPECT_EQ(m.destNet, e.dest_net);
  EXPECT_EQ(m.destNode, e.dest_node);
  EXPECT_EQ(m.destZone, 0);
  EXPECT_EQ(m.origZone, 0);
  EXPECT_EQ(m.destPoint, 0);
  EXPECT_EQ(m.origPoint, 0);
  EXPECT_EQ(m.timesRead, 0);
  EXPECT_EQ(m.cost, 0);
  EXPECT_EQ(m.replyTo, 0);
  EXPECT_EQ(m.nextReply, 0);
  EXPECT_EQ(m.text, e.text);
}

mode_t ModeOf(const ScratchDir& node, const std::string& relative) {
  struct stat st;
  return stat(node.At(relative).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Two uplinks; the second forward link loses the first area, so its request
// is numbered first.
void MakeNode(const ScratchDir& node, const std::string& config) {
  node.Write("AreaFix.Ctl",
             CrLf({"ADDRESS 2:280/1", "NETMAIL Netmail", "AREASFILE Areas.Bbs", "SYSOP Sam Sysop",
                   "FORWARD_LIST a b 2:280/5 ALPHA", "FORWARD_LIST a b 2:280/6 BETA PASS"}));
  node.Write("Echoreap.Cfg", config);
  node.Write("Areas.Bbs",
             CrLf({"The areas of 2:280/1", "#Msg\\One ONE 2:280/6", "#Msg\\Two TWO 2:280/5",
                   "#Msg\\Three THREE 2:280/6", "#Msg\\Used USED 2:280/5 2:280/9"}));
  node.MakeDir("Netmail");
}

const std::string kSysopBody =
    "Deleting ONE from 2:280/6\rDeleting TWO from 2:280/5\rDeleting THREE from 2:280/6\r"
    "\r3 areas removed";

TEST(StoredMessages, AllThreeKindsAreCreatedWrittenAndClosedExactly) {
  ScratchDir node;
  MakeNode(node, CrLf({"FANATICS Fan", "ECHOAREA dead.areas"}));
  for (const std::string& name : kSomeMessages) node.Write("Netmail/" + name, "old");
  node.Write("Fan/Origin", CrLf({"The Dead Node", "not this line"}));

  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, kFrozen);
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_EQ(node.List("Fan"), (std::vector<std::string>{"2.msg", "Origin"}));
  EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{"0012.Msg", "1.Msg", "13.msg", "14.msg",
                                                            "15.msg", "7.Msg", "README.Msg"}));
  auto msgid = [](int k) { return MsgidLine("2:280/1", SerialAfter(k)); };
  ExpectMessage(node, "Fan/2.msg",
                {"EchoMail Fanatics", "Dead Areas Report", 256, 280, 1, 280, 1,
                 "AREA:DEAD.AREAS\r" + msgid(0) + kCeased + "2:280/1\r\r" +
                     "  ONE feeding from 2:280/6\r  TWO feeding from 2:280/5\r"
                     "  THREE feeding from 2:280/6\r" +
                     Tear("The Dead Node", "2:280/1") + kEchoEnd});
  ExpectMessage(node, "Netmail/13.msg",
                {"Sam Sysop", "Unused echo status report", 257, 280, 1, 280, 1,
                 msgid(1) + kSysopBody + kNetmailClosing});
  ExpectMessage(
      node, "Netmail/14.msg",
      {"AreaFix", "BETA PASS", 257, 280, 1, 280, 6, msgid(2) + "-ONE\r-THREE\r" + kNetmailClosing});
  ExpectMessage(node, "Netmail/15.msg",
                {"AreaFix", "ALPHA", 257, 280, 1, 280, 5, msgid(3) + "-TWO\r" + kNetmailClosing});
  EXPECT_EQ(ModeOf(node, "Netmail/14.msg"), 0600u);
  EXPECT_EQ(ModeOf(node, "Netmail/15.msg"), 0600u);
  EXPECT_EQ(node.Read("Netmail/1.Msg"), "old");
}

TEST(StoredMessages, AnEmptyOrMissingOriginFileLeavesTwoBlanksBeforeTheAddress) {
  for (bool file_present : {true, false}) {
    SCOPED_TRACE(file_present ? "empty origin file" : "no origin file");
    ScratchDir node;
    MakeNode(node, CrLf({"FANATICS Fan"}));
    node.MakeDir("Fan");
    if (file_present) node.Write("Fan/Origin", "");
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, kFrozen);
    EXPECT_EQ(r.status, 3) << r.output;
    std::string text = node.Read("Fan/2.msg");
    const std::string closing = "\r\r--- Echoreap v0.20\r\n * Origin:  (2:280/1)" + kEchoEnd;
    ASSERT_GE(text.size(), closing.size());
    EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
  }
}

// Nodes set up one way each, run once with -I: the messages each must hold
// afterwards, every header field and every byte of the text.
struct SetupCase {
  const char* what;
  std::function<void(const ScratchDir&)> make;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> console;  // pieces the console shows
  std::vector<std::pair<std::string, Expected>> messages;
};

TEST(StoredMessages, EachSetupWritesItsMessagesExactly) {
  // The identifier line of the `k`-th identifier after the run's first.
  auto msgid = [](const std::string& own, int k) { return MsgidLine(own, SerialAfter(k)); };
  const std::string fmpt =
      "\x01"
      "FMPT 5\r";
  const SetupCase cases[] = {
      {"one directory text numbers the reports in a row",
       [](const ScratchDir& node) {
         MakeNode(node, CrLf({"FANATICS Netmail", "ORIGIN Same place"}));
         for (const std::string& name : kSomeMessages) node.Write("Netmail/" + name, "old");
       },
       {"-I", "-B"},
       3,
       {"\nCreating Netmail\\13.Msg to 280 / 1 \n", "\nCreating Netmail\\14.Msg to 280 / 1 \n",
        "\nCreating Netmail\\15.Msg to 280 / 6 \n", "\nCreating Netmail\\16.Msg to 280 / 5 \n"},
       {{"Netmail/13.msg",
         {"EchoMail Fanatics", "Dead Areas Report", 256, 280, 1, 280, 1,
          msgid("2:280/1", 0) + kCeased + "2:280/1\r\r" +
              "  ONE feeding from 2:280/6\r  TWO feeding from 2:280/5\r"
              "  THREE feeding from 2:280/6\r" +
              Tear("Same place", "2:280/1") + kEchoEnd}},
        {"Netmail/14.msg",
         {"Sam Sysop", "Unused echo status report", 257, 280, 1, 280, 1,
          msgid("2:280/1", 1) + kSysopBody + kNetmailClosing}},
        {"Netmail/15.msg",
         {"AreaFix", "BETA PASS", 257, 280, 1, 280, 6,
          msgid("2:280/1", 2) + "-ONE\r-THREE\r" + kNetmailClosing}},
        {"Netmail/16.msg",
         {"AreaFix", "ALPHA", 257, 280, 1, 280, 5,
          msgid("2:280/1", 3) + "-TWO\r" + kNetmailClosing}}}},
      {"no control lines leave only the program line and KILLSENT marks the requests",
       [](const ScratchDir& node) {
         MakeNode(node, CrLf({"FANATICS Fan", "ECHOAREA dead.areas", "NOCONTROL", "KILLSENT",
                              "ORIGIN Never shown"}));
         node.MakeDir("Fan");
       },
       {"-I"},
       3,
       {},
       {{"Fan/2.msg",
         {"EchoMail Fanatics", "Dead Areas Report", 256, 280, 1, 280, 1,
          "AREA:DEAD.AREAS\r" + kPidLine + kCeased + "2:280/1\r\r" +
              "  ONE feeding from 2:280/6\r  TWO feeding from 2:280/5\r"
              "  THREE feeding from 2:280/6\r" +
              kEchoEnd}},
        {"Netmail/2.msg",
         {"Sam Sysop", "Unused echo status report", 257, 280, 1, 280, 1,
          msgid("2:280/1", 0) + kSysopBody + kNetmailClosing}},
        {"Netmail/3.msg",
         {"AreaFix", "BETA PASS", 385, 280, 1, 280, 6,
          msgid("2:280/1", 1) + "-ONE\r-THREE\r" + kNetmailClosing}},
        {"Netmail/4.msg",
         {"AreaFix", "ALPHA", 385, 280, 1, 280, 5,
          msgid("2:280/1", 2) + "-TWO\r" + kNetmailClosing}}}},
      // A Squish set-up keeps the control lines even with NOCONTROL and adds
      // the SEEN-BY line; the point of the own address appears in the
      // identifier and in FMPT/TOPT lines of the netmail, never in the header.
      {"a Squish set-up ends the fanatics report with SEEN-BY",
       [](const ScratchDir& node) {
         node.Write("AreaFix.Ctl", CrLf({"ADDRESS 1:280/1.5", "NETMAIL Netmail",
                                         "AREASFILE Areas.Bbs", "FORWARD_LIST a b 1:280/5 PW"}));
         node.Write("Echoreap.Cfg", CrLf({"SYSTEMTYPE Squish", "NOCONTROL", "FANATICS Fan"}));
         node.Write("Areas.Bbs", CrLf({"The areas", "#$Sq\\Base BASE 1:280/5"}));
         node.Write("Fan/Origin", "Squished\r\n");
         node.MakeDir("Netmail");
       },
       {"-I"},
       3,
       {},
       {{"Fan/2.msg",
         {"EchoMail Fanatics", "Dead Areas Report", 256, 280, 1, 280, 1,
          msgid("1:280/1.5", 0) + kCeased + "1:280/1.5\r\r  BASE feeding from 1:280/5\r" +
              Tear("Squished", "1:280/1.5") + "\r\nSEEN-BY: 280/1" + kEchoEnd}},
        {"Netmail/2.msg",
         {"SysOp", "Unused echo status report", 257, 280, 1, 280, 1,
          fmpt + "\x01TOPT 5\r" + msgid("1:280/1.5", 1) +
              "Deleting BASE from 1:280/5\r\r1 area removed" + kNetmailClosing}},
        {"Netmail/3.msg",
         {"AreaFix", "PW", 257, 280, 1, 280, 5,
          fmpt + msgid("1:280/1.5", 2) + "-BASE\r" + kNetmailClosing}}}},
      // Routing lines towards another zone the control file names, and for
      // points.
      {"requests carry INTL, FMPT and TOPT where the header cannot tell",
       [](const ScratchDir& node) {
         node.Write("AreaFix.Ctl",
                    CrLf({"ADDRESS 2:280/1.5", "NETMAIL Netmail", "AREASFILE Areas.Bbs",
                          "FORWARD_LIST a b 1:280/5.2 INTER", "FORWARD_LIST a b 280/7 NOZONE",
                          "FORWARD_LIST a b 2:280/9 SAMEZONE"}));
         node.Write("Areas.Bbs", CrLf({"The areas", "#Msg\\A A 1:280/5.2", "#Msg\\B B 280/7",
                                       "#Msg\\C C 2:280/9"}));
         node.MakeDir("Netmail");
       },
       {"-I"},
       2,
       {},
       {{"Netmail/2.msg",
         {"SysOp", "Unused echo status report", 257, 280, 1, 280, 1,
          fmpt + "\x01TOPT 5\r" + msgid("2:280/1.5", 0) +
              "Deleting A from 1:280/5.2\rDeleting B from 1:280/7\rDeleting C from 2:280/9\r"
              "\r3 areas removed" +
              kNetmailClosing}},
        {"Netmail/3.msg",
         {"AreaFix", "INTER", 257, 280, 1, 280, 5,
          "\x01INTL 1:280/5 2:280/1\r" + fmpt + "\x01TOPT 2\r" + msgid("2:280/1.5", 1) + "-A\r" +
              kNetmailClosing}},
        {"Netmail/4.msg",
         {"AreaFix", "NOZONE", 257, 280, 1, 280, 7,
          fmpt + msgid("2:280/1.5", 2) + "-B\r" + kNetmailClosing}},
        {"Netmail/5.msg",
         {"AreaFix", "SAMEZONE", 257, 280, 1, 280, 9,
          fmpt + msgid("2:280/1.5", 3) + "-C\r" + kNetmailClosing}}}},
  };
  for (const SetupCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir node;
    c.make(node);
    ProgramResult r = RunEchoreapIn(node.path(), c.args, kFrozen);
    EXPECT_EQ(r.status, c.status) << r.output;
    for (const std::string& line : c.console) {
      EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    }
    for (const auto& [relative, expected] : c.messages) ExpectMessage(node, relative, expected);
  }
}

TEST(StoredMessages, NothingRemovedLeavesNoMessageUnlessTheReportIsKept) {
  ScratchDir node;
  MakeNode(node, CrLf({"FANATICS Fan"}));
  node.Write("Areas.Bbs", CrLf({"The areas", "#Msg\\Used USED 2:280/5 2:280/9"}));
  node.MakeDir("Fan");
  auto before = node.Snapshot();
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, kFrozen);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(node.Snapshot(), before);

  // Kept with BLANK: no empty line before the count, the queue line after it.
  node.Write("Echoreap.Cfg", CrLf({"FANATICS Fan", "BLANK"}));
  node.Write("Areas.Bbs", CrLf({"The areas", "#Msg\\New NEW 2:280/5"}));
  r = RunEchoreapIn(node.path(), {}, kFrozen);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(node.List("Fan"), std::vector<std::string>{});
  EXPECT_EQ(node.List("Netmail"), std::vector<std::string>{"2.msg"});
  ExpectMessage(
      node, "Netmail/2.msg",
      {"Sam Sysop", "Unused echo status report", 257, 280, 1, 280, 1,
       // After the identifier of the fanatics report, which goes again.
       MsgidLine("2:280/1", SerialAfter(1)) +
           "Adding NEW to Kill que\rNo areas removed\r1 area now in que file" + kNetmailClosing});
}

TEST(StoredMessages, NumbersTheSearchDoesNotShowAreNeverTaken) {
  ScratchDir node;
  MakeNode(node, "");
  node.MakeDir("Netmail/2.msg");  // a directory: not a message, yet taken
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, kFrozen);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "5.msg"}));
  EXPECT_EQ(node.List("Netmail/2.msg"), std::vector<std::string>{});
  StoredMessage m{};
  ASSERT_TRUE(ParseStoredMessage(node.Read("Netmail/3.msg"), &m));
  EXPECT_EQ(m.subject, "Unused echo status report");
}

// The run stops before anything is changed: the messages created up to then
// go again, the areas file and the storage stay. Room for the most messages
// the run may write in a directory (the reports, one request per forward
// link) is checked before anything is done, so a directory near the end of
// the numbers stops the run before any storage is deleted.
TEST(StoredMessages, StopsWithNothingChangedWhenNoNumberOrDirectoryIsLeft) {
  struct Case {
    const char* what;
    const char* existing;  // a message already there, or none
    const char* fanatics;  // the FANATICS setting
    bool netmail_dir, fanatics_dir;
    std::string error;
  };
  const std::string renumber = "; renumber the messages there\n";
  const Case cases[] = {
      {"a lone stray message at the last number", "Netmail/32767.Msg", "Fan", true, true,
       "\nError!  No room for 3 new messages in Netmail\\ above its highest message number "
       "32767" +
           renumber},
      {"no number for the first request", "Netmail/32766.Msg", "Fan", true, true,
       "\nError!  No room for 3 new messages in Netmail\\ above its highest message number "
       "32766" +
           renumber},
      // The first request would get the last number, its area's storage
      // would go, and the second request would find no number.
      {"no number for the second request", "Netmail/32765.Msg", "Fan", true, true,
       "\nError!  No room for 3 new messages in Netmail\\ above its highest message number "
       "32765" +
           renumber},
      {"no number for the fanatics report", "Fan/32767.Msg", "Fan", true, true,
       "\nError!  No room for 1 new message in Fan\\ above its highest message number 32767" +
           renumber},
      {"the fanatics report counts in a shared directory", "Netmail/32764.Msg", "Netmail", true,
       true,
       "\nError!  No room for 4 new messages in Netmail\\ above its highest message number "
       "32764" +
           renumber},
      {"no netmail directory", nullptr, "Fan", false, true,
       "\nError!  Unable to create messages in Netmail\\\n"},
      {"no fanatics directory", nullptr, "Fan", true, false,
       "\nError!  Unable to create messages in Fan\\\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir node;
    MakeNode(node, CrLf({std::string("FANATICS ") + c.fanatics}));
    node.Write("Msg/One/2.msg", "stored");
    node.Write("Msg/Two/2.msg", "stored");
    if (c.existing != nullptr) node.Write(c.existing, "top");
    if (c.fanatics_dir) node.MakeDir("Fan");
    if (!c.netmail_dir) {
      std::string rm = "rmdir '" + node.At("Netmail") + "'";
      ASSERT_EQ(std::system(rm.c_str()), 0);
    }
    auto before = node.Snapshot();
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, kFrozen);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.error), std::string::npos) << r.output;
    EXPECT_EQ(node.Snapshot(), before);
  }
}

// Numbers up to the last one are used when they suffice for every message
// the run may write.
TEST(StoredMessages, TheLastNumbersServeWhenTheyAreEnough) {
  ScratchDir node;
  MakeNode(node, CrLf({"FANATICS Fan"}));
  node.Write("Netmail/32764.Msg", "top");
  node.Write("Fan/32766.Msg", "top");
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, kFrozen);
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_EQ(node.List("Netmail"),
            (std::vector<std::string>{"32764.Msg", "32765.msg", "32766.msg", "32767.msg"}));
  EXPECT_EQ(node.List("Fan"), (std::vector<std::string>{"32766.Msg", "32767.msg"}));
}

}  // namespace
}  // namespace echoreap::testing

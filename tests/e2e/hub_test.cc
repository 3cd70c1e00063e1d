// The hub keywords of Echoreap.Cfg end to end: passive links, shared feeds,
// robot names, the warning before retirement and the quarantine of retired
// areas, each over a real node tree compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kOwn = "2:280/1";
constexpr Node2D kSelf{280, 1};
constexpr Node2D kUp2{280, 2};
constexpr Node2D kUp3{280, 3};
const Moment kAt{2026, 12, 21};

std::string SysopReport(const Moment& at, const std::string& body) {
  return Netmail("John Doe", "Unused echo status report", 257, at, kOwn, kSelf, kSelf, body);
}
std::string Request(const Moment& at, const std::string& to, const std::string& password,
                    Node2D dest, const std::string& body) {
  return Netmail(to, password, 257, at, kOwn, kSelf, dest, body);
}

// An area of one forward link and passive links only is unused like an area
// of one node; passive links count only beside a forward link.
TEST(HubPassiveLinks, AForwardLinkWithOnlyPassiveLinksIsUnused) {
  ScratchDir node;
  const std::string config = CrLf({"PASSIVE 2:280/7 bogus", "PASSIVE 2:280/8.0"});
  const std::string areas = CrLf({
      "; areas",
      "#MSG\\P1 P1 2:280/2 2:280/7",          // due: retired with its passive link
      "#MSG\\P2 P2 2:280/2 2:280/7 2:280/9",  // 2:280/9 still reads
      "#MSG\\P3 P3 2:280/7 2:280/8",          // no forward link: two nodes, in use
      "#MSG\\P4 P4 2:280/8",                  // one node, as without PASSIVE
      "#MSG\\P5 P5 2:280/8 2:280/2",          // new: queued
      "#MSG\\P6 P6 2:280/2 2:280/3 2:280/7",  // two forward links, no SHAREDFEEDS
  });
  const std::string queue = CrLf({"P1 12-01-2026"});
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Que", queue);
  node.Write("MSG/P1/2.msg", "x");
  node.MakeDir("NETMAIL");

  ProgramResult r =
      ExpectRun(node, kAt, 2,
                "Reading AreaFix control file\nWarning: Ignoring invalid PASSIVE address: bogus\n"
                "Delete echos after 3 days\nReading AREAS.BBS\nDeleting P1 from 2:280/2\n"
                "Adding P4 to Kill que\nAdding P5 to Kill que\n1 area removed\n"
                "Next retirement: P4 on 12-24-2026\n");
  ExpectTree(node,
             {
                 {"AreaFix.Ctl", kTwoUplinks},
                 {"Echoreap.Cfg", config},
                 {"AREAS.BBS",
                  CrLf({"; areas", "#MSG\\P2 P2 2:280/2 2:280/7 2:280/9",
                        "#MSG\\P3 P3 2:280/7 2:280/8", "#MSG\\P4 P4 2:280/8",
                        "#MSG\\P5 P5 2:280/8 2:280/2", "#MSG\\P6 P6 2:280/2 2:280/3 2:280/7"})},
                 {"AREAS.Bak", areas},
                 {"Echoreap.Que", kQueueHead + CrLf({"P4 12-21-2026", "P5 12-21-2026"})},
                 {"Echoreap.Bak", queue},
                 {"MSG/", ""},
                 {"NETMAIL/", ""},
                 {"NETMAIL/2.msg", SysopReport(kAt,
                                               "Deleting P1 from 2:280/2 (passive links 2:280/7)\r"
                                               "Adding P4 to Kill que\r"
                                               "Adding P5 to Kill que (passive links 2:280/8)\r"
                                               "\r1 area removed\r2 areas now in que file")},
                 {"NETMAIL/3.msg", Request(kAt.AfterFirst(1), "AreaFix", "SECRET", kUp2, "-P1\r")},
             });
}

// A shared feed goes at every uplink: one request line and one "Deleting"
// line per uplink, counted once, in the fanatics report once with its first
// uplink.
TEST(HubSharedFeeds, RetiredAtEachUplinkCountedOnce) {
  ScratchDir node;
  const std::string config =
      CrLf({"SHAREDFEEDS", "PASSIVE 2:280/7", "FANATICS FANATIC", "ORIGIN Hub"});
  const std::string areas = CrLf({
      "; areas", "#MSG\\S1 S1 2:280/3 2:280/2", "#MSG\\S2 S2 2:280/2 2:280/3 2:280/7",
      "#MSG\\S3 S3 2:280/2 2:280/3 2:280/9",  // 2:280/9 still reads
      "#MSG\\S4 S4 2:280/2",
      "#MSG\\S5 S5 2:280/2 2:280/2",  // one uplink twice: in use
  });
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  for (const char* f : {"MSG/S1/2.msg", "MSG/S2/2.msg", "MSG/S4/2.msg"}) node.Write(f, "x");
  node.MakeDir("NETMAIL");
  node.MakeDir("FANATIC");

  ProgramResult r =
      ExpectRun(node, kAt, 3,
                "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n"
                "Deleting S1 from 2:280/3\nDeleting S1 from 2:280/2\n"
                "Deleting S2 from 2:280/2\nDeleting S2 from 2:280/3\n"
                "Deleting S4 from 2:280/2\n3 areas removed\n",
                {"-I"});
  ExpectTree(
      node,
      {
          {"AreaFix.Ctl", kTwoUplinks},
          {"Echoreap.Cfg", config},
          {"AREAS.BBS",
           CrLf({"; areas", "#MSG\\S3 S3 2:280/2 2:280/3 2:280/9", "#MSG\\S5 S5 2:280/2 2:280/2"})},
          {"AREAS.Bak", areas},
          {"MSG/", ""},
          {"FANATIC/", ""},
          {"FANATIC/2.msg",
           HeaderBytes("EchoMail Fanatics", "Dead Areas Report", kAt, kSelf, kSelf, 256) +
               MsgidLine(kOwn, kAt) +
               "These EchoMail conferences ceased flowing on 2:280/1\r\r"
               "  S1 feeding from 2:280/3\r  S2 feeding from 2:280/2\r"
               "  S4 feeding from 2:280/2\r"
               "\r\r--- Echoreap v0.20\r\n * Origin: Hub (2:280/1)\r\n" +
               std::string(1, '\0')},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg", SysopReport(kAt.AfterFirst(1),
                                        "Deleting S1 from 2:280/3\rDeleting S1 from 2:280/2\r"
                                        "Deleting S2 from 2:280/2 (passive links 2:280/7)\r"
                                        "Deleting S2 from 2:280/3 (passive links 2:280/7)\r"
                                        "Deleting S4 from 2:280/2\r\r3 areas removed")},
          // 2:280/3 loses an area first (it comes first in S1's links).
          {"NETMAIL/3.msg", Request(kAt.AfterFirst(2), "AreaFix", "OTHER", kUp3, "-S1\r-S2\r")},
          {"NETMAIL/4.msg",
           Request(kAt.AfterFirst(3), "AreaFix", "SECRET", kUp2, "-S1\r-S2\r-S4\r")},
      });
}

// ROBOT names the addressee of an uplink's requests; refused lines leave
// what was set before.
TEST(HubRobotNames, RequestsAreAddressedToTheRobotsName) {
  ScratchDir node;
  const std::string name35 = "Robot With A Name Of 35 Characters.";  // 35 characters
  ASSERT_EQ(name35.size(), 35u);
  const std::string config = CrLf({
      "ROBOT 2:280/2   Area  Manager  ", "ROBOT 2:280/3 AllFix",
      "ROBOT 2:280/3 " + name35,        // replaces AllFix
      "ROBOT 2:280/2 " + name35 + "x",  // 36 characters: refused
      "ROBOT 2:280/3 All\x01Fix",       // control characters: refused
      "ROBOT 2:280/2 Area\x7FManager",
      "ROBOT 2:280/9 Nobody",  // no forward link
      "ROBOT bogus AreaMgr",   // no address
      "ROBOT 2:280/3",         // no name
  });
  const std::string areas = CrLf({"; areas", "#MSG\\R1 R1 2:280/2", "#MSG\\R2 R2 2:280/3"});
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("MSG/R1/2.msg", "x");
  node.Write("MSG/R2/2.msg", "x");
  node.MakeDir("NETMAIL");

  ProgramResult r =
      ExpectRun(node, kAt, 2,
                "Reading AreaFix control file\n"
                "Warning: Ignoring ROBOT name longer than 35 characters: " +
                    name35 +
                    "x\n"
                    "Warning: Ignoring ROBOT name with a control character for 2:280/3\n"
                    "Warning: Ignoring ROBOT name with a control character for 2:280/2\n"
                    "Warning: Ignoring ROBOT for 2:280/9; no forwarding list exists for link\n"
                    "Warning: Ignoring ROBOT without a valid address: bogus\n"
                    "Warning: Ignoring ROBOT without a name for 2:280/3\n"
                    "Delete echos immediately\nReading AREAS.BBS\n"
                    "Deleting R1 from 2:280/2\nDeleting R2 from 2:280/3\n2 areas removed\n",
                {"-I"});
  ExpectTree(
      node,
      {
          {"AreaFix.Ctl", kTwoUplinks},
          {"Echoreap.Cfg", config},
          {"AREAS.BBS", CrLf({"; areas"})},
          {"AREAS.Bak", areas},
          {"MSG/", ""},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg", SysopReport(kAt,
                                        "Deleting R1 from 2:280/2\rDeleting R2 from 2:280/3\r"
                                        "\r2 areas removed")},
          {"NETMAIL/3.msg", Request(kAt.AfterFirst(1), "Area  Manager", "SECRET", kUp2, "-R1\r")},
          // 35 characters and the field's closing NUL.
          {"NETMAIL/4.msg", Request(kAt.AfterFirst(2), name35, "OTHER", kUp3, "-R2\r")},
      });
}

// WARN lists the waiting areas due within its days after the usual lines,
// and keeps the report on a night that removed nothing.
TEST(HubWarning, ListsAreasDueWithinTheDaysAndKeepsTheReport) {
  ScratchDir node;
  const std::string config = CrLf({"DAYS 10", "WARN 5"});
  const std::string areas = CrLf({"; areas", "#MSG\\W1 W1 2:280/2", "#MSG\\W2 W2 2:280/3",
                                  "#MSG\\W3 W3 2:280/2", "#MSG\\W4 W4 2:280/2"});
  const std::string queue = CrLf({"W1 12-20-2026", "W2 12-23-2026", "W3 12-28-2026"});
  WriteNode(node, {.control = kTwoUplinks, .settings = config, .areas = areas, .queue = queue});

  const Moment at{2026, 12, 29};
  ProgramResult r =
      ExpectRun(node, at, 0,
                "Reading AreaFix control file\nDelete echos after 10 days\nReading AREAS.BBS\n"
                "Adding W4 to Kill que\nNo areas removed\n"
                "Areas to be removed within 5 days:\n"
                "W1 from 2:280/2 on 12-30-2026\nW2 from 2:280/3 on 01-02-2027\n"
                "Next retirement: W1 on 12-30-2026\n");
  ExpectTree(node, {
                       {"AreaFix.Ctl", kTwoUplinks},
                       {"Echoreap.Cfg", config},
                       {"AREAS.BBS", areas},
                       {"Echoreap.Que", kQueueHead + CrLf({"W1 12-20-2026", "W2 12-23-2026",
                                                           "W3 12-28-2026", "W4 12-29-2026"})},
                       {"Echoreap.Bak", queue},
                       {"NETMAIL/", ""},
                       // W3 goes in 9 days and W4 in 10: not listed.
                       {"NETMAIL/2.msg", SysopReport(at,
                                                     "Adding W4 to Kill que\rNo areas removed\r"
                                                     "4 areas now in que file\r\r"
                                                     "Areas to be removed within 5 days:\r"
                                                     "W1 from 2:280/2 on 12-30-2026\r"
                                                     "W2 from 2:280/3 on 01-02-2027")},
                   });

  // A night with nothing due within the days has no section and, without
  // BLANK, no report. A newly queued area counts once DAYS is within WARN.
  ScratchDir quiet;
  const std::string quiet_config = CrLf({"DAYS 10", "WARN 9"});
  const std::string quiet_queue = CrLf({"W1 12-29-2026"});
  quiet.Write("AreaFix.Ctl", kTwoUplinks);
  quiet.Write("Echoreap.Cfg", quiet_config);
  quiet.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\W1 W1 2:280/2"}));
  quiet.Write("Echoreap.Que", quiet_queue);
  quiet.MakeDir("NETMAIL");
  r = RunEchoreapIn(quiet.path(), {}, at.Options());  // W1 goes in 10 days
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(quiet.List("NETMAIL"), std::vector<std::string>{});
  quiet.Write("Echoreap.Cfg", CrLf({"DAYS 7", "WARN 7"}));
  quiet.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\W5 W5 2:280/2"}));
  r = RunEchoreapIn(quiet.path(), {}, at.Options());
  ASSERT_EQ(quiet.List("NETMAIL"), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(quiet.Read("NETMAIL/2.msg"),
            SysopReport(at,
                        "Adding W5 to Kill que\rNo areas removed\r1 area now in que file\r\r"
                        "Areas to be removed within 7 days:\rW5 from 2:280/2 on 01-05-2027"));
}

// BLANK keeps the report of a quiet night by itself; the warning section is
// written all the same, after the queue count.
TEST(HubWarning, SectionIsWrittenWithBlank) {
  ScratchDir node;
  const std::string config = CrLf({"DAYS 5", "WARN 2", "BLANK"});
  const std::string areas = CrLf({"; areas", "#MSG\\WA WA 2:280/2", "#MSG\\WB WB 2:280/2",
                                  "#MSG\\WC WC 2:280/3", "#MSG\\WD WD 2:280/2"});
  const std::string queue =
      CrLf({"WA 12-16-2026", "WB 12-17-2026", "WC 12-18-2026", "WD 12-19-2026"});
  WriteNode(node, {.control = kTwoUplinks, .settings = config, .areas = areas, .queue = queue});

  const Moment at{2026, 12, 20};
  ProgramResult r =
      ExpectRun(node, at, 0,
                "Reading AreaFix control file\nDelete echos after 5 days\nReading AREAS.BBS\n"
                "No areas removed\n"
                "Areas to be removed within 2 days:\n"
                "WA from 2:280/2 on 12-21-2026\nWB from 2:280/2 on 12-22-2026\n"
                "Next retirement: WA on 12-21-2026\n");
  ExpectTree(node, {
                       {"AreaFix.Ctl", kTwoUplinks},
                       {"Echoreap.Cfg", config},
                       {"AREAS.BBS", areas},
                       {"Echoreap.Que", kQueueHead + queue},
                       {"Echoreap.Bak", queue},
                       {"NETMAIL/", ""},
                       {"NETMAIL/2.msg", SysopReport(at,
                                                     "No areas removed\r"
                                                     "4 areas now in que file\r\r"
                                                     "Areas to be removed within 2 days:\r"
                                                     "WA from 2:280/2 on 12-21-2026\r"
                                                     "WB from 2:280/2 on 12-22-2026")},
                   });

  // The next night WA goes; the section follows the count of a report kept
  // for its removal, BLANK or not.
  node.Write("MSG/WA/2.msg", "x");
  const Moment next{2026, 12, 21};
  r = ExpectRun(node, next, 2,
                "Reading AreaFix control file\nDelete echos after 5 days\nReading AREAS.BBS\n"
                "Deleting WA from 2:280/2\n1 area removed\n"
                "Areas to be removed within 2 days:\n"
                "WB from 2:280/2 on 12-22-2026\nWC from 2:280/3 on 12-23-2026\n"
                "Next retirement: WB on 12-22-2026\n");
  EXPECT_EQ(node.Read("NETMAIL/3.msg"), SysopReport(next,
                                                    "Deleting WA from 2:280/2\r"
                                                    "\r1 area removed\r3 areas now in que file\r\r"
                                                    "Areas to be removed within 2 days:\r"
                                                    "WB from 2:280/2 on 12-22-2026\r"
                                                    "WC from 2:280/3 on 12-23-2026"));
}

// Values outside the ranges are refused with a warning and change nothing.
TEST(HubWarning, DayCountsOutsideTheirRangesAreRefused) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", CrLf({"WARN 3", "WARN 0", "WARN 31", "WARN", "WARN 2.5",
                                   "QUARANTINE 366", "QUARANTINE 0", "QUARANTINE 365"}));
  node.Write("AREAS.BBS", CrLf({"; areas"}));
  node.MakeDir("NETMAIL");
  ProgramResult r = RunEchoreapIn(node.path(), {"-B"}, kAt.Options());
  EXPECT_EQ(r.status, 0);
  for (const char* line : {"\nWarning: Ignoring WARN 0; it takes 1 to 30 days\n",
                           "\nWarning: Ignoring WARN 31; it takes 1 to 30 days\n",
                           "\nWarning: Ignoring WARN ; it takes 1 to 30 days\n",
                           "\nWarning: Ignoring WARN 2.5; it takes 1 to 30 days\n",
                           "\nWarning: Ignoring QUARANTINE 366; it takes 1 to 365 days\n",
                           "\nWarning: Ignoring QUARANTINE 0; it takes 1 to 365 days\n",
                           "\nWarn of areas to be removed within 3 days\n",
                           "\nRetired areas quarantined for 365 days\n"}) {
    EXPECT_NE(r.output.find(line), std::string::npos) << line;
  }
}

// A retired area that comes back within the quarantine goes again at once;
// entries older than the quarantine are dropped.
TEST(HubQuarantine, ReturningAreaIsRetiredAtOnce) {
  ScratchDir node;
  const std::string config = CrLf({"QUARANTINE 30"});
  const std::string areas = CrLf({
      "; areas",
      "#MSG\\Q1 Q1 2:280/2",  // retired 20 days ago, waiting again: retired now
      "#MSG\\Q2 Q2 2:280/2",  // retired 50 days ago: queued as any new area
      "#MSG\\Q4 Q4 2:280/2",  // due in the queue: retired and remembered
      "#MSG\\Q5 Q5 2:280/9",  // back, but from no forward link: queued
  });
  const std::string queue = CrLf({"Q1 12-20-2026", "Q4 12-01-2026"});
  const std::string retired = CrLf({"; Format: <area name> <date retired>", ";", "Q1 12-01-2026",
                                    "Q2 11-01-2026", "q3 12-10-2026", "BAD LINE", "Q5 12-15-2026"});
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Que", queue);
  node.Write("Echoreap.Ret", retired);
  node.Write("MSG/Q1/2.msg", "x");
  node.Write("MSG/Q4/2.msg", "x");
  node.MakeDir("NETMAIL");

  ProgramResult r =
      ExpectRun(node, kAt, 2,
                "Reading AreaFix control file\nDelete echos after 3 days\n"
                "Warning: Dropping bad line of Echoreap.Ret: BAD LINE\nReading AREAS.BBS\n"
                "Deleting Q1 from 2:280/2\nAdding Q2 to Kill que\nDeleting Q4 from 2:280/2\n"
                "Adding Q5 to Kill que\n2 areas removed\nNext retirement: Q2 on 12-24-2026\n");
  ExpectTree(
      node,
      {
          {"AreaFix.Ctl", kTwoUplinks},
          {"Echoreap.Cfg", config},
          {"AREAS.BBS", CrLf({"; areas", "#MSG\\Q2 Q2 2:280/2", "#MSG\\Q5 Q5 2:280/9"})},
          {"AREAS.Bak", areas},
          {"Echoreap.Que", kQueueHead + CrLf({"Q2 12-21-2026", "Q5 12-21-2026"})},
          {"Echoreap.Bak", queue},
          {"Echoreap.Ret", CrLf({"; Format: <area name> <date retired>", ";", "Q1 12-21-2026",
                                 "Q3 12-10-2026", "Q5 12-15-2026", "Q4 12-21-2026"})},
          {"Echoreap.Ret.Bak", retired},
          {"MSG/", ""},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg", SysopReport(kAt,
                                        "Deleting Q1 from 2:280/2 (came back, retired "
                                        "12-01-2026)\r"
                                        "Adding Q2 to Kill que\rDeleting Q4 from 2:280/2\r"
                                        "Adding Q5 to Kill que\r"
                                        "\r2 areas removed\r2 areas now in que file")},
          {"NETMAIL/3.msg", Request(kAt.AfterFirst(1), "AreaFix", "SECRET", kUp2, "-Q1\r-Q4\r")},
      });

  // Without QUARANTINE the file is neither read nor written, and a returning
  // area waits like any other.
  ScratchDir plain;
  const std::string plain_areas = CrLf({"; areas", "#MSG\\Q1 Q1 2:280/2"});
  plain.Write("AreaFix.Ctl", kTwoUplinks);
  plain.Write("AREAS.BBS", plain_areas);
  plain.Write("Echoreap.Ret", retired);
  plain.MakeDir("NETMAIL");
  r = RunEchoreapIn(plain.path(), {}, kAt.Options());
  EXPECT_EQ(r.status, 0);
  ExpectTree(plain, {
                        {"AreaFix.Ctl", kTwoUplinks},
                        {"AREAS.BBS", plain_areas},
                        {"Echoreap.Que", kQueueHead + CrLf({"Q1 12-21-2026"})},
                        {"Echoreap.Ret", retired},
                        {"NETMAIL/", ""},
                    });
}

// The file of retired areas is replaced like the queue, but it never
// spoils a finished run: when the new one cannot be written the old one
// stays at its name and as the backup, a warning names the areas this run
// does not remember, and the run ends with the status of its retirements,
// its report complete. A backup that cannot be made goes without, with a
// warning. One that cannot be read stops the run before anything is done.
TEST(HubQuarantine, FileThatCannotBeWrittenWarnsOneThatCannotBeReadStopsTheRun) {
  const std::string areas = CrLf({"; areas", "#MSG\\Q1 Q1 2:280/2", "#MSG\\Q2 Q2 2:280/2"});
  const std::string retired = CrLf({"Q9 12-20-2026"});
  const std::string report =
      SysopReport(kAt, "Deleting Q1 from 2:280/2\rDeleting Q2 from 2:280/2\r\r2 areas removed");
  const std::string request = Request(kAt.AfterFirst(1), "AreaFix", "SECRET", kUp2, "-Q1\r-Q2\r");
  struct Case {
    const char* blocked;  // a directory at this name
    std::string warning;
    std::string ret, ret_backup;  // the files afterwards
  } cases[] = {
      {"Echoreap.Re$", "Warning: Error writing new Echoreap.Ret file; not remembered: Q1 Q2",
       retired, retired},
      {"Echoreap.Ret.Bak",
       "Warning: Could not make the backup Echoreap.Ret.Bak; Echoreap.Ret is replaced without one",
       CrLf({"; Format: <area name> <date retired>", ";", "Q9 12-20-2026", "Q1 12-21-2026",
             "Q2 12-21-2026"}),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    ScratchDir node;
    const std::string config = CrLf({"QUARANTINE 30", "LOG Echoreap.Log"});
    node.Write("AreaFix.Ctl", kTwoUplinks);
    node.Write("Echoreap.Cfg", config);
    node.Write("AREAS.BBS", areas);
    node.Write("Echoreap.Ret", retired);
    node.Write("MSG/Q1/2.msg", "x");
    node.Write("MSG/Q2/2.msg", "x");
    node.MakeDir("NETMAIL");
    node.MakeDir(c.blocked);
    ProgramResult r =
        ExpectRun(node, kAt, 2,
                  "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n"
                  "Deleting Q1 from 2:280/2\nDeleting Q2 from 2:280/2\n2 areas removed\n" +
                      c.warning + "\n",
                  {"-I"});
    Tree tree = {
        {"AreaFix.Ctl", kTwoUplinks},
        {"Echoreap.Cfg", config},
        {"AREAS.BBS", CrLf({"; areas"})},
        {"AREAS.Bak", areas},
        {"Echoreap.Log", RunLog(kAt, {{'+', "Deleting Q1 from 2:280/2"},
                                      {'+', "Deleting Q2 from 2:280/2"},
                                      {'+', "2 areas removed"},
                                      {':', c.warning}})},
        {"Echoreap.Ret", c.ret},
        {"MSG/", ""},
        {"NETMAIL/", ""},
        {"NETMAIL/2.msg", report},
        {"NETMAIL/3.msg", request},
        {std::string(c.blocked) + "/", ""},
    };
    if (!c.ret_backup.empty()) tree["Echoreap.Ret.Bak"] = c.ret_backup;
    ExpectTree(node, tree);
  }

  ScratchDir unreadable;
  unreadable.Write("AreaFix.Ctl", kTwoUplinks);
  unreadable.Write("Echoreap.Cfg", CrLf({"QUARANTINE 30"}));
  unreadable.Write("AREAS.BBS", areas);
  unreadable.MakeDir("Echoreap.Ret");  // there, but no file to read
  unreadable.MakeDir("NETMAIL");
  auto before = unreadable.Snapshot();
  ProgramResult r = RunEchoreapIn(unreadable.path(), {"-I"}, kAt.Options());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\nError!  Could not read Echoreap.Ret\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(unreadable.Snapshot(), before);
}

// The file of retired areas is read as strictly as the queue: a comment,
// indented or not, is no entry, and a tag listed twice keeps its latest
// date whatever the order of its lines.
TEST(HubQuarantine, FileIsReadStrictly) {
  ScratchDir node;
  const std::string config = CrLf({"QUARANTINE 30"});
  const std::string areas = CrLf({
      "; areas",
      "#MSG\\Q1 Q1 2:280/2",    // retired 1 day ago by its later date: goes at once
      "#MSG\\SEMI ;D 2:280/2",  // no entry names it: queued
  });
  const std::string retired = CrLf({"; Format: <area name> <date retired>", ";", "  ;d 12-01-2026",
                                    "Q1 12-20-2026", "q1 11-01-2026"});
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Ret", retired);
  node.Write("MSG/Q1/2.msg", "x");
  node.MakeDir("NETMAIL");

  ProgramResult r =
      ExpectRun(node, kAt, 2,
                "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
                "Deleting Q1 from 2:280/2\nAdding ;D to Kill que\n1 area removed\n"
                "Next retirement: ;D on 12-24-2026\n");
  ExpectTree(
      node,
      {
          {"AreaFix.Ctl", kTwoUplinks},
          {"Echoreap.Cfg", config},
          {"AREAS.BBS", CrLf({"; areas", "#MSG\\SEMI ;D 2:280/2"})},
          {"AREAS.Bak", areas},
          {"Echoreap.Que", kQueueHead + CrLf({";D 12-21-2026"})},
          {"Echoreap.Ret", CrLf({"; Format: <area name> <date retired>", ";", "Q1 12-21-2026"})},
          {"Echoreap.Ret.Bak", retired},
          {"MSG/", ""},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg", SysopReport(kAt,
                                        "Deleting Q1 from 2:280/2 (came back, retired "
                                        "12-20-2026)\rAdding ;D to Kill que\r"
                                        "\r1 area removed\r1 area now in que file")},
          {"NETMAIL/3.msg", Request(kAt.AfterFirst(1), "AreaFix", "SECRET", kUp2, "-Q1\r")},
      });
}

// Every feature shows in the dry run as in the real run, and the dry run
// changes nothing.
TEST(HubDryRun, ShowsEveryFeatureAndChangesNothing) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg", CrLf({"PASSIVE 2:280/7", "SHAREDFEEDS", "ROBOT 2:280/3 AreaMgr",
                                   "WARN 5", "QUARANTINE 30"}));
  node.Write("AREAS.BBS",
             CrLf({"; areas", "#MSG\\P1 P1 2:280/2 2:280/7", "#MSG\\S1 S1 2:280/3 2:280/2",
                   "#MSG\\Q1 Q1 2:280/2", "#MSG\\W1 W1 2:280/2"}));
  node.Write("Echoreap.Que", CrLf({"P1 12-01-2026", "S1 12-01-2026", "W1 12-20-2026"}));
  node.Write("Echoreap.Ret", CrLf({"Q1 12-10-2026"}));
  for (const char* f : {"MSG/P1/2.msg", "MSG/S1/2.msg", "MSG/Q1/2.msg"}) node.Write(f, "x");
  node.MakeDir("NETMAIL");
  auto before = node.Snapshot();

  ProgramResult debug = RunEchoreapIn(node.path(), {"-N", "-B"}, kAt.Options());
  EXPECT_EQ(debug.status, 2) << debug.output;
  EXPECT_EQ(node.Snapshot(), before);
  for (const char* line :
       {"\nPassive links 2:280/7\n", "\nShared feeds are retired at every uplink\n",
        "\nAreaFix requests to 2:280/3 go to AreaMgr\n",
        "\nWarn of areas to be removed within 5 days\n",
        "\nRetired areas quarantined for 30 days\n", "\nReading Echoreap.Ret\n",
        "\nUnused area P1\nDiscounting passive link 2:280/7\n",
        "\nStarting AreaFix message to 2:280/3 for AreaMgr\n",
        "\nWriting new Echoreap.Ret file\n"}) {
    EXPECT_NE(debug.output.find(line), std::string::npos) << line;
  }

  ProgramResult dry = RunEchoreapIn(node.path(), {"-N"}, kAt.Options());
  EXPECT_EQ(node.Snapshot(), before);
  const std::string shown =
      "Reading AREAS.BBS\nDeleting P1 from 2:280/2\n"
      "Deleting S1 from 2:280/3\nDeleting S1 from 2:280/2\nDeleting Q1 from 2:280/2\n"
      "3 areas removed\nAreas to be removed within 5 days:\nW1 from 2:280/2 on 12-23-2026\n"
      "Next retirement: W1 on 12-23-2026\n";
  EXPECT_NE(dry.output.find(shown), std::string::npos) << dry.output;
  ProgramResult real = RunEchoreapIn(node.path(), {}, kAt.Options());
  EXPECT_EQ(real.status, dry.status);
  EXPECT_EQ(real.output,
            dry.output.substr(std::string("Dry run: nothing will be changed\n").size()));
  StoredMessage request;
  ASSERT_TRUE(ParseStoredMessage(node.Read("NETMAIL/4.msg"), &request));
  EXPECT_EQ(request.toUserName, "AreaMgr");
}

}  // namespace
}  // namespace echoreap::testing

// A crashmail node (SYSTEMTYPE CRASHMAIL): the areas file is crashmail's own
// configuration. A retired area's record (its AREA line and every area
// keyword line after it up to the next AREA, NETMAIL or LOCALAREA line)
// leaves the file and every other byte stays; mandatory, unconfirmed,
// stored, template and BAD areas are never retired; the netmail directory
// must be one of crashmail's *.MSG NETMAIL areas.
#include <gtest/gtest.h>

#include <string>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kControl = CrLf({
    "% AreaFix control file of 2:280/1",
    "ADDRESS 2:280/1",
    "NETMAIL NETMAIL",
    "AREASFILE crashmail.prefs",
    "SYSOP Ina Sysop",
    "SYSTEMTYPE CRASHMAIL",
    "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET",
    "FORWARD_LIST * UPLINK2.NA 1:100/5 \"old oak\"",
});

// Pieces of a configuration in the shape of crashmail's example.prefs, LF
// line ends as crashmail writes them.
const std::string kHead =
    "; Configuration of 2:280/1 for CrashMail II\n"
    ";\n"
    "SYSOP \"Ina Sysop\"\n"
    "LOGFILE \"crashmail.log\"\n"
    "DEFAULTZONE 2\n"
    "AKA 2:280/1\n"
    "DOMAIN \"FidoNet\"\n"
    "\n"
    "NODE 2:280/2.0 \"\" \"\" AUTOADD\n"
    "AREAFIXINFO \"\" \"\" \"\" \"\"\n"
    "NODE 1:100/5 \"\" \"\"\n"
    "NODE 2:280/10 \"\" \"\" NOTIFY\n"
    "NODE 2:280/11 \"\" \"\"\n"
    "NODE 2:999/9 \"\" \"\"\n"
    "\n"
    "; Areas\n"
    "; =====\n"
    "NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"\n"
    "\n"
    "AREA \"BAD\" 2:280/1 MSG \"bad\"\n"
    "AREA \"DEFAULT\" 2:280/1\n"
    "EXPORT %2:280/2\n"
    "AREA \"DEFAULT_A\" 2:280/1\n"
    "EXPORT 2:280/2\n"
    "\n"
    "AREA \"R28.CHAT\" 2:280/1.0\n"
    "EXPORT %2:280/2.0 10 11\n"
    "DESCRIPTION \"Region chat\"\n"
    "GROUP A\n"
    "\n";
const std::string kOldGames =
    "AREA \"OLD.GAMES\" 2:280/1.0\n"
    "EXPORT %2:280/2.0\n";
const std::string kBetween = "; a comment between the lines of a record\n";
const std::string kOldGamesRest =
    "DESCRIPTION \"Old games\"\n"
    "GROUP A\n"
    "\n";
const std::string kTrains =
    "  Area ZONE1.TRAINS 2:280/1\n"
    "\texport %1:100/5\n";
const std::string kNodeInside = "NODE 2:280/12 \"\" \"\"\n";
const std::string kTrainsRest = "KEEPDAYS 10\n";
const std::string kKept =
    "\n"
    "AREA \"SYSOP.NEWS\" 2:280/1\n"
    "EXPORT %2:280/2 2:280/2.0\n"
    "MANDATORY\n"
    "\n"
    "AREA \"NEW.IDLE\" 2:280/1.0\n"
    "EXPORT %2:280/2.0\n"
    "UNCONFIRMED\n"
    "\n"
    "AREA \"LOCAL.STUFF\" 2:280/1 MSG \"msg/local\"\n"
    "EXPORT 2:280/2\n"
    "\n"
    "AREA \"STRANGER\" 2:280/1\n"
    "EXPORT %2:999/9\n"
    "\n"
    "LOCALAREA \"MINE\" 2:280/1 MSG \"msg/mine\"\n"
    "\n";
const std::string kDupOne =
    "AREA \"DUP.ONE\" 2:280/1\n"
    "EXPORT %2:280/2.0 .0\n";

const std::string kPrefs = kHead + kOldGames + kBetween + kOldGamesRest + kTrains + kNodeInside +
                           kTrainsRest + kKept + kDupOne;

void MakeNode(const ScratchDir& node, const std::string& prefs) {
  node.Write("AreaFix.Ctl", kControl);
  node.Write("crashmail.prefs", prefs);
  node.MakeDir("NETMAIL");
  node.MakeDir("msg/local");
}

TEST(CrashmailNode, RetiresPassthroughRecordsAndKeepsEveryOtherByte) {
  ScratchDir node;
  MakeNode(node, kPrefs);
  Tree tree = TreeOf(node);

  const Moment at{2026, 12, 21, 3, 30, 0};
  ProgramResult r =
      ExpectRun(node, at, 2,
                "Reading AreaFix control file\nDelete echos immediately\nReading crashmail.prefs\n"
                "Deleting OLD.GAMES from 2:280/2\nDeleting ZONE1.TRAINS from 1:100/5\n"
                "Warning: Can't remove STRANGER from 2:999/9; no forwarding list exists for link\n"
                "Deleting DUP.ONE from 2:280/2\n3 areas removed\n",
                {"-I"});

  // The records of OLD.GAMES, ZONE1.TRAINS and DUP.ONE are gone; the comment
  // within the first and the NODE line within the second stay.
  tree["crashmail.prefs"] = kHead + kBetween + "\n" + kNodeInside + kKept;
  tree["crashmail.prefs.Bak"] = kPrefs;
  tree["NETMAIL/2.msg"] =
      Netmail("Ina Sysop", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
              "Deleting OLD.GAMES from 2:280/2\rDeleting ZONE1.TRAINS from 1:100/5\r"
              "Deleting DUP.ONE from 2:280/2\r\r3 areas removed");
  tree["NETMAIL/3.msg"] = Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1},
                                  {280, 2}, "-OLD.GAMES\r-DUP.ONE\r");
  tree["NETMAIL/4.msg"] =
      Netmail("AreaFix", "\"old oak\"", 257, at.AfterFirst(2), "2:280/1", {280, 1}, {100, 5},
              "-ZONE1.TRAINS\r", "\x01INTL 1:100/5 2:280/1\r");
  ExpectTree(node, tree);
}

// CR LF line ends stay CR LF; the area waits DAYS days in the queue like an
// AREAS.BBS line, and SYSTEMTYPE CRASHMAIL may come from Echoreap.Cfg.
TEST(CrashmailNode, QueuedFirstRetiredLaterCrLfKept) {
  ScratchDir node;
  const std::string control =
      CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE crashmail.prefs", "SYSOP Ina Sysop",
            "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET"});
  const std::string prefs = CrLf({
      "NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"",
      "NODE 2:280/2 \"\" \"\"",
      "AREA \"QUIET\" 2:280/1.0",
      "EXPORT %2:280/2.0",
      "; stays",
      "AREA \"BUSY\" 2:280/1",
      "EXPORT %2:280/2 3",
  });
  node.Write("AreaFix.Ctl", control);
  node.Write("Echoreap.Cfg", CrLf({"SYSTEMTYPE CRASHMAIL", "DAYS 3"}));
  node.Write("crashmail.prefs", prefs);
  node.MakeDir("NETMAIL");

  const Moment first{2026, 12, 21};
  ProgramResult r =
      ExpectRun(node, first, 0,
                "Reading AreaFix control file\nDelete echos after 3 days\nReading crashmail.prefs\n"
                "Adding QUIET to Kill que\nNo areas removed\n"
                "Next retirement: QUIET on 12-24-2026\n");
  EXPECT_EQ(node.Read("crashmail.prefs"), prefs);
  EXPECT_FALSE(node.Exists("crashmail.prefs.Bak"));
  EXPECT_EQ(node.Read("Echoreap.Que"), kQueueHead + "QUIET 12-21-2026\r\n");

  const Moment waiting{2026, 12, 23};
  EXPECT_EQ(RunEchoreapIn(node.path(), {}, waiting.Options()).status, 0);
  EXPECT_EQ(node.Read("crashmail.prefs"), prefs);

  const Moment due{2026, 12, 24};
  r = RunEchoreapIn(node.path(), {}, due.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(node.Read("crashmail.prefs"),
            CrLf({"NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"", "NODE 2:280/2 \"\" \"\"",
                  "; stays", "AREA \"BUSY\" 2:280/1", "EXPORT %2:280/2 3"}));
  EXPECT_EQ(node.Read("crashmail.prefs.Bak"), prefs);
  EXPECT_EQ(node.Read("NETMAIL/3.msg"), Netmail("AreaFix", "SECRET", 257, due.AfterFirst(1),
                                                "2:280/1", {280, 1}, {280, 2}, "-QUIET\r"));
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
}

// The netmail directory must be a *.MSG NETMAIL area of crashmail's; else
// the run stops before it writes anything. A crashmail name is relative to
// the configuration's directory; DOS names of Echoreap's are resolved.
TEST(CrashmailNode, NetmailDirectoryMustBeAMsgNetmailArea) {
  struct Case {
    std::string netmail_lines;  // crashmail's NETMAIL lines; $ is the node's path
    std::string netmail;        // NETMAIL of AreaFix.Ctl
    std::string error;          // the last console line; empty: the run goes on
  } cases[] = {
      {"", "NETMAIL",
       "Error!  No NETMAIL area of crashmail.prefs is the netmail directory NETMAIL\\"},
      {"NETMAIL \"NETMAIL\" 2:280/1 MSG \"other\"\n", "NETMAIL",
       "Error!  No NETMAIL area of crashmail.prefs is the netmail directory NETMAIL\\"},
      {"NETMAIL \"NET\" 2:280/1 JAM \"NETMAIL\"\n", "NETMAIL",
       "Error!  The NETMAIL area NET of crashmail.prefs is a JAM area, not a *.MSG area"},
      {"NETMAIL \"NETJAM\" 2:280/1 JAM \"other\"\nnetmail \"NETMAIL\" 2:280/1 msg "
       "\"$/sub/../NETMAIL\"\n",
       "NETMAIL", ""},
      {"NETMAIL \"NETMAIL\" 2:280/1 MSG \"$/NETMAIL\"\n", "C:\\netmail\\", ""},
      {"NETMAIL \"NETMAIL\" 2:280/1 MSG \"./NETMAIL/\"\n", "netmail", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.netmail_lines + c.netmail);
    ScratchDir node;
    std::string lines = c.netmail_lines;
    for (size_t at = lines.find('$'); at != std::string::npos; at = lines.find('$')) {
      lines.replace(at, 1, node.path());
    }
    node.Write("AreaFix.Ctl",
               CrLf({"ADDRESS 2:280/1", "NETMAIL " + c.netmail, "AREASFILE crashmail.prefs",
                     "SYSTEMTYPE CRASHMAIL", "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET"}));
    node.Write("crashmail.prefs",
               "NODE 2:280/2 \"\" \"\"\n" + lines + "AREA \"QUIET\" 2:280/1\nEXPORT %2:280/2\n");
    node.MakeDir("NETMAIL");
    node.MakeDir("other");
    node.MakeDir("sub");
    Tree before = TreeOf(node);
    const Moment at{2026, 12, 21};
    ProgramResult r =
        RunEchoreapIn(node.path(), {"-I"}, at.Options({{"ECHOREAP_DRIVE_C", node.path()}}));
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(node.Exists("NETMAIL/3.msg"));
      continue;
    }
    ExpectStoppedUnchanged(node, r, c.error, before);
  }
}

// An EXPORT line crashmail itself would refuse (a word that is no node, a
// line that begins with an abbreviation) keeps its record, with the warning
// of a bad areas line; so does a dry run everything.
TEST(CrashmailNode, UnreadableRecordKeptAndDryRunChangesNothing) {
  ScratchDir node;
  const std::string prefs =
      "NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"\n"
      "NODE 2:280/2 \"\" \"\"\n"
      "AREA \"ODD\" 2:280/1\n"
      "EXPORT 2\n"
      "AREA \"ODDER\" 2:280/1\n"
      "EXPORT %2:280/2 ;comment\n"
      "AREA \"GOES\" 2:280/1\n"
      "EXPORT %2:280/2\n";
  MakeNode(node, prefs);
  Tree before = TreeOf(node);
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I", "-N", "-B"}, at.Options());
  EXPECT_EQ(r.status, 2);
  const std::string& out = r.output;
  EXPECT_NE(out.find("Bad line in Areas file\nEXPORT 2\nBad line in Areas file\n"
                     "EXPORT %2:280/2 ;comment\nUnused area GOES\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Deleting GOES from 2:280/2\n"), std::string::npos);
  ExpectTree(node, before);

  r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(node.Read("crashmail.prefs"), prefs.substr(0, prefs.find("AREA \"GOES\"")));
}

// crashmail's own node settings count: a NODE line flagged PASSIVE is a
// passive link, the REMOTEAF name of a forward link names its robot; and
// the hub settings of Echoreap.Cfg (here SHAREDFEEDS) apply to the records.
TEST(CrashmailNode, PassiveNodesRobotNamesAndSharedFeeds) {
  ScratchDir node;
  const std::string head =
      "NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"\n"
      "NODE 2:280/2 \"\" \"\"\n"
      "REMOTEAF \"AreaMgr\" \"NOTUSED\"\n"
      "NODE 1:100/5 \"\" \"\"\n"
      "REMOTEAF \"Area\x01Fix\" \"\"\n"  // refused: the requests go to AreaFix
      "NODE 2:280/10 \"\" \"\" NOTIFY PASSIVE\n"
      "NODE 2:280/11 \"\" \"\"\n";
  const std::string paused = "AREA \"PAUSED\" 2:280/1\nEXPORT %2:280/2 10\n";
  const std::string shared = "AREA \"SHARED\" 2:280/1\nEXPORT %2:280/2 1:100/5\n";
  const std::string read = "AREA \"READ\" 2:280/1\nEXPORT %2:280/2 10 11\n";
  MakeNode(node, head + paused + shared + read);
  node.Write("Echoreap.Cfg", CrLf({"SHAREDFEEDS"}));
  const Moment at{2026, 12, 21};
  ProgramResult r =
      ExpectRun(node, at, 2,
                "Reading AreaFix control file\nDelete echos immediately\nReading crashmail.prefs\n"
                "Warning: Ignoring REMOTEAF name with a control character for 1:100/5\n"
                "Deleting PAUSED from 2:280/2\nDeleting SHARED from 2:280/2\n"
                "Deleting SHARED from 1:100/5\n2 areas removed\n",
                {"-I"});
  EXPECT_EQ(node.Read("crashmail.prefs"), head + read);
  EXPECT_EQ(node.Read("NETMAIL/3.msg"),
            Netmail("AreaMgr", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1}, {280, 2},
                    "-PAUSED\r-SHARED\r"));
  EXPECT_EQ(node.Read("NETMAIL/4.msg"),
            Netmail("AreaFix", "\"old oak\"", 257, at.AfterFirst(2), "2:280/1", {280, 1}, {100, 5},
                    "-SHARED\r", "\x01INTL 1:100/5 2:280/1\r"));
  EXPECT_NE(
      node.Read("NETMAIL/2.msg").find("Deleting PAUSED from 2:280/2 (passive links 2:280/10)\r"),
      std::string::npos);
}

// An area in two records and a node in two NODE lines are judged as
// crashmail reads them: by the first record of the area and the first NODE
// line of the node. A tag that no AreaFix line can carry (a blank, a
// control character) is never queued or retired.
TEST(CrashmailNode, AreasAndNodesAreJudgedAsCrashmailReadsThem) {
  ScratchDir node;
  const std::string prefs =
      "NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"\n"
      "NODE 2:280/2 \"\" \"\"\n"
      "NODE 2:280/7 \"\" \"\"\n"
      "NODE 2:280/10 \"\" \"\"\n"
      "NODE 2:280/7 \"\" \"\" PASSIVE\n"
      "NODE 2:280/2.0 \"\" \"\"\n"
      "REMOTEAF \"AreaMgr\" \"\"\n"
      "AREA \"TWICE\" 2:280/1\n"
      "EXPORT %2:280/2 2:280/10\n"
      "AREA \"SEVEN\" 2:280/1\n"
      "EXPORT %2:280/2 2:280/7\n"
      "AREA \"twice\" 2:280/1\n"
      "EXPORT %2:280/2\n"
      "AREA \"OLD GAMES\" 2:280/1\n"
      "EXPORT %2:280/2\n"
      "AREA \"NEW\x01GAMES\" 2:280/1\n"
      "EXPORT %2:280/2\n";
  const std::string goes = "AREA \"GOES\" 2:280/1\nEXPORT %2:280/2\n";
  MakeNode(node, prefs + goes);
  const std::string warnings =
      "Warning: Ignoring line 5 of crashmail.prefs: a second NODE line for 2:280/7\n"
      "Warning: Ignoring line 6 of crashmail.prefs: a second NODE line for 2:280/2\n"
      "Warning: TWICE stands in the areas file more than once; it is left alone\n";

  // Waiting: GOES alone is queued.
  const Moment first{2026, 12, 21};
  ProgramResult r = ExpectRun(
      node, first, 0,
      "Reading AreaFix control file\nDelete echos after 3 days\nReading crashmail.prefs\n" +
          warnings +
          "Adding GOES to Kill que\nNo areas removed\nNext retirement: GOES on 12-24-2026\n");
  const std::string queue = kQueueHead + "GOES 12-21-2026\r\n";
  Tree tree = TreeOf(node);
  EXPECT_EQ(tree["Echoreap.Que"], queue);
  EXPECT_EQ(tree["crashmail.prefs"], prefs + goes);

  // The debug lines say why the two tags are left alone.
  const Moment at{2026, 12, 22};
  r = RunEchoreapIn(node.path(), {"-I", "-N", "-B"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("\nLeaving OLD GAMES alone: an AreaFix request cannot carry a tag with "
                          "a blank\nLeaving NEW\x01GAMES alone: an AreaFix request cannot carry a "
                          "tag with a control character\nUnused area GOES\n"),
            std::string::npos)
      << r.output;
  ExpectTree(node, tree);

  // At once: GOES alone goes, to the robot of the first NODE line of 2:280/2.
  r = ExpectRun(
      node, at, 2,
      "Reading AreaFix control file\nDelete echos immediately\nReading crashmail.prefs\n" +
          warnings + "Deleting GOES from 2:280/2\n1 area removed\n",
      {"-I"});
  tree.erase("Echoreap.Que");
  tree["Echoreap.Bak"] = queue;
  tree["crashmail.prefs"] = prefs;
  tree["crashmail.prefs.Bak"] = prefs + goes;
  tree["NETMAIL/2.msg"] =
      Netmail("Ina Sysop", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
              "Deleting GOES from 2:280/2\r\r1 area removed");
  tree["NETMAIL/3.msg"] =
      Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1}, {280, 2}, "-GOES\r");
  ExpectTree(node, tree);
}

}  // namespace
}  // namespace echoreap::testing

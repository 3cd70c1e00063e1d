// The queue file across runs: which entry an area takes, stale entries,
// entries beyond any fixed table size, a queue with nothing left to keep, and
// entries of areas that go at once with a day counter of 0.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kControl = kOneUplinkControl;
const std::string kHead =
    "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n";

// ABC, ABCD and AB are three areas: an entry belongs to the area whose tag
// is all of the entry's text before its first blank, never to an area whose
// tag only begins the entry.
TEST(KillQueueAcrossRuns, PrefixCollidingTagsEachTakeTheirOwnEntry) {
  ScratchDir node;
  const std::string areas = CrLf({
      "; areas of 2:280/1",
      "#MSG\\ABC ABC 2:280/2",
      "#MSG\\ABCD ABCD 2:280/2",
      "#MSG\\AB AB 2:280/2",
  });
  const std::string queue = kQueueHead + CrLf({"ABCD 12-01-2026", "ABC 12-20-2026"});
  WriteNode(node, {.control = kControl, .areas = areas, .queue = queue});
  for (const char* dir : {"MSG/ABC/2.msg", "MSG/ABCD/2.msg", "MSG/AB/2.msg"}) node.Write(dir, "x");

  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {}, at.Options());
  EXPECT_EQ(r.status, 2);
  // ABC (1 day) waits, ABCD (20 days) goes, AB has no entry and is queued.
  EXPECT_EQ(AfterBanner(r.output),
            kHead +
                "Deleting ABCD from 2:280/2\nAdding AB to Kill que\n1 area removed\n"
                "Next retirement: ABC on 12-23-2026\n");
  ExpectTree(node,
             {
                 {"AREAS.BBS",
                  CrLf({"; areas of 2:280/1", "#MSG\\ABC ABC 2:280/2", "#MSG\\AB AB 2:280/2"})},
                 {"AREAS.Bak", areas},
                 {"AreaFix.Ctl", kControl},
                 {"Echoreap.Que", kQueueHead + CrLf({"ABC 12-20-2026", "AB 12-21-2026"})},
                 {"Echoreap.Bak", queue},
                 {"MSG/", ""},
                 {"MSG/ABC/", ""},
                 {"MSG/ABC/2.msg", "x"},
                 {"MSG/AB/", ""},
                 {"MSG/AB/2.msg", "x"},
                 {"NETMAIL/", ""},
                 {"NETMAIL/2.msg", Netmail("John Doe", "Unused echo status report", 257, at,
                                           "2:280/1", {280, 1}, {280, 1},
                                           "Deleting ABCD from 2:280/2\rAdding AB to Kill que\r"
                                           "\r1 area removed\r2 areas now in que file")},
                 {"NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1",
                                           {280, 1}, {280, 2}, "-ABCD\r")},
             });
}

// Entries whose area the run does not meet as an unused area are reported
// and left out of the new queue file, whatever their form.
TEST(KillQueueAcrossRuns, StaleEntriesAreReportedAndDropped) {
  ScratchDir node;
  const std::string config = CrLf({"LOG Echoreap.Log"});
  const std::string areas = CrLf({
      "; areas of 2:280/1",
      "#MSG\\BUSY BUSY 2:280/2 2:280/10",
      "#MSG\\WAITING WAITING 2:280/2",
      "#MSG\\BADLINE BADLINE   ",
      "#MSG\\NOUPLINK NOUPLINK 234",
  });
  const std::string queue = CrLf({
      "; Format: <area name> <date marked inactive>",
      "; kept by hand",
      "fidonews 11-30-1991",  // its area has left the areas file
      "  ; note",             // not a comment: a ";" after blanks
      "NODATE",
      "BUSY 12-01-2026",  // in use again
      "",
      "waiting 12-20-2026",
      "BADLINE 12-01-2026",
      "NOUPLINK 12-01-2026",
  });
  WriteNode(node, {.control = kControl, .settings = config, .areas = areas, .queue = queue});

  const Moment at{2026, 12, 21};
  ProgramResult r = ExpectRun(node, at, 0,
                              kHead +
                                  "Bad line in Areas file\n"
                                  "Warning: Found no uplink for echo NOUPLINK\n"
                                  "No areas removed\n"
                                  "Removing echo FIDONEWS from que file\n"
                                  "Removing echo ; from que file\n"
                                  "Removing echo from que file\n"
                                  "Removing echo BUSY from que file\n"
                                  "Removing echo BADLINE from que file\n"
                                  "Removing echo NOUPLINK from que file\n"
                                  "Next retirement: WAITING on 12-23-2026\n");
  ExpectTree(node,
             {
                 {"AREAS.BBS", areas},
                 {"AreaFix.Ctl", kControl},
                 {"Echoreap.Cfg", config},
                 {"Echoreap.Que", kQueueHead + "WAITING 12-20-2026\r\n"},
                 {"Echoreap.Bak", queue},
                 {"Echoreap.Log", RunLog(at,
                                         {
                                             {':', "Bad line in Areas file"},
                                             {':', "Warning: Found no uplink for echo NOUPLINK"},
                                             {'+', "No areas removed"},
                                             {':', "Removing echo FIDONEWS from que file"},
                                             {':', "Removing echo ; from que file"},
                                             {':', "Removing echo from que file"},
                                             {':', "Removing echo BUSY from que file"},
                                             {':', "Removing echo BADLINE from que file"},
                                             {':', "Removing echo NOUPLINK from que file"},
                                             {'+', "Next retirement: WAITING on 12-23-2026"},
                                         })},
                 {"NETMAIL/", ""},
             });
}

// A queue date that cannot be read as a number (a year that runs past every
// day number) stops nothing: the entry counts as dated on the run date, so
// its area waits its full period again, the sysop is warned on the console
// and in the log, and the entry goes back with the run date. The area due
// before it in the file is retired as usual.
TEST(KillQueueAcrossRuns, UnreadableDateCountsAsTheRunDate) {
  const std::string dates[] = {"12-31-20d9", "12-31-2E99", "01-01-1D92"};
  for (const std::string& date : dates) {
    SCOPED_TRACE(date);
    ScratchDir node;
    const std::string config = CrLf({"LOG Echoreap.Log"});
    const std::string areas = CrLf({
        "; areas of 2:280/1",
        "#MSG\\EARLY EARLY 2:280/2",
        "#MSG\\QUIET QUIET.ECHO 2:280/2",
    });
    const std::string queue = kQueueHead + CrLf({"EARLY 12-01-2026", "QUIET.ECHO " + date});
    std::string upper = date;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string warning = "Warning: Unreadable date in Echoreap.Que: QUIET.ECHO " + upper;
    const std::string next = "Next retirement: QUIET.ECHO on 12-24-2026";  // 12-21 + 3 days
    WriteNode(node, {.control = kControl, .settings = config, .areas = areas, .queue = queue});
    node.Write("MSG/EARLY/2.msg", "x");
    node.Write("MSG/QUIET/2.msg", "y");

    const Moment at{2026, 12, 21};
    ProgramResult r = ExpectRun(
        node, at, 2,
        kHead + "Deleting EARLY from 2:280/2\n" + warning + "\n1 area removed\n" + next + "\n");
    ExpectTree(node,
               {
                   {"AREAS.BBS", CrLf({"; areas of 2:280/1", "#MSG\\QUIET QUIET.ECHO 2:280/2"})},
                   {"AREAS.Bak", areas},
                   {"AreaFix.Ctl", kControl},
                   {"Echoreap.Cfg", config},
                   {"Echoreap.Que", kQueueHead + "QUIET.ECHO 12-21-2026\r\n"},
                   {"Echoreap.Bak", queue},
                   {"Echoreap.Log", RunLog(at,
                                           {
                                               {'+', "Deleting EARLY from 2:280/2"},
                                               {':', warning},
                                               {'+', "1 area removed"},
                                               {'+', next},
                                           })},
                   {"MSG/", ""},
                   {"MSG/QUIET/", ""},
                   {"MSG/QUIET/2.msg", "y"},
                   {"NETMAIL/", ""},
                   {"NETMAIL/2.msg", Netmail("John Doe", "Unused echo status report", 257, at,
                                             "2:280/1", {280, 1}, {280, 1},
                                             "Deleting EARLY from 2:280/2\r"
                                             "\r1 area removed\r1 area now in que file")},
                   {"NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1",
                                             {280, 1}, {280, 2}, "-EARLY\r")},
               });
  }
}

// The closing line names the waiting area that goes first; of two that go on
// the same day, the one that comes first in the queue. The dry run shows it
// too, and the log has it last before "End".
TEST(KillQueueAcrossRuns, ClosingLineNamesTheAreaThatGoesFirst) {
  ScratchDir node;
  const std::string config = CrLf({"LOG Echoreap.Log"});
  const std::string areas = CrLf({"; areas", "#MSG\\ABC ABC 2:280/2", "#MSG\\LATE LATE 2:280/2",
                                  "#MSG\\NEW NEW 2:280/2", "#MSG\\ZED ZED 2:280/2"});
  const std::string queue =
      kQueueHead + CrLf({"LATE 12-20-2026", "ZED 12-19-2026", "ABC 12-19-2026"});
  WriteNode(node, {.control = kControl, .settings = config, .areas = areas, .queue = queue});

  // LATE goes on 12-23, ZED and ABC on 12-22, NEW (queued now) on 12-24.
  const Moment at{2026, 12, 21};
  const std::string next = "Next retirement: ZED on 12-22-2026";
  const std::string console = kHead + "Adding NEW to Kill que\nNo areas removed\n" + next + "\n";
  ProgramResult dry = RunEchoreapIn(node.path(), {"-N"}, at.Options());
  EXPECT_EQ(dry.status, 0);
  const std::string dry_first = "Dry run: nothing will be changed\n";
  ASSERT_EQ(dry.output.substr(0, dry_first.size()), dry_first);
  EXPECT_EQ(AfterBanner(dry.output.substr(dry_first.size())), console);
  EXPECT_FALSE(node.Exists("Echoreap.Log"));
  ProgramResult r = ExpectRun(node, at, 0, console);
  EXPECT_EQ(node.Read("Echoreap.Log"),
            RunLog(at, {{'+', "Adding NEW to Kill que"}, {'+', "No areas removed"}, {'+', next}}));
}

// A queue of comments only is an empty queue; with nothing to keep, the old
// file is left as the backup and no queue file stays. An older backup is
// replaced.
TEST(KillQueueAcrossRuns, NothingToKeepLeavesOnlyTheBackup) {
  ScratchDir node;
  const std::string areas = CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/10"});
  const std::string queue = CrLf({"; Format: <area name> <date marked inactive>", ";"});
  node.Write("AreaFix.Ctl", kControl);
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Que", queue);
  node.Write("Echoreap.Bak", "older backup\r\n");
  node.MakeDir("NETMAIL");

  ProgramResult r = RunEchoreapIn(node.path(), {}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(AfterBanner(r.output), kHead + "No areas removed\n");
  ExpectTree(node, {
                       {"AREAS.BBS", areas},
                       {"AreaFix.Ctl", kControl},
                       {"Echoreap.Bak", queue},
                       {"NETMAIL/", ""},
                   });
}

// The queue has no fixed number of slots: entries read and entries added
// beyond the 255th all go back, in slot order.
TEST(KillQueueAcrossRuns, HoldsManyMoreThan255Entries) {
  ScratchDir node;
  std::string areas = "; areas\r\n";
  std::string queue = kQueueHead;
  std::string kept = kQueueHead;
  std::string added;
  for (int i = 0; i < 300; ++i) {
    std::string tag = "OLD" + std::to_string(i);
    areas += "#MSG\\" + tag + " " + tag + " 2:280/2\r\n";
    queue += tag + " 12-20-2026\r\n";
    kept += tag + " 12-20-2026\r\n";
  }
  for (int i = 0; i < 20; ++i) {
    std::string tag = "NEW" + std::to_string(i);
    areas += "#MSG\\" + tag + " " + tag + " 2:280/2\r\n";
    kept += tag + " 12-21-2026\r\n";
    added += "Adding " + tag + " to Kill que\n";
  }
  WriteNode(node, {.control = kControl, .areas = areas, .queue = queue});

  ProgramResult r = RunEchoreapIn(node.path(), {}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(AfterBanner(r.output),
            kHead + added + "No areas removed\nNext retirement: OLD0 on 12-23-2026\n");
  EXPECT_EQ(node.Read("Echoreap.Que"), kept);
  EXPECT_EQ(node.Read("Echoreap.Bak"), queue);
  EXPECT_EQ(node.Read("AREAS.BBS"), areas);
}

// With a day counter of 0 every unused area goes at once, before the queue
// is consulted. An area that was retired never stays in the areas file, even
// when its entry is dated after the run date; an area that could not be
// retired (its uplink is no forward link) is kept exactly once.
TEST(KillQueueAcrossRuns, DayCounterZeroRetiresWhateverTheEntrySays) {
  ScratchDir node;
  const std::string areas = CrLf({
      "; areas",
      "#MSG\\FUTURE FUTURE 2:280/2",
      "#MSG\\PAST PAST 2:280/2",
      "#MSG\\FRESH FRESH 2:280/2",
      "#MSG\\NOLINK NOLINK 2:999/9",
      "#MSG\\NOLINK.OLD NOLINK.OLD 2:999/9",
  });
  const std::string queue = kQueueHead + CrLf({
                                             "FUTURE 12-31-2099",
                                             "PAST 12-01-2026",
                                             "NOLINK 12-31-2099",
                                             "NOLINK.OLD 12-01-2026",
                                         });
  WriteNode(node, {.control = kControl, .areas = areas, .queue = queue});
  for (const char* f : {"MSG/FUTURE/2.msg", "MSG/PAST/2.msg", "MSG/FRESH/2.msg", "MSG/NOLINK/2.msg",
                        "MSG/NOLINK.OLD/2.msg"}) {
    node.Write(f, "x");
  }

  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  const std::string no_link = "; no forwarding list exists for link\n";
  EXPECT_EQ(AfterBanner(r.output),
            "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n"
            "Deleting FUTURE from 2:280/2\nDeleting PAST from 2:280/2\n"
            "Deleting FRESH from 2:280/2\n"
            "Warning: Can't remove NOLINK from 2:999/9" +
                no_link + "Warning: Can't remove NOLINK.OLD from 2:999/9" + no_link +
                "3 areas removed\nNext retirement: NOLINK on 12-31-2099\n");
  ExpectTree(
      node,
      {
          {"AREAS.BBS",
           CrLf({"; areas", "#MSG\\NOLINK NOLINK 2:999/9", "#MSG\\NOLINK.OLD NOLINK.OLD 2:999/9"})},
          {"AREAS.Bak", areas},
          {"AreaFix.Ctl", kControl},
          // A kept area's entry dated ahead keeps waiting; the others
          // are gone with their areas, and nothing is added.
          {"Echoreap.Que", kQueueHead + "NOLINK 12-31-2099\r\n"},
          {"Echoreap.Bak", queue},
          {"MSG/", ""},
          {"MSG/NOLINK/", ""},
          {"MSG/NOLINK/2.msg", "x"},
          {"MSG/NOLINK.OLD/", ""},
          {"MSG/NOLINK.OLD/2.msg", "x"},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg",
           Netmail("John Doe", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
                   "Deleting FUTURE from 2:280/2\rDeleting PAST from 2:280/2\r"
                   "Deleting FRESH from 2:280/2\r\r3 areas removed\r1 area now in que file")},
          {"NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1},
                                    {280, 2}, "-FUTURE\r-PAST\r-FRESH\r")},
      });
}

}  // namespace
}  // namespace echoreap::testing

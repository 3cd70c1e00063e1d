// An unused area's road over several nightly runs: queued with the run
// date, kept waiting, retired once the day counter has passed, in both
// styles of areas file. Every file of the node is compared after each run.
#include <gtest/gtest.h>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kStored1 = "stored message one\r";
const std::string kStored2 = "stored message two\r";

TEST(AreaLifecycle, QueuedWaitingRetiredThenQuiet) {
  ScratchDir node;
  const std::string control = CrLf({
      "% AreaFix control file of 2:280/1",
      "ADDRESS 2:280/1",
      "NETMAIL NETMAIL",
      "AREASFILE AREAS.BBS",
      "SYSOP John Doe",
      "FORWARD_LIST 1 FILE 2:280/2 SECRET",
  });
  const std::string config = CrLf({"LOG Echoreap.Log"});
  // The first line is never examined; every line that stays keeps its tabs
  // once the file is rewritten.
  const std::string areas = CrLf({
      "#Areas\tof 2:280/1",
      "#MSG\\ECHO1 ECHO1 2:280/2",
      "#MSG\\BUSY\tBUSY 2:280/2\t2:280/10",
  });
  WriteNode(node, {.control = control, .settings = config, .areas = areas});
  node.Write("MSG/ECHO1/2.msg", kStored1);
  node.Write("MSG/ECHO1/3.msg", kStored2);
  node.Write("MSG/BUSY/2.msg", kStored1);

  const std::string head =
      "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n";
  Tree tree = {
      {"AREAS.BBS", areas},
      {"AreaFix.Ctl", control},
      {"Echoreap.Cfg", config},
      {"MSG/", ""},
      {"MSG/BUSY/", ""},
      {"MSG/BUSY/2.msg", kStored1},
      {"MSG/ECHO1/", ""},
      {"MSG/ECHO1/2.msg", kStored1},
      {"MSG/ECHO1/3.msg", kStored2},
      {"NETMAIL/", ""},
  };
  std::string log;

  // First night: ECHO1 is found unused and queued; the report that says so
  // is not kept, since nothing was removed.
  const Moment first{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {}, first.Options());
  EXPECT_EQ(r.status, 0);
  // It goes three days after the day it was queued.
  const std::string next = "Next retirement: ECHO1 on 12-24-2026";
  EXPECT_EQ(AfterBanner(r.output),
            head + "Adding ECHO1 to Kill que\nNo areas removed\n" + next + "\n");
  const std::string queued = kQueueHead + "ECHO1 12-21-2026\r\n";
  log += RunLog(first, {{'+', "Adding ECHO1 to Kill que"}, {'+', "No areas removed"}, {'+', next}});
  tree["Echoreap.Que"] = queued;
  tree["Echoreap.Log"] = log;
  {
    SCOPED_TRACE("first run");
    ExpectTree(node, tree);
  }

  // Two days later it is still waiting: the entry goes back unchanged and
  // the previous queue file is kept as the backup.
  const Moment second{2026, 12, 23, 23, 59, 59};
  r = ExpectRun(node, second, 0, head + "No areas removed\n" + next + "\n");
  log += RunLog(second, {{'+', "No areas removed"}, {'+', next}});
  tree["Echoreap.Bak"] = queued;
  tree["Echoreap.Log"] = log;
  {
    SCOPED_TRACE("second run");
    ExpectTree(node, tree);
  }

  // Three days after it was queued its time has come.
  const Moment third{2026, 12, 24, 0, 0, 1};
  r = ExpectRun(node, third, 2, head + "Deleting ECHO1 from 2:280/2\n1 area removed\n");
  log += RunLog(third, {{'+', "Deleting ECHO1 from 2:280/2"}, {'+', "1 area removed"}});
  tree["Echoreap.Log"] = log;
  tree["AREAS.BBS"] = CrLf({"#Areas\tof 2:280/1", "#MSG\\BUSY\tBUSY 2:280/2\t2:280/10"});
  tree["AREAS.Bak"] = areas;
  tree.erase("Echoreap.Que");  // no entry left
  tree["Echoreap.Bak"] = queued;
  tree.erase("MSG/ECHO1/");
  tree.erase("MSG/ECHO1/2.msg");
  tree.erase("MSG/ECHO1/3.msg");
  tree["NETMAIL/2.msg"] =
      Netmail("John Doe", "Unused echo status report", 257, third, "2:280/1", {280, 1}, {280, 1},
              "Deleting ECHO1 from 2:280/2\r\r1 area removed");
  tree["NETMAIL/3.msg"] = Netmail("AreaFix", "SECRET", 257, third.AfterFirst(1), "2:280/1",
                                  {280, 1}, {280, 2}, "-ECHO1\r");
  {
    SCOPED_TRACE("third run");
    ExpectTree(node, tree);
  }

  // The night after, nothing is left to do: the areas file and its backup
  // stay, the report of this run (4.msg) goes again, and with no queue file
  // to keep the old backup of the queue is gone too.
  const Moment fourth{2026, 12, 25};
  r = ExpectRun(node, fourth, 0, head + "No areas removed\n");
  log += RunLog(fourth, {{'+', "No areas removed"}});
  tree["Echoreap.Log"] = log;
  tree.erase("Echoreap.Bak");
  {
    SCOPED_TRACE("fourth run");
    ExpectTree(node, tree);
  }
}

// Hudson style: candidates are lines whose first word begins with "P"; the
// message base is shared, so retiring deletes nothing.
TEST(AreaLifecycle, HudsonStyleRetiresWithoutTouchingStorage) {
  ScratchDir node;
  const std::string control = CrLf({
      "ADDRESS 2:280/1",
      "NETMAIL NETMAIL",
      "AREASFILE AREAS.BBS",
      "SYSOP John Doe",
      "SYSTEMTYPE QuickBBS",
      "FORWARD_LIST 1 FILE 2:280/2 SECRET",
  });
  const std::string config = CrLf({"DAYS 1"});
  const std::string areas = CrLf({
      "; Hudson areas of 2:280/1",
      "P1 HUDSON.A 2:280/2",
      "#MSG\\HASH HASH 2:280/2",  // an AREAS.BBS-style line is no candidate here
      "  p2 HUDSON.B 2:280/2 2:280/10",
      "\tp3 Hudson.C 280/2",
  });
  const std::string base = "hudson message base";
  node.Write("AreaFix.Ctl", control);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("MSGHDR.BBS", base);
  node.Write("MSG/HASH/2.msg", kStored1);
  node.MakeDir("NETMAIL");

  const Moment first{2026, 12, 21};
  ProgramResult r =
      ExpectRun(node, first, 0,
                "Reading AreaFix control file\nDelete echos after 1 days\nReading AREAS.BBS\n"
                "Adding HUDSON.A to Kill que\nAdding HUDSON.C to Kill que\nNo areas removed\n"
                "Next retirement: HUDSON.A on 12-22-2026\n");
  const std::string queued = kQueueHead + "HUDSON.A 12-21-2026\r\nHUDSON.C 12-21-2026\r\n";
  EXPECT_EQ(node.Read("Echoreap.Que"), queued);
  EXPECT_EQ(node.Read("AREAS.BBS"), areas);

  // A day later both are due. HUDSON.C's uplink 1:280/2 (280/2 has zone 1)
  // is no forward link: it stays, with a warning, and its entry is dropped
  // like that of any area whose time has come.

  const Moment second{2026, 12, 22};
  r = RunEchoreapIn(node.path(), {"-b"}, second.Options());
  EXPECT_EQ(r.status, 2);
  // HUDSON.B is in use and not looked at further.
  EXPECT_NE(r.output.find("\nDeleting HUDSON.A from 2:280/2\nNo dupe file to remove\n"
                          "Unused area HUDSON.C\nQueued 1 days ago\n"
                          "Warning: Can't remove HUDSON.C from 1:280/2; no forwarding list "
                          "exists for link\n"),
            std::string::npos)
      << r.output;
  ExpectTree(
      node, {
                {"AREAS.BBS", CrLf({"; Hudson areas of 2:280/1", "#MSG\\HASH HASH 2:280/2",
                                    "  p2 HUDSON.B 2:280/2 2:280/10", "\tp3 Hudson.C 280/2"})},
                {"AREAS.Bak", areas},
                {"AreaFix.Ctl", control},
                {"Echoreap.Cfg", config},
                {"Echoreap.Bak", queued},
                {"MSGHDR.BBS", base},
                {"MSG/", ""},
                {"MSG/HASH/", ""},
                {"MSG/HASH/2.msg", kStored1},
                {"NETMAIL/", ""},
                {"NETMAIL/2.msg",
                 Netmail("John Doe", "Unused echo status report", 257, second, "2:280/1", {280, 1},
                         {280, 1}, "Deleting HUDSON.A from 2:280/2\r\r1 area removed")},
                {"NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, second.AfterFirst(1), "2:280/1",
                                          {280, 1}, {280, 2}, "-HUDSON.A\r")},
            });
}

// An area whose tag (compared without case) stands in more than one line is
// never queued or retired: which line the tosser goes by is not known, and
// judging one alone would retire an area that is read. The warning names
// the tag as its first line writes it, once per run. A tag that no AreaFix
// line can carry is never a candidate either. The first line of the file
// is no area line, also here.
TEST(AreaLifecycle, RepeatedTagsAndUncarriableTagsAreLeftAlone) {
  ScratchDir node;
  const std::string control = CrLf({
      "ADDRESS 2:280/1",
      "NETMAIL NETMAIL",
      "AREASFILE AREAS.BBS",
      "SYSOP John Doe",
      "FORWARD_LIST 1 FILE 2:280/2 SECRET",
  });
  const std::string areas = CrLf({
      "#MSG\\GOES GOES 2:280/2",
      "#MSG\\DUP1 Dup1 2:280/2",  // unused, and read through the next line
      "#MSG\\DUP1B dup1 2:280/2 2:280/10",
      "#MSG\\DUP2 DUP2 2:280/2\t2:280/10",  // read, and unused in the next line
      "#MSG\\DUP2B Dup2 2:280/2",
      "#MSG\\DUP3 DUP3 2:280/2",  // unused twice: one warning
      "#MSG\\DUP3B dup3 2:280/2",
      "#MSG\\ODD ODD\x01 2:280/2",
      "#MSG\\GOES GOES 2:280/2",
  });
  const std::string queue = CrLf({"DUP1 12-01-2026"});  // due, but left alone
  node.Write("AreaFix.Ctl", control);
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Que", queue);
  node.Write("MSG/GOES/2.msg", kStored1);
  node.Write("MSG/DUP1/2.msg", kStored1);
  node.MakeDir("NETMAIL");
  const std::string warnings =
      "Warning: Dup1 stands in the areas file more than once; it is left alone\n"
      "Warning: DUP2 stands in the areas file more than once; it is left alone\n"
      "Warning: DUP3 stands in the areas file more than once; it is left alone\n";

  const Moment first{2026, 12, 21};
  ProgramResult r = ExpectRun(
      node, first, 0,
      "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n" + warnings +
          "Adding GOES to Kill que\nNo areas removed\n"
          "Removing echo DUP1 from que file\nNext retirement: GOES on 12-24-2026\n");
  const std::string queued = kQueueHead + "GOES 12-21-2026\r\n";
  Tree tree = {
      {"AREAS.BBS", areas},
      {"AreaFix.Ctl", control},
      {"Echoreap.Que", queued},
      {"Echoreap.Bak", queue},
      {"MSG/", ""},
      {"MSG/DUP1/", ""},
      {"MSG/DUP1/2.msg", kStored1},
      {"MSG/GOES/", ""},
      {"MSG/GOES/2.msg", kStored1},
      {"NETMAIL/", ""},
  };
  ExpectTree(node, tree);

  const Moment at{2026, 12, 22};
  r = RunEchoreapIn(node.path(), {"-I", "-N", "-B"}, at.Options());
  EXPECT_NE(r.output.find("\nLeaving ODD\x01 alone: an AreaFix request cannot carry a tag with a "
                          "control character\nUnused area GOES\n"),
            std::string::npos)
      << r.output;
  ExpectTree(node, tree);

  r = ExpectRun(node, at, 2,
                "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n" +
                    warnings + "Deleting GOES from 2:280/2\n1 area removed\n",
                {"-I"});
  std::string kept = areas;
  kept.erase(kept.rfind("#MSG\\GOES"));  // every other line as it was, its tab too
  tree["AREAS.BBS"] = kept;
  tree["AREAS.Bak"] = areas;
  tree.erase("Echoreap.Que");
  tree["Echoreap.Bak"] = queued;
  tree.erase("MSG/GOES/");
  tree.erase("MSG/GOES/2.msg");
  tree["NETMAIL/2.msg"] =
      Netmail("John Doe", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
              "Deleting GOES from 2:280/2\r\r1 area removed");
  tree["NETMAIL/3.msg"] =
      Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1}, {280, 2}, "-GOES\r");
  ExpectTree(node, tree);

  // The same in Hudson style.
  ScratchDir hudson;
  hudson.Write("AreaFix.Ctl", control);
  hudson.Write("Echoreap.Cfg", CrLf({"SYSTEMTYPE HUDSON"}));
  const std::string boards = CrLf({"; boards", "P1 TWICE 2:280/2 2:280/10", "p2 twice 2:280/2"});
  hudson.Write("AREAS.BBS", boards);
  hudson.MakeDir("NETMAIL");
  r = ExpectRun(hudson, at, 0,
                "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n"
                "Warning: TWICE stands in the areas file more than once; it is left alone\n"
                "No areas removed\n",
                {"-I"});
  EXPECT_EQ(hudson.Read("AREAS.BBS"), boards);
}

}  // namespace
}  // namespace echoreap::testing

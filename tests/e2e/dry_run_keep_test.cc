// The dry run (option N) and the keep list (KEEP in Echoreap.Cfg), end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/node.h"

namespace echoreap::testing {
namespace {

constexpr char kDay1[] = "2026-12-21 17:03:32";

// A node with one area due (queued long ago), one waiting (queued far in the
// future), one new unused area, an area in use, a log and a fanatics report.
void MakeNode(const ScratchDir& node) {
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL Netmail", "AREASFILE Areas.Bbs",
                                  "SYSOP Sam Sysop", "FORWARD_LIST a b 2:280/5 SECRET"}));
  node.Write("Echoreap.Cfg", CrLf({"LOG Echoreap.Log", "FANATICS Fanatic", "DAYS 3"}));
  node.Write("Areas.Bbs", CrLf({"; the tosser's areas", "#Msg\\Due DUE.AREA 2:280/5",
                                "#Msg\\Wait WAIT.AREA 2:280/5", "#Msg\\New NEW.AREA 2:280/5",
                                "#Msg\\Used USED.AREA 2:280/5 2:280/9"}));
  node.Write("Echoreap.Que", CrLf({"; queue", "DUE.AREA 01-01-2020", "WAIT.AREA 12-31-2099"}));
  node.Write("Msg/Due/1.msg", "old mail");
  node.Write("Msg/Due/2.msg", "old mail");
  node.MakeDir("Netmail");
  node.MakeDir("Fanatic");
}

TEST(DryRun, ChangesNothingAndPrintsWhatTheRealRunThenDoes) {
  ScratchDir node;
  MakeNode(node);
  auto before = node.Snapshot();

  ProgramResult dry = RunEchoreapIn(node.path(), {"-N"}, {.fake_time = kDay1});
  EXPECT_EQ(dry.status, 3) << dry.output;
  EXPECT_EQ(node.Snapshot(), before) << "a dry run must leave every file and directory alone";
  const std::string dry_line = "Dry run: nothing will be changed\n";
  ASSERT_EQ(dry.output.substr(0, dry_line.size()), dry_line);
  EXPECT_NE(dry.output.find("\nDeleting DUE.AREA from 2:280/5\n"), std::string::npos);
  EXPECT_NE(dry.output.find("\nAdding NEW.AREA to Kill que\n"), std::string::npos);

  ProgramResult real = RunEchoreapIn(node.path(), {}, {.fake_time = kDay1});
  EXPECT_EQ(real.status, dry.status);
  EXPECT_EQ(real.output, dry.output.substr(dry_line.size()));
  // The real run did what the dry run announced.
  EXPECT_FALSE(node.Exists("Msg/Due"));
  EXPECT_TRUE(node.Exists("Areas.Bak"));
  EXPECT_EQ(node.Read("Areas.Bbs"),
            CrLf({"; the tosser's areas", "#Msg\\Wait WAIT.AREA 2:280/5",
                  "#Msg\\New NEW.AREA 2:280/5", "#Msg\\Used USED.AREA 2:280/5 2:280/9"}));
  EXPECT_EQ(node.Read("Echoreap.Que"), CrLf({"; Format: <area name> <date marked inactive>", ";",
                                             "WAIT.AREA 12-31-2099", "NEW.AREA 12-21-2026"}));
}

TEST(DryRun, GivesTheStatusOfAFatalCheckAndOfANodeWithNothingToDo) {
  ScratchDir broken;
  broken.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "AREASFILE Areas.Bbs"}));
  auto before = broken.Snapshot();
  ProgramResult fatal = RunEchoreapIn(broken.path(), {"/n"});
  EXPECT_EQ(fatal.status, 1);
  EXPECT_NE(fatal.output.find("\nError!  NetMail directory not specified\n"), std::string::npos);
  EXPECT_EQ(broken.Snapshot(), before);

  ScratchDir quiet;
  quiet.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL Netmail", "AREASFILE Areas.Bbs",
                                   "FORWARD_LIST a b 2:280/5 SECRET"}));
  quiet.Write("Areas.Bbs", CrLf({"; areas", "#Msg\\Used USED 2:280/5 2:280/9"}));
  quiet.MakeDir("Netmail");
  before = quiet.Snapshot();
  ProgramResult nothing = RunEchoreapIn(quiet.path(), {"-n"});
  EXPECT_EQ(nothing.status, 0) << nothing.output;
  EXPECT_EQ(quiet.Snapshot(), before);
}

// The real run's output without the dry run's first line and option.
std::string AsRealRun(std::string output) {
  const std::string dry_line = "Dry run: nothing will be changed\n";
  if (output.compare(0, dry_line.size(), dry_line) == 0) output.erase(0, dry_line.size());
  size_t option = output.find("Parameters: -B -N\n");
  if (option != std::string::npos) output.erase(option + 14, 3);
  return output;
}

// Whatever stops the real run stops the dry run the same way, with the same
// lines and status, and the dry run still changes nothing: a backup name
// still taken after the older backup was to go, a file to back up that is
// missing, a directory where the run creates files that takes none.
TEST(DryRun, MakesEveryCheckOfTheRealRun) {
  struct Case {
    const char* what;
    int status;
    const char* line;  // a line the output holds
    void (*prepare)(const ScratchDir& node);
    bool as_nobody = false;  // run as an account that cannot write the node directory
  };
  const Case cases[] = {
      {"a read-only file holds the areas file's backup name", 1, "\nError!  ",
       [](const ScratchDir& node) {
         node.Write("Areas.Bak", "older backup");
         chmod(node.At("Areas.Bak").c_str(), 0444);
       }},
      {"a directory holds the areas file's backup name", 1, "\nError!  ",
       [](const ScratchDir& node) { node.MakeDir("Areas.Bak"); }},
      {"there is no queue file to back up", 0,
       "\nNaming Echoreap.Que to Echoreap.Bak\nFile not found\n",
       [](const ScratchDir& node) { std::remove(node.At("Echoreap.Que").c_str()); }},
      {"the node directory takes no new file", 1, "\nError!  Could not lock Echoreap.Lck\n",
       [](const ScratchDir& node) {
         if (geteuid() == 0) {
           ASSERT_EQ(std::system(("chown -R 65534:65534 '" + node.path() + "'").c_str()), 0);
         }
         chmod(node.path().c_str(), 0555);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dry_node, real_node;
    for (const ScratchDir* node : {&dry_node, &real_node}) {
      MakeNode(*node);
      c.prepare(*node);
    }
    ProgramOptions options{.fake_time = kDay1};
    if (c.as_nobody) options.as_uid = options.as_gid = 65534;
    auto before = dry_node.Snapshot();
    ProgramResult dry = RunEchoreapIn(dry_node.path(), {"-B", "-N"}, options);
    EXPECT_EQ(dry_node.Snapshot(), before);
    ProgramResult real = RunEchoreapIn(real_node.path(), {"-B"}, options);
    EXPECT_EQ(real.status, c.status) << real.output;
    EXPECT_NE(real.output.find(c.line), std::string::npos) << real.output;
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(AsRealRun(dry.output), real.output);
  }
}

TEST(DryRun, IsAnOptionLikeTheOthers) {
  ScratchDir node;
  MakeNode(node);
  // A marker inside another option's value is no option: this is a real run
  // on an areas file whose name holds "-N".
  node.Write("Areas-N.Bbs", node.Read("Areas.Bbs"));
  ProgramResult real = RunEchoreapIn(node.path(), {"-AAreas-N.Bbs"}, {.fake_time = kDay1});
  EXPECT_EQ(real.status, 3) << real.output;
  EXPECT_EQ(real.output.find("Dry run"), std::string::npos);
  // The option value is upper-cased, so the backup is created in capitals.
  EXPECT_TRUE(node.Exists("AREAS-N.Bak"));

  ProgramResult help = RunEchoreapIn(node.path(), {"-?"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("\n-B  - Debugging mode, lots of useless stuff\n"
                             "-N  - Dry run: show what would be done, change nothing\n"),
            std::string::npos)
      << help.output;
}

TEST(KeepList, ProtectsMatchingAreasAcrossRuns) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL Netmail", "AREASFILE Areas.Bbs",
                                  "FORWARD_LIST a b 2:280/5 SECRET"}));
  node.Write("Echoreap.Cfg", CrLf({"DAYS 2", "KEEP fido* ?LOCAL", "keep\tMY.ECHO"}));
  const std::string areas = CrLf({"; areas", "#Msg\\Fido FIDONEWS 2:280/5",
                                  "#Msg\\XLocal XLOCAL 2:280/5", "#Msg\\Mine my.echo 2:280/5",
                                  "#Msg\\Other OTHER 2:280/5", "#Msg\\Local LOCAL 2:280/5"});
  node.Write("Areas.Bbs", areas);
  // An old entry of a kept area goes stale and is dropped.
  node.Write("Echoreap.Que", CrLf({"FIDONEWS 01-01-2020"}));
  node.Write("Msg/Fido/1.msg", "news");
  node.MakeDir("Netmail");

  ProgramResult first = RunEchoreapIn(node.path(), {"-B"}, {.fake_time = kDay1});
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("\nKeep areas matching FIDO* ?LOCAL MY.ECHO\n"), std::string::npos)
      << first.output;
  for (const char* kept : {"FIDONEWS", "XLOCAL", "MY.ECHO"}) {
    EXPECT_NE(first.output.find(std::string("\nKeeping ") + kept + "\n"), std::string::npos)
        << kept;
    EXPECT_EQ(first.output.find(std::string("Adding ") + kept + " "), std::string::npos) << kept;
  }
  // "?LOCAL" needs one character before LOCAL: the area LOCAL is not kept.
  EXPECT_NE(first.output.find("\nAdding LOCAL to Kill que\n"), std::string::npos);
  EXPECT_NE(first.output.find("\nAdding OTHER to Kill que\n"), std::string::npos);
  EXPECT_NE(first.output.find("\nRemoving echo FIDONEWS from que file\n"), std::string::npos);
  EXPECT_EQ(node.Read("Areas.Bbs"), areas);
  EXPECT_EQ(node.Read("Echoreap.Que"), CrLf({"; Format: <area name> <date marked inactive>", ";",
                                             "OTHER 12-21-2026", "LOCAL 12-21-2026"}));

  ProgramResult later = RunEchoreapIn(node.path(), {}, {.fake_time = "2026-12-23 17:03:32"});
  EXPECT_EQ(later.status, 2) << later.output;
  EXPECT_NE(later.output.find("\nDeleting OTHER from 2:280/5\n"), std::string::npos);
  EXPECT_NE(later.output.find("\nDeleting LOCAL from 2:280/5\n"), std::string::npos);
  EXPECT_EQ(later.output.find("Deleting FIDONEWS"), std::string::npos);
  EXPECT_EQ(node.Read("Areas.Bbs"),
            CrLf({"; areas", "#Msg\\Fido FIDONEWS 2:280/5", "#Msg\\XLocal XLOCAL 2:280/5",
                  "#Msg\\Mine my.echo 2:280/5"}));
  EXPECT_EQ(node.Read("Msg/Fido/1.msg"), "news");
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
}

}  // namespace
}  // namespace echoreap::testing

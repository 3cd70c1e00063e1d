// The listing of the queue (-Q): every entry with the date it was queued,
// the date it goes and its uplinks, sorted by the date it goes; what the
// next run drops is said so. The listing reads the node's files as a run
// does and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kHeading = "Tag\tQueued\tGoes\tUplinks\tNote\n";
const std::string kInUse = "(in use again: dropped at the next run)";
const std::string kGone = "(not in the areas file: dropped at the next run)";

// One queue entry: its line in the queue file, and what the listing shows
// of it on the run date 12-21-2026 with DAYS 3.
struct Entry {
  std::string queued_line;  // in Echoreap.Que
  std::string tag;
  std::string queued;  // MM-DD-YYYY as listed
  std::string goes;    // queued + 3 days
  std::string uplinks;
  std::string note;
};

std::string Row(const Entry& e, const std::string& goes) {
  return e.tag + "\t" + e.queued + "\t" + goes + "\t" + e.uplinks + "\t" + e.note + "\n";
}

TEST(QueueListing, ListsEveryEntryByTheDateItGoesAndChangesNothing) {
  // In the order of the listing; the queue file holds them in another.
  const std::vector<Entry> entries = {
      {"GONE 12-01-2026", "GONE", "12-01-2026", "12-04-2026", "", kGone},
      {"KEPT.ECHO 12-10-2026", "KEPT.ECHO", "12-10-2026", "12-13-2026", "", "(kept)"},
      // Its tag stands in two lines: the run leaves it alone.
      {"DUP 12-15-2026", "DUP", "12-15-2026", "12-18-2026", "",
       "(left alone: dropped at the next run)"},
      // Due today: the next run retires it.
      {"today 12-18-2026", "TODAY", "12-18-2026", "12-21-2026", "2:280/3", ""},
      {"BUSY 12-19-2026", "BUSY", "12-19-2026", "12-22-2026", "", kInUse},
      // Two that go on the same day: by tag.
      {"WAIT 12-20-2026", "WAIT", "12-20-2026", "12-23-2026", "2:280/2", ""},
      {"ZED 12-20-2026", "ZED", "12-20-2026", "12-23-2026", "2:280/2", ""},
      // A shared feed, and a date that cannot be read: it counts as the run
      // date, as in a run.
      {"BOTH 12-21-2026", "BOTH", "12-21-2026", "12-24-2026", "2:280/3 2:280/2", ""},
      {"ODD 12-31-20d9", "ODD", "12-21-2026", "12-24-2026", "2:280/2", ""},
  };
  const std::vector<size_t> file_order = {6, 5, 0, 4, 8, 3, 1, 7, 2};  // ZED before WAIT
  std::string queue = kQueueHead;
  for (size_t k : file_order) queue += entries[k].queued_line + "\r\n";

  ScratchDir node;
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("Echoreap.Cfg",
             CrLf({"LOG Echoreap.Log", "KEEP KEPT.*", "SHAREDFEEDS", "WARN 5", "BLANK"}));
  node.Write("AREAS.BBS", CrLf({
                              "; areas",
                              "#MSG\\WAIT WAIT 2:280/2",
                              "#MSG\\ZED\tZED 2:280/2.0",
                              "#MSG\\TODAY TODAY 2:280/3",
                              "#MSG\\BUSY BUSY 2:280/2 2:280/10",
                              "#MSG\\KEPT.ECHO KEPT.ECHO 2:280/2",
                              "#MSG\\BOTH BOTH 2:280/3 2:280/2",
                              "#MSG\\ODD ODD 2:280/2",
                              "#MSG\\NEW NEW 2:280/2",  // not queued yet: not listed
                              "#MSG\\DUP DUP 2:280/2",
                              "#MSG\\DUP2 dup 2:280/2",
                          }));
  node.Write("Echoreap.Que", queue);
  node.Write("MSG/TODAY/2.msg", "x");
  node.MakeDir("NETMAIL");
  const Tree before = TreeOf(node);

  std::string listed = kHeading;
  std::string listed_at_once = kHeading;  // -I: a day counter of 0
  for (const Entry& e : entries) {
    listed += Row(e, e.goes);
    listed_at_once += Row(e, e.queued);
  }
  const Moment at{2026, 12, 21};
  const struct {
    std::vector<std::string> args;
    const std::string& output;
  } runs[] = {
      {{"-Q"}, listed},
      {{"/q"}, listed},
      {{"-N", "-Q"}, listed},
      {{"-Q", "-B"}, listed},
      {{"-Q", "-I"}, listed_at_once},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.args.back());
    ProgramResult r = RunEchoreapIn(node.path(), run.args, at.Options());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, run.output);
    // No lock file, no log line, no message, no queue written.
    ExpectTree(node, before);
  }
}

// A crashmail configuration as the areas file is read as the scan reads it:
// a NODE flagged PASSIVE is a passive link.
TEST(QueueListing, ReadsACrashmailConfiguration) {
  ScratchDir node;
  node.Write("AreaFix.Ctl",
             CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE crashmail.prefs",
                   "SYSTEMTYPE CRASHMAIL", "FORWARD_LIST * UPLINK.NA 2:280/2 SECRET"}));
  node.Write("crashmail.prefs",
             "NETMAIL \"NETMAIL\" 2:280/1 MSG \"NETMAIL\"\n"
             "NODE 2:280/10 \"\" \"\" PASSIVE\n"
             "AREA \"QUIET\" 2:280/1\nEXPORT %2:280/2.0 10\n"
             "AREA \"READ\" 2:280/1\nEXPORT %2:280/2 11\n");
  node.Write("Echoreap.Que", kQueueHead + CrLf({"READ 12-19-2026", "QUIET 12-20-2026"}));
  node.MakeDir("NETMAIL");
  ProgramResult r = RunEchoreapIn(node.path(), {"-Q"}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kHeading + "READ\t12-19-2026\t12-22-2026\t\t" + kInUse + "\n" +
                          "QUIET\t12-20-2026\t12-23-2026\t2:280/2\t\n");
}

// A Husky fidoconfig too, with its includes: a paused link is a passive
// link, an area with a message base is no candidate, and one inside a
// preprocessor block is left alone.
TEST(QueueListing, ReadsAHuskyConfiguration) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE fido.cfg",
                                  "SYSTEMTYPE HUSKY", "FORWARD_LIST * UPLINK.NA 2:280/2 SECRET"}));
  node.Write("fido.cfg",
             "NetmailArea NETMAIL ./NETMAIL -b msg\n"
             "Link uplink\n  Aka 2:280/2\n"
             "Link sleeper\n  Aka 2:280/11\n  Pause Earea\n"
             "include areas.inc\n");
  node.Write("areas.inc",
             "EchoArea SLEEPY passthrough 2:280/2 2:280/11\n"
             "EchoArea STORED ./msg/stored -b squish 2:280/2\n"
             "ifdef extra\nEchoArea HIDDEN passthrough 2:280/2\nendif\n");
  node.Write("Echoreap.Que",
             kQueueHead + CrLf({"HIDDEN 12-01-2026", "STORED 12-02-2026", "SLEEPY 12-20-2026"}));
  node.MakeDir("NETMAIL");
  ProgramResult r = RunEchoreapIn(node.path(), {"-Q"}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kHeading +
                          "HIDDEN\t12-01-2026\t12-04-2026\t\t(left alone: dropped at the "
                          "next run)\n" +
                          "STORED\t12-02-2026\t12-05-2026\t\t" + kInUse + "\n" +
                          "SLEEPY\t12-20-2026\t12-23-2026\t2:280/2\t\n");
}

// An empty queue lists the heading alone; the help names the option.
TEST(QueueListing, EmptyQueueAndHelp) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", kTwoUplinks);
  node.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\NEW NEW 2:280/2"}));
  node.MakeDir("NETMAIL");
  ProgramResult r = RunEchoreapIn(node.path(), {"-Q"}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kHeading);

  r = RunEchoreapIn(node.path(), {"-Q", "-?"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("\n-Q  - List the queue: what goes when, change nothing\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
}

// The listing stops where a run would stop, with the run's lines.
TEST(QueueListing, StopsWithTheErrorsOfARun) {
  const struct {
    const char* name;
    bool areas;  // the areas file is there
    bool queue_readable;
    std::string output;
  } cases[] = {
      {"no areas file", false, true,
       "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
       "Error!  Could not read AREAS.BBS\nNo such file or directory: <node>/AREAS.BBS\n"},
      {"a queue that is no file", true, false,
       "Reading AreaFix control file\nDelete echos after 3 days\n"
       "Error!  Could not read Echoreap.Que\nIs a directory: <node>/Echoreap.Que\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    node.Write("AreaFix.Ctl", kTwoUplinks);
    node.Write("Echoreap.Cfg", CrLf({"LOG Echoreap.Log"}));
    if (c.areas) node.Write("AREAS.BBS", CrLf({"; areas"}));
    if (c.queue_readable) {
      node.Write("Echoreap.Que", kQueueHead + "WAIT 12-20-2026\r\n");
    } else {
      node.MakeDir("Echoreap.Que");
    }
    node.MakeDir("NETMAIL");
    const Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), {"-Q"}, Moment{2026, 12, 21}.Options());
    EXPECT_EQ(r.status, 1);
    std::string expected = c.output;
    expected.replace(expected.find("<node>"), 6, node.path());
    EXPECT_EQ(r.output, expected);
    ExpectTree(node, before);
  }
}

}  // namespace
}  // namespace echoreap::testing

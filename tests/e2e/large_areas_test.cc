// A large areas file is read, sorted out and written by threads beside the
// run's own; where no thread can be had, the run does that work itself.
// Either way the run leaves the same node, byte for byte, and the areas
// file is the old one without the lines of the areas that went.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

// A node whose areas file is some 40,000 lines (several reads of it, and
// more than a megabyte to write): areas in use, areas with a single link
// waiting in the queue, due ones with storage, lines with tabs, lines ended
// by CR LF, LF alone and CR alone, and one line longer than a read. The new
// areas file is the old one without the lines of the due areas.
void MakeLargeNode(ScratchDir& node, std::string* kept) {
  node.Write("AreaFix.Ctl", kOneUplinkControl);
  node.Write("Echoreap.Cfg", CrLf({"LOG Echoreap.Log"}));
  node.MakeDir("NETMAIL");
  std::string areas = "; the node's areas\r\n";
  std::string queue = kQueueHead;
  *kept = areas;
  for (int i = 0; i < 40000; ++i) {
    std::string tag = "AREA" + std::to_string(i);
    std::string line;
    if (i % 1000 == 7) {  // due: it goes, with its storage
      line = "#MSG\\" + tag + " " + tag + " 2:280/2";
      queue += tag + " 12-01-2026\r\n";
      node.Write("MSG/" + tag + "/1.msg", "x");
    } else if (i % 100 == 3) {  // waiting
      line = "#MSG\\" + tag + " " + tag + " 2:280/2";
      queue += tag + " 12-20-2026\r\n";
    } else if (i % 50 == 9) {  // a tab between its words
      line = "#MSG\\" + tag + "\t" + tag + " 2:280/2 2:280/3";
    } else if (i == 20000) {
      line = "; " + std::string(300000, 'c');
    } else {
      line = "#MSG\\" + tag + " " + tag + " 2:280/2 2:280/3 2:280/4";
    }
    const char* end = i % 13 == 4 ? "\n" : i % 29 == 6 ? "\r" : "\r\n";
    areas += line + end;
    if (i % 1000 != 7) *kept += line + end;
  }
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Que", queue);
}

TEST(LargeAreasFile, TheSameNodeWithAndWithoutItsThreads) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const Moment at{2026, 12, 21};
  ScratchDir threaded, alone;
  std::string kept;
  MakeLargeNode(threaded, &kept);
  MakeLargeNode(alone, &kept);
  ProgramResult with = RunEchoreapIn(threaded.path(), {}, at.Options());
  ProgramOptions without = at.Options();
  // No thread can be started: every clone the run asks for is refused.
  without.strace = {"-e", "inject=clone,clone3:error=EAGAIN"};
  ProgramResult none = RunEchoreapIn(alone.path(), {}, without);
  EXPECT_EQ(with.status, 2);  // areas removed
  EXPECT_EQ(none.status, with.status);
  EXPECT_EQ(none.output, with.output);
  EXPECT_TRUE(threaded.Read("AREAS.BBS") == kept);
  EXPECT_TRUE(TreeOf(alone) == TreeOf(threaded));
}

// In a large areas file, read ahead by the threads, an area whose tag stands
// in two lines far apart is left alone whichever line comes first: a line
// in use before the unused one (it is found while the scan copies it), or
// one after it (found before the scan begins), also past the first 64
// bytes of a line. With and without threads.
TEST(LargeAreasFile, RepeatedTagsFarApartAreLeftAlone) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  const Moment at{2026, 12, 21};
  std::string areas = "; the node's areas\r\n";
  std::string kept = areas;
  for (int i = 0; i < 40000; ++i) {
    std::string tag = "AREA" + std::to_string(i);
    std::string line = "#MSG\\" + tag + " " + tag + " 2:280/2 2:280/3 2:280/4";
    if (i == 100) line = "#MSG\\EARLY1 early 2:280/2 2:280/3";                       // in use
    if (i == 150) line = "#MSG\\" + std::string(70, 'P') + " long 2:280/2 2:280/3";  // in use
    if (i == 200) line = "#MSG\\LATE1 LATE 2:280/2";                                 // unused, due
    if (i == 30000) line = "#MSG\\GOES GOES 2:280/2";            // unused, due: it goes
    if (i == 38000) line = "#MSG\\LONG LONG 2:280/2";            // unused, due
    if (i == 39000) line = "#MSG\\EARLY2 EARLY 2:280/2";         // unused, due
    if (i == 39500) line = "#MSG\\LATE2 Late\t2:280/2 2:280/3";  // in use
    areas += line + "\r\n";
    if (i != 30000) kept += line + "\r\n";  // a line that stays keeps its tab
  }
  const std::string queue = kQueueHead + CrLf({"EARLY 12-01-2026", "LATE 12-01-2026",
                                               "LONG 12-01-2026", "GOES 12-01-2026"});
  ScratchDir threaded, alone;
  for (ScratchDir* node : {&threaded, &alone}) {
    node->Write("AreaFix.Ctl", kOneUplinkControl);
    node->Write("AREAS.BBS", areas);
    node->Write("Echoreap.Que", queue);
    node->MakeDir("NETMAIL");
  }
  ProgramResult with = RunEchoreapIn(threaded.path(), {}, at.Options());
  ProgramOptions without = at.Options();
  without.strace = {"-e", "inject=clone,clone3:error=EAGAIN"};
  ProgramResult none = RunEchoreapIn(alone.path(), {}, without);
  EXPECT_EQ(with.status, 2);
  EXPECT_EQ(AfterBanner(with.output),
            "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
            "Warning: LATE stands in the areas file more than once; it is left alone\n"
            "Deleting GOES from 2:280/2\n"
            "Warning: Could not delete files in MSG\\GOES\n"
            "Warning: Directory MSG\\GOES not removed\n"
            "Warning: long stands in the areas file more than once; it is left alone\n"
            "Warning: early stands in the areas file more than once; it is left alone\n"
            "1 area removed\n"
            "Removing echo EARLY from que file\nRemoving echo LATE from que file\n"
            "Removing echo LONG from que file\n");
  EXPECT_EQ(none.output, with.output);
  EXPECT_TRUE(threaded.Read("AREAS.BBS") == kept);
  EXPECT_TRUE(TreeOf(alone) == TreeOf(threaded));
}

}  // namespace
}  // namespace echoreap::testing

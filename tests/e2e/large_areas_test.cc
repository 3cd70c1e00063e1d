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

}  // namespace
}  // namespace echoreap::testing

// The example node in examples/node, which scripts/example runs: on any run
// date its first run retires one area of each uplink, queues one, keeps one
// waiting, reports its bad line and drops its stale queue entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

// Each date gets a fresh copy of the example node. The snapshot taken before the run is edited,
// file by file, into the tree expected after it, so a file that no edit names is expected to stay
// as it was.
TEST(ExampleNode, FirstRunDoesTheSameOnAnyDate) {
  // Each run date, and three days after it: when the newly queued NEW.IDLE
  // goes, before QUIET.ECHO (queued 12-31-2099).
  const struct {
    Moment at;
    // The run date plus the three days of the delay, as month-day-year: 02-28-2031 crosses a month
    // end in a year without a leap day and gives 03-03-2031.
    const char* goes;
  } dates[] = {{{2026, 12, 21, 3, 30, 0}, "12-24-2026"},
               {{2031, 2, 28, 23, 59, 59}, "03-03-2031"},
               {{2099, 12, 1}, "12-04-2099"}};
  for (const auto& [at, goes] : dates) {
    SCOPED_TRACE(at.Date());
    ScratchDir node;
    std::filesystem::copy(std::string(ECHOREAP_SOURCE_DIR) + "/examples/node", node.path(),
                          std::filesystem::copy_options::recursive);
    // Both files go before the snapshot, so neither the run nor the expected tree meets them.
    std::filesystem::remove(node.At("NETMAIL/.keep"));
    std::filesystem::remove(node.At(".gitattributes"));
    Tree tree = TreeOf(node);
    // Copies, because both entries are overwritten below while the old bytes are still needed as
    // the expected backups.
    const std::string areas = tree["AREAS.BBS"];
    const std::string queue = tree["Echoreap.Que"];
    // Indexing the tree with a missing path yields an empty string, so a renamed areas file would
    // otherwise go unnoticed until the comparisons.
    ASSERT_FALSE(areas.empty());

    ProgramResult r =
        ExpectRun(node, at, 3,
                  "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
                  "Deleting OLD.GAMES from 2:280/2\nAdding NEW.IDLE to Kill que\n"
                  "Deleting MODEMS from 1:100/5\nBad line in Areas file\n2 areas removed\n"
                  "Removing echo GONE.ECHO from que file\nNext retirement: NEW.IDLE on " +
                      std::string(goes) + "\n");

    tree["AREAS.Bak"] = areas;
    // The lines of OLD.GAMES and MODEMS are gone; the bad line is reported but stays in the file.
    tree["AREAS.BBS"] = CrLf({
        "The Example Node ! Jane Example",
        "; Echomail areas of 2:280/1, fed by 2:280/2 and 1:100/5",
        "#MSG\\LOCAL.CHAT   LOCAL.CHAT   2:280/2 2:280/10 2:280/11",
        "#MSG\\FIDONEWS     FIDONEWS     2:280/2 2:280/10",
        "#MSG\\QUIET.ECHO   QUIET.ECHO   2:280/2",
        "#MSG\\NEW.IDLE     NEW.IDLE     2:280/2",
        "#$SQUISH\\NETDEV   NETDEV       1:100/5 2:280/10",
        "#MSG\\BROKEN",
    });
    tree["Echoreap.Bak"] = queue;
    // QUIET.ECHO keeps its old date, while NEW.IDLE enters with the run date, from which its three
    // days count.
    tree["Echoreap.Que"] = kQueueHead + "QUIET.ECHO 12-31-2099\r\nNEW.IDLE " + at.Date() + "\r\n";
    tree["Echoreap.Log"] =
        RunLog(at, {
                       {'+', "Deleting OLD.GAMES from 2:280/2"},
                       {'+', "Adding NEW.IDLE to Kill que"},
                       {'+', "Deleting MODEMS from 1:100/5"},
                       {':', "Bad line in Areas file"},
                       {'+', "2 areas removed"},
                       {':', "Removing echo GONE.ECHO from que file"},
                       {'+', "Next retirement: NEW.IDLE on " + std::string(goes)},
                   });
    // The prefix ends in a slash so that an area whose name merely starts with OLD.GAMES would not
    // match; erase returns the next entry, which keeps the iterator valid.
    for (auto it = tree.begin(); it != tree.end();) {
      it = it->first.rfind("MSG/OLD.GAMES/", 0) == 0 ? tree.erase(it) : std::next(it);
    }
    tree.erase("SQUISH/MODEMS.Sqb");
    tree["FANATIC/2.msg"] =
        HeaderBytes("EchoMail Fanatics", "Dead Areas Report", at, {280, 1}, {280, 1}, 256) +
        "AREA:SYSOP.NEWS\r" + MsgidLine("2:280/1", at) +
        "These EchoMail conferences ceased flowing on 2:280/1\r\r"
        "  OLD.GAMES feeding from 2:280/2\r  MODEMS feeding from 1:100/5\r"
        "\r\r--- Echoreap v0.20\r\n * Origin: The Example Node - Region 28 passthrough hub "
        "(2:280/1)\r\n" +
        std::string(1, '\0');
    // The queue total of 2 is QUIET.ECHO and NEW.IDLE. Message times run on across both
    // directories: the fanatics report has the plain moment, this report step 1, the requests
    // steps 2 and 3.
    tree["NETMAIL/2.msg"] =
        Netmail("Jane Example", "Unused echo status report", 257, at.AfterFirst(1), "2:280/1",
                {280, 1}, {280, 1},
                "Deleting OLD.GAMES from 2:280/2\rAdding NEW.IDLE to Kill que\r"
                "Deleting MODEMS from 1:100/5\r\r2 areas removed\r2 areas now in que file");
    tree["NETMAIL/3.msg"] = Netmail("AreaFix", "SECRET", 257, at.AfterFirst(2), "2:280/1", {280, 1},
                                    {280, 2}, "-OLD.GAMES\r");
    // The password holds a blank, so the control file quotes it: the
    // uplink's AreaFix takes a quoted subject as one password.
    tree["NETMAIL/4.msg"] = Netmail("AreaFix", "\"old oak\"", 257, at.AfterFirst(3), "2:280/1",
                                    {280, 1}, {100, 5}, "-MODEMS\r", "\x01INTL 1:100/5 2:280/1\r");
    ExpectTree(node, tree);
  }
}

}  // namespace
}  // namespace echoreap::testing

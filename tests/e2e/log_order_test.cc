// The log of a run tells each change that cannot be taken back before the
// change is made: at a deletion of storage, the replacement of the areas
// file, the naming of the messages and the renaming of the queue, every
// line logged before it is in the log, and none after it. And however the
// run ends, every line it logged is in the log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

const std::string kLogConfig = CrLf({"LOG Echoreap.Log"});

// A change of the run as strace shows it, with the bytes the run had
// written to its log by then.
struct Change {
  std::string call;
  size_t logged = 0;
};

// The deletions, renamings and links of a run of `node`, in their order.
std::vector<Change> ChangesOfRun(const ScratchDir& node, const Moment& at, int* status) {
  const std::string trace = node.path() + ".strace";
  ProgramOptions options = at.Options();
  options.under = {
      "strace", "-f", "-qq",
      "-y",     "-e", "trace=write,unlink,unlinkat,rmdir,rename,renameat,renameat2,link,linkat",
      "-o",     trace};
  *status = RunEchoreapIn(node.path(), {"-I"}, options).status;
  std::vector<Change> changes;
  size_t logged = 0;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    const size_t call = line.find_first_not_of("0123456789 ");
    if (call == std::string::npos || line.find("/dev/shm/") != std::string::npos) continue;
    const size_t result = line.rfind(" = ");
    if (line.compare(call, 6, "write(") == 0) {
      if (line.find("/Echoreap.Log>") != std::string::npos && result != std::string::npos) {
        logged += std::stoul(line.substr(result + 3));
      }
    } else if (line.find('(', call) != std::string::npos) {
      changes.push_back({line.substr(call), logged});
    }
  }
  std::remove(trace.c_str());
  return changes;
}

TEST(LogOrder, EachChangeFindsTheLinesBeforeItInTheLog) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "no strace";
  ScratchDir node;
  node.Write("AreaFix.Ctl", kOneUplinkControl);
  node.Write("Echoreap.Cfg", kLogConfig);
  node.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\NODIR NODIR 2:280/2",
                                "#MSG\\BUSY BUSY 2:280/2 2:280/3"}));
  node.Write("Echoreap.Que", kQueueHead + "OLD 12-01-2026\r\n");
  node.MakeDir("NETMAIL");
  node.Write("MSG/GONE/2.msg", "a");
  node.Write("MSG/GONE/3.msg", "b");
  const Moment at{2026, 12, 21};
  int status = -1;
  std::vector<Change> changes = ChangesOfRun(node, at, &status);
  EXPECT_EQ(status, 2);
  const std::string log = node.Read("Echoreap.Log");
  ASSERT_EQ(log, RunLog(at, {{'+', "Deleting GONE from 2:280/2"},
                             {'+', "Deleting NODIR from 2:280/2"},
                             {':', "Warning: Could not delete files in MSG\\NODIR"},
                             {':', "Warning: Directory MSG\\NODIR not removed"},
                             {'+', "2 areas removed"},
                             {':', "Removing echo OLD from que file"}}));
  // Each change, by a name it touches, and the last line logged before it.
  struct Expected {
    std::string name;
    std::string after;
  } expected[] = {
      {"MSG/GONE", "Deleting GONE from 2:280/2"},
      {"AREAS.B", "Warning: Directory MSG\\NODIR not removed"},
      {".echoreap-", "Warning: Directory MSG\\NODIR not removed"},
      {"Echoreap.Jnl", "Warning: Directory MSG\\NODIR not removed"},
      {"Echoreap.Bak", "Removing echo OLD from que file"},
      {"Echoreap.Lck", "End"},
  };
  int storage = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.call);
    const Expected* match = nullptr;
    for (const Expected& e : expected) {
      if (change.call.find(e.name) != std::string::npos) match = &e;
    }
    ASSERT_NE(match, nullptr) << "a change the test does not know";
    if (match == &expected[0]) ++storage;
    const size_t line = log.find(" ECHOREAP " + match->after + "\r\n");
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(change.logged, line + match->after.size() + 12);
  }
  EXPECT_EQ(storage, 3);  // two files and their directory
}

// The texts of a log's lines with their class: "+ Begin Echoreap v0.20".
std::vector<std::string> ClassAndText(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    size_t tag = line.find(" ECHOREAP ");
    lines.push_back(tag == std::string::npos ? line
                                             : line.substr(0, 1) + " " + line.substr(tag + 10));
    at = end + 2;
  }
  return lines;
}

// Every end of a run leaves every line it logged in the log: the normal end,
// a fatal exit (and the rollback after it), and a failure that is no error
// of the file services (memory that runs out at a line too long to hold,
// which the run meets before it judges any area).
TEST(LogOrder, EveryEndOfTheRunLeavesEveryLineInTheLog) {
  const std::string areas =
      CrLf({"; areas", "#MSG\\NODIR NODIR 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  const std::vector<std::string> retired = {"", "+ Begin Echoreap v0.20",
                                            "+ Deleting NODIR from 2:280/2",
                                            ": Warning: Could not delete files in MSG\\NODIR",
                                            ": Warning: Directory MSG\\NODIR not removed"};
  struct Case {
    const char* name;
    std::string extra_areas;  // after the areas above
    bool no_room;             // the netmail directory has no message number left
    bool foreign_entry;       // a warning is logged before the areas file is read
    bool memory_limit;
    int status;
    std::vector<std::string> log;
  };
  std::vector<Case> cases = {
      {"normal end", "", false, false, false, 2, retired},
      {"fatal exit",
       "",
       true,
       true,
       false,
       1,
       {"", "+ Begin Echoreap v0.20", ": Warning: Ignored the entry AREAS.BBS of Echoreap.Jnl",
        "! Error!  No room for 2 new messages in NETMAIL\\ above its highest message number 32767; "
        "renumber the messages there"}},
      {"memory runs out",
       std::string(64 << 20, 'x') + "\r\n",
       false,
       true,
       true,
       1,
       {"", "+ Begin Echoreap v0.20", ": Warning: Ignored the entry AREAS.BBS of Echoreap.Jnl"}},
  };
  cases[0].log.insert(cases[0].log.end(), {"+ 1 area removed", "+ End"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramOptions options;
    if (c.memory_limit) {
#if defined(__SANITIZE_ADDRESS__)
      continue;  // the address sanitizer needs more address space than the limit
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
      continue;
#endif
#endif
      if (!HaveCommand("prlimit")) continue;
      options.under = {"prlimit", "--as=" + std::to_string(32 << 20), "--"};
    }
    ScratchDir node;
    WriteNode(node, {.settings = kLogConfig, .areas = areas + c.extra_areas});
    node.MakeDir("MSG");
    if (c.no_room) node.Write("NETMAIL/32767.msg", "the last number");
    // A sound journal with an entry that is not one of the run's messages.
    if (c.foreign_entry) {
      node.Write("Echoreap.Jnl",
                 SealedJournal("REPLACE 0 0 0 0 0 0 /nowhere/AREAS.BBS\nMSG 5 AREAS.BBS\n"));
    }
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, options);
    EXPECT_EQ(r.status, c.status) << r.output.substr(0, 2000);
    EXPECT_EQ(ClassAndText(node.Read("Echoreap.Log")), c.log);
  }
}

}  // namespace
}  // namespace echoreap::testing

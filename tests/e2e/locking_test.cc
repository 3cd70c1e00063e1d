// Runs beside other programs: a second run in the same node directory, and
// the lock file (LOCKFILE) that the node's tosser and robot use for their
// configuration.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "io/lock_holder.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kAreas =
    CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
const std::string kNewAreas = CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});

void MakeNode(const ScratchDir& node, const std::string& config) {
  node.Write("AreaFix.Ctl", kOneUplinkControl);
  if (!config.empty()) node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", kAreas);
  node.Write("MSG/GONE/1.msg", "mail");
  node.MakeDir("NETMAIL");
}

std::string LastLine(const std::string& output) {
  size_t end = output.size();
  if (end > 0 && output[end - 1] == '\n') --end;
  size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return output.substr(start, end - start);
}

// The last line but one of the output.
std::string LineBeforeLast(const std::string& output) {
  size_t end = output.size();
  if (end > 0 && output[end - 1] == '\n') --end;
  size_t last = output.rfind('\n', end == 0 ? 0 : end - 1);
  return last == std::string::npos ? std::string() : LastLine(output.substr(0, last + 1));
}

// While a run holds the run lock, a second run in that directory does
// nothing: not even the finishing of what it would take for an interrupted
// run (a journal and hidden messages, as the first run has them while it
// closes), and no log line. The help needs no lock.
TEST(RunLock, ASecondRunChangesNothingAndEndsWithStatusOne) {
  ScratchDir node;
  MakeNode(node, CrLf({"LOG Echoreap.Log"}));
  node.Write("NETMAIL/.echoreap-2.tmp", "a request being written by the first run");
  node.Write("Echoreap.Jnl", "AREAS 0 0\nSUM 0000000000000000\n");
  node.Write("Echoreap.Lck", "");
  LockHolder first_run(node.At("Echoreap.Lck"), true);
  ASSERT_TRUE(first_run.held());
  auto before = node.Snapshot();
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(AfterBanner(r.output), "Error!  Echoreap is already running here\n");
  EXPECT_EQ(node.Snapshot(), before);

  r = RunEchoreapIn(node.path(), {"-?"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("Command Options:"), std::string::npos);
  EXPECT_EQ(node.Snapshot(), before);
}

// A lock file that a run killed on its way left behind holds no lock: the
// next run takes it, works, and removes it at its end, as every run does.
TEST(RunLock, ALeftOverLockFileIsTakenAndRemoved) {
  ScratchDir node;
  MakeNode(node, "");
  node.Write("Echoreap.Lck", "");
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(node.Read("AREAS.BBS"), kNewAreas);
  EXPECT_FALSE(node.Exists("Echoreap.Lck"));
}

// The pid of a process that has ended: a child that exits at once.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// LOCKFILE names a lock file held by another program: an empty one (the
// tosser's own kind), one without a readable process id, one with the id of
// a running process. The run waits the seconds given, then stops with
// status 1, having changed nothing; the lock file stays.
TEST(LockFile, ALiveLockFileStopsTheRunWhenTheTimeRunsOut) {
  struct Case {
    std::string contents;
    std::string seconds;
  };
  const Case cases[] = {
      {"", "0"},
      {"busy\n", "0"},
      {"12ab\n", "0"},
      {std::to_string(getpid()) + "\n", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.contents + "\" " + c.seconds);
    ScratchDir node;
    MakeNode(node, CrLf({"LOCKFILE TOSSER\\crashmail.prefs.busy " + c.seconds}));
    node.Write("TOSSER/crashmail.prefs.busy", c.contents);
    auto before = node.Snapshot();
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LineBeforeLast(r.output), "Error!  Could not lock TOSSER\\crashmail.prefs.busy");
    // Then why it stayed: an empty one is a tosser's, and how a stale one
    // is cleared.
    const std::string path = node.path() + "/TOSSER/crashmail.prefs.busy";
    EXPECT_EQ(LastLine(r.output),
              c.contents.empty() ? "An empty lock file is a tosser's, held while it runs: " + path +
                                       "; crashmail UNLOCK clears a stale one"
                                 : "The lock file stays: " + path +
                                       "; the program that made it removes it when done");
    EXPECT_EQ(r.output.find("Waiting for TOSSER\\crashmail.prefs.busy\n") != std::string::npos,
              c.seconds != "0")
        << r.output;
    EXPECT_EQ(node.Snapshot(), before);
  }
}

// A lock file that cannot be created (its directory is missing) stops the
// run at once.
TEST(LockFile, ALockFileThatCannotBeCreatedStopsTheRun) {
  ScratchDir node;
  MakeNode(node, CrLf({"LOCKFILE NOSUCH\\areas.bbs.lock"}));
  auto before = node.Snapshot();
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(LineBeforeLast(r.output), "Error!  Could not lock NOSUCH\\areas.bbs.lock");
  EXPECT_EQ(LastLine(r.output),
            "No such file or directory: " + node.path() + "/NOSUCH/areas.bbs.lock");
  EXPECT_EQ(node.Snapshot(), before);
}

// A lock file left by a process that has ended is stale: the run takes it
// over with a warning (logged), works, and removes it at its end.
TEST(LockFile, AStaleLockFileIsTakenOverWithAWarning) {
  ScratchDir node;
  MakeNode(node, CrLf({"LOCKFILE areas.bbs.lock", "LOG Echoreap.Log"}));
  pid_t ended = EndedProcess();
  node.Write("areas.bbs.lock", std::to_string(ended) + "\n");
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2) << r.output;
  const std::string warning = "Warning: Took over areas.bbs.lock, left by process " +
                              std::to_string(ended) + ", which has ended";
  EXPECT_NE(r.output.find("\n" + warning + "\n"), std::string::npos) << r.output;
  EXPECT_NE(node.Read("Echoreap.Log").find(LogLine(at, ':', warning)), std::string::npos);
  EXPECT_EQ(node.Read("AREAS.BBS"), kNewAreas);
  EXPECT_FALSE(node.Exists("areas.bbs.lock"));
}

// Without a lock file in the way, the run creates it and removes it at its
// end, also when the run fails. A run waiting for a lock file goes on as
// soon as its owner removes it.
TEST(LockFile, TheLockFileGoesAtTheEndOfEveryRun) {
  ScratchDir node;
  MakeNode(node, CrLf({"LOCKFILE areas.bbs.lock 30", "LOG Echoreap.Log"}));
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_FALSE(node.Exists("areas.bbs.lock"));

  node.Write("AREAS.BBS", kAreas);
  std::remove(node.At("NETMAIL/2.msg").c_str());
  std::remove(node.At("NETMAIL/3.msg").c_str());
  std::remove(node.At("NETMAIL").c_str());  // no netmail directory: the run fails
  r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_FALSE(node.Exists("areas.bbs.lock"));

  // The owner removes its lock file once the run has begun (its "Begin"
  // log line is written before it looks for the lock).
  node.MakeDir("NETMAIL");
  node.Write("Echoreap.Log", "");
  node.Write("areas.bbs.lock", "");
  pid_t owner = fork();
  if (owner == 0) {
    for (int i = 0; i < 6000; ++i) {
      std::ifstream log(node.At("Echoreap.Log"));
      std::stringstream text;
      text << log.rdbuf();
      if (text.str().find("Begin") != std::string::npos) break;
      usleep(10000);
    }
    unlink(node.At("areas.bbs.lock").c_str());
    _exit(0);
  }
  r = RunEchoreapIn(node.path(), {"-I"});
  waitpid(owner, nullptr, 0);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(r.output.find("Took over"), std::string::npos) << r.output;
  EXPECT_EQ(node.Read("AREAS.BBS"), kNewAreas);
  EXPECT_FALSE(node.Exists("areas.bbs.lock"));
}

}  // namespace
}  // namespace echoreap::testing

// Every end of a run removes its locks: a console whose reader has gone
// stops nothing, SIGINT, SIGHUP and SIGTERM stop the run as a failure does,
// and a lock file that names the run's own process id is stale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kAreas =
    CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
const std::string kNewAreas = CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});

void MakeNode(const ScratchDir& node) {
  node.Write("AreaFix.Ctl", kOneUplinkControl);
  node.Write("Echoreap.Cfg", CrLf({"LOCKFILE areas.lock 0", "LOG Echoreap.Log"}));
  node.Write("AREAS.BBS", kAreas);
  node.Write("MSG/GONE/1.msg", "mail");
  node.MakeDir("NETMAIL");
}

// Starts `argv` in `dir` with its standard output into `out` (a descriptor
// of the caller's, closed in the caller); returns the process id.
pid_t Start(const std::string& dir, const std::vector<std::string>& argv, int out) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(out, 1);
    if (out != 1) close(out);
    setenv("TZ", "UTC", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The exit status of a process, or 128 + the signal that ended it.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The console's reader is gone before the run writes its first line
// (`echoreap | head`, a pager quit): the run does its work without a
// console and ends with its usual status, removing Echoreap.Lck and the
// LOCKFILE.
TEST(Signals, AConsoleWhoseReaderHasGoneStopsNothing) {
  ScratchDir node;
  MakeNode(node);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  pid_t run = Start(node.path(), {EchoreapBinary(), "-I"}, pipe_ends[1]);
  close(pipe_ends[1]);
  EXPECT_EQ(Wait(run), 2);
  EXPECT_EQ(node.Read("AREAS.BBS"), kNewAreas);
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_FALSE(node.Exists("areas.lock"));
  EXPECT_FALSE(node.Exists("Echoreap.Lck"));
  EXPECT_NE(node.Read("Echoreap.Log").find("ECHOREAP End\r\n"), std::string::npos);
}

// SIGINT, SIGHUP or SIGTERM while the run closes (held at its first sync,
// that of the new areas file): the run stops at its next step as a failure
// does: the areas file unchanged, nothing the run made left, the locks gone
// (only the storage of the area it retired is not given back).
TEST(Signals, AStopSignalEndsTheRunAsAFailureDoes) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) {
    const std::string name = signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
    SCOPED_TRACE(name);
    ScratchDir node;
    MakeNode(node);
    auto before = node.Snapshot();
    int out = open(node.At("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    pid_t tracer = Start(node.path(),
                         {"strace", "-qq", "-o", "/dev/null", "-e",
                          "inject=fsync:delay_enter=2s:when=1", "--", EchoreapBinary(), "-I"},
                         out);
    close(out);
    // The run's process id is in its lock file; the new areas file shows
    // that the scan is under way.
    for (int i = 0; i < 2000 && !node.Exists("Echoreap.$$$"); ++i) usleep(10000);
    usleep(300000);
    pid_t run = static_cast<pid_t>(std::atoi(node.Read("areas.lock").c_str()));
    ASSERT_GT(run, 0);
    ASSERT_EQ(kill(run, signal), 0);
    EXPECT_EQ(Wait(tracer), 1);
    std::string console = node.Read("console.txt");
    EXPECT_NE(console.find("\nError!  Stopped by " + name + "\n"), std::string::npos) << console;
    EXPECT_EQ(console.substr(console.size() - name.size() - 1), name + "\n") << console;
    std::remove(node.At("console.txt").c_str());
    std::remove(node.At("Echoreap.Log").c_str());
    // The storage of the area retired in the scan is gone, as after any
    // failure; all else is as it was.
    std::erase_if(before, [](const auto& entry) { return entry.first.rfind("MSG/GONE", 0) == 0; });
    EXPECT_EQ(node.Snapshot(), before);
  }
}

// A stop signal while the areas file is being replaced (the run held at
// that rename, after the journal's) waits for the replacement: the run
// stops right after it, its requests named, the areas file the new one,
// the locks gone. The next run has nothing left to do.
TEST(Signals, AStopSignalDuringTheReplacementWaitsForIt) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  ScratchDir node;
  MakeNode(node);
  int out = open(node.At("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  pid_t tracer = Start(node.path(),
                       {"strace", "-qq", "-o", "/dev/null", "-e",
                        "inject=rename:delay_enter=2s:when=2", "--", EchoreapBinary(), "-I"},
                       out);
  close(out);
  for (int i = 0; i < 2000 && !node.Exists("Echoreap.Jnl"); ++i) usleep(10000);
  usleep(300000);
  pid_t run = static_cast<pid_t>(std::atoi(node.Read("areas.lock").c_str()));
  ASSERT_GT(run, 0);
  ASSERT_EQ(kill(run, SIGTERM), 0);
  EXPECT_EQ(Wait(tracer), 1);
  EXPECT_NE(node.Read("console.txt").find("\nError!  Stopped by SIGTERM\n"), std::string::npos)
      << node.Read("console.txt");
  EXPECT_EQ(node.Read("AREAS.BBS"), kNewAreas);
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_FALSE(node.Exists("areas.lock"));
  EXPECT_FALSE(node.Exists("Echoreap.Lck"));
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg"}));
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
}

// A lock file that holds the run's own process id (a run in a container,
// killed, and the next night's run given the same id) is stale: no other
// process can hold that id while the run lives. It is taken over.
TEST(Signals, ALockFileNamingTheRunsOwnProcessIsStale) {
  ScratchDir node;
  MakeNode(node);
  ProgramOptions options;
  options.under = {"sh", "-c", "echo $$ >areas.lock; exec \"$0\" \"$@\""};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, options);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("\nWarning: Took over areas.lock, left by process "), std::string::npos)
      << r.output;
  EXPECT_EQ(node.Read("AREAS.BBS"), kNewAreas);
  EXPECT_FALSE(node.Exists("areas.lock"));
}

}  // namespace
}  // namespace echoreap::testing

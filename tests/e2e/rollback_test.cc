// Every failure before the areas file is replaced undoes the run: the
// temporary areas file and the run's messages go, the areas file stays as it
// was, and the run ends with status 1. Also for a failure that is no error
// of the file services (memory that runs out) and for a directory whose
// entries cannot be synced to disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kAreas =
    CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});

void MakeNode(const ScratchDir& node, const std::string& areas = kAreas) {
  node.Write("AreaFix.Ctl", kOneUplinkControl);
  node.Write("AREAS.BBS", areas);
  node.MakeDir("NETMAIL");
  node.Write("MSG/GONE/2.msg", "x");
}

// What a run that was undone leaves: the node's own files as they were (the
// storage of a retired area aside), no file of the run.
void ExpectUndone(const ScratchDir& node, const std::string& areas) {
  EXPECT_EQ(node.Read("AREAS.BBS"), areas);
  EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{});
  EXPECT_FALSE(node.Exists("Echoreap.$$$"));
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
  // A backup made before the failure is a second name of the areas file.
  if (node.Exists("AREAS.Bak")) {
    EXPECT_EQ(node.Read("AREAS.Bak"), areas);
  }
}

bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A line of the areas file longer than the memory the run may use.
TEST(Rollback, MemoryThatRunsOutUndoesTheRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
#endif
#endif
  if (!HaveCommand("prlimit")) GTEST_SKIP() << "no prlimit";
  ScratchDir node;
  const std::string areas = kAreas + std::string(64 << 20, 'x') + "\r\n";
  MakeNode(node, areas);
  ProgramOptions options;
  options.under = {"prlimit", "--as=" + std::to_string(32 << 20), "--"};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\n\nOut of memory in line 0 of module ECHOREAP at address 0000:0007\n"),
            std::string::npos)
      << r.output.substr(0, 2000);
  ExpectUndone(node, areas);
}

// The fsync(2) calls of a run as strace shows them, each with the path of
// its descriptor.
std::vector<std::string> SyncedPaths(const ScratchDir& node) {
  std::string log = node.path() + ".strace";
  ProgramOptions options;
  options.under = {"strace", "-f", "-qq", "-y", "-e", "trace=fsync", "-o", log};
  RunEchoreapIn(node.path(), {"-I"}, options);
  std::vector<std::string> paths;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    size_t open = line.find("fsync(");
    if (open == std::string::npos) continue;
    size_t from = line.find('<', open), to = line.find('>', open);
    paths.push_back(from < to && to != std::string::npos ? line.substr(from + 1, to - from - 1)
                                                         : "");
  }
  std::remove(log.c_str());
  return paths;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory that cannot be synced before the areas file is replaced is a
// write that failed: the new messages' directory, the journal's, the
// backup's. The run stops, names the file, and is undone.
TEST(Rollback, ADirectorySyncThatFailsUndoesTheRun) {
  if (!HaveCommand("strace")) GTEST_SKIP() << "no strace";
  struct Case {
    int directory;       // which directory sync of the run fails, counted from 1
    std::string synced;  // the directory it syncs, relative to the node
    std::string message;
  };
  const Case cases[] = {
      {1, "NETMAIL", "Error!  Could not write NETMAIL\\2.Msg; AREAS.BBS left unchanged"},
      {2, "", "Error!  Could not write Echoreap.Jnl; AREAS.BBS left unchanged"},
      {3, "", "Error!  Could not rename echoreap.$$$ to AREAS.BBS; AREAS.BBS left unchanged"},
  };
  ScratchDir probe;
  MakeNode(probe);
  std::vector<std::string> synced = SyncedPaths(probe);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The call to fail: the c.directory-th fsync(2) of a directory.
    int call = 0, directories = 0;
    std::string path;
    for (size_t i = 0; i < synced.size() && directories < c.directory; ++i) {
      if (IsDirectory(synced[i])) {
        ++directories;
        call = static_cast<int>(i) + 1;
        path = synced[i];
      }
    }
    ASSERT_EQ(directories, c.directory);
    EXPECT_EQ(path, c.synced.empty() ? probe.path() : probe.At(c.synced));

    ScratchDir node;
    MakeNode(node);
    ProgramOptions options;
    options.under = {
        "strace",      "-f",        "-qq",
        "-o",          "/dev/null", "-e",
        "trace=fsync", "-e",        "inject=fsync:error=EIO:when=" + std::to_string(call)};
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n" + c.message + "\n"), std::string::npos) << r.output;
    ExpectUndone(node, kAreas);
  }
}

}  // namespace
}  // namespace echoreap::testing

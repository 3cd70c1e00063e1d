// The files of the run itself and every file it opens: a link or anything
// but a regular file at the name of a file the run makes stops it before it
// changes anything; no FIFO or device it opens can hold it up; an areas
// file with other names is not replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kAreas =
    CrLf({"; areas of 2:280/1", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});

void MakeNode(const ScratchDir& node, const std::string& config) {
  node.Write("AreaFix.Ctl", kOneUplinkControl);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", kAreas);
  node.Write("MSG/GONE/1.msg", "mail of GONE");
  node.Write("Echoreap.Que", kQueueHead + CrLf({"BUSY 12-01-2026"}));
  node.MakeDir("NETMAIL");
}

// A run that cannot end by itself is stopped: status 124.
ProgramOptions WithTimeLimit() {
  ProgramOptions options;
  options.under = {"timeout", "-k", "5", "30"};
  return options;
}

std::string LastLine(const std::string& output) {
  size_t end = output.size() - (output.empty() || output.back() != '\n' ? 0 : 1);
  size_t start = output.rfind('\n', end == 0 ? 0 : end - 1);
  return output.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

// "Echoreap.$$$", "Echoreap.Qu$", "Echoreap.Jnl" (and "Echoreap.Jn$", where
// it is written), "Echoreap.Re$", "Echoreap.Lck" and the backups of the
// areas file, the queue and the quarantine file: a symbolic link there (to
// a file a run could write over) or a FIFO stops the run, real or dry,
// with status 1 before it changes anything.
TEST(OwnFiles, ALinkOrAFifoAtTheNameOfARunFileStopsTheRun) {
  const char* const names[] = {"Echoreap.$$$", "Echoreap.Qu$", "Echoreap.Jnl",
                               "Echoreap.Jn$", "Echoreap.Re$", "Echoreap.Lck",
                               "AREAS.Bak",    "Echoreap.Bak", "Echoreap.Ret.Bak"};
  for (const char* name : names) {
    for (bool fifo : {false, true}) {
      for (bool dry : {false, true}) {
        SCOPED_TRACE(std::string(name) + (fifo ? ", a FIFO" : ", a link") + (dry ? ", dry" : ""));
        ScratchDir node;
        MakeNode(node, CrLf({"QUARANTINE 30"}));
        node.Write("victim.txt", "a file the run must not write");
        if (fifo) {
          ASSERT_EQ(mkfifo(node.At(name).c_str(), 0644), 0);
        } else {
          ASSERT_EQ(symlink("victim.txt", node.At(name).c_str()), 0);
        }
        auto before = node.Snapshot();
        std::vector<std::string> args = {"-I"};
        if (dry) args.push_back("-N");
        ProgramResult r = RunEchoreapIn(node.path(), args, WithTimeLimit());
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(LastLine(r.output),
                  std::string("Error!  ") + name + " is not a regular file; remove it");
        EXPECT_EQ(node.Snapshot(), before);
      }
    }
  }
}

// A FIFO at any file the run reads or writes: the control file, the
// settings file, the queue, the quarantine file, the areas file, the log,
// the origin file, the lock file of LOCKFILE and a hidden message name. The
// run never waits for it: it stops with the message of a file it cannot
// read, or goes on without it.
TEST(OwnFiles, NoFifoTheRunOpensCanHoldItUp) {
  struct Case {
    const char* fifo;
    const char* last_line;  // "" where the run goes on
    int status;
  };
  const Case cases[] = {
      {"AreaFix.Ctl", "Could not read AreaFix.Ctl file", 1},
      {"Echoreap.Que", "Error!  Could not read Echoreap.Que", 1},
      {"Echoreap.Ret", "Error!  Could not read Echoreap.Ret", 1},
      {"AREAS.BBS", "Error!  Could not read AREAS.BBS", 1},
      {"areas.lock", "Error!  Could not lock areas.lock", 1},
      {"Echoreap.Log", "", 3},
      {"FAN/Origin", "", 3},
      {"NETMAIL/.echoreap-2.tmp", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    ScratchDir node;
    MakeNode(node,
             CrLf({"QUARANTINE 30", "LOG Echoreap.Log", "FANATICS FAN", "LOCKFILE areas.lock 0"}));
    node.MakeDir("FAN");
    std::remove(node.At(c.fifo).c_str());
    ASSERT_EQ(mkfifo(node.At(c.fifo).c_str(), 0644), 0);
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, WithTimeLimit());
    EXPECT_EQ(r.status, c.status) << r.output;
    if (*c.last_line != '\0') {
      // The system's text, then why: the FIFO is no regular file.
      const std::string why = "Not a regular file (a FIFO or a device): " + node.At(c.fifo);
      EXPECT_NE(r.output.find(std::string(c.last_line) + "\n" + why), std::string::npos)
          << r.output;
    }
    struct stat st;
    if (c.status == 1) {
      ASSERT_EQ(lstat(node.At(c.fifo).c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));  // never replaced or removed
      if (std::string(c.fifo) != "AREAS.BBS") {
        EXPECT_EQ(node.Read("AREAS.BBS"), kAreas);
      }
    }
  }
  // The settings file: the run waits for no writer, whatever it makes of it.
  ScratchDir node;
  MakeNode(node, "");
  std::remove(node.At("Echoreap.Cfg").c_str());
  ASSERT_EQ(mkfifo(node.At("Echoreap.Cfg").c_str(), 0644), 0);
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, WithTimeLimit());
  EXPECT_TRUE(r.status == 1 || r.status == 2) << r.status << "\n" << r.output;
}

// The dry run opens the queue, the quarantine file and the areas file as
// the real run does: a FIFO at any of them stops it at once too, with the
// real run's message, and it changes nothing.
TEST(OwnFiles, NoFifoAtTheStateFilesOrTheAreasFileHoldsUpTheDryRun) {
  const std::pair<const char*, const char*> cases[] = {
      {"Echoreap.Que", "Error!  Could not read Echoreap.Que"},
      {"Echoreap.Ret", "Error!  Could not read Echoreap.Ret"},
      {"AREAS.BBS", "Error!  Could not read AREAS.BBS"},
  };
  for (const auto& [fifo, last_line] : cases) {
    SCOPED_TRACE(fifo);
    ScratchDir node;
    MakeNode(node, CrLf({"QUARANTINE 30"}));
    std::remove(node.At(fifo).c_str());
    ASSERT_EQ(mkfifo(node.At(fifo).c_str(), 0644), 0);
    auto before = node.Snapshot();
    ProgramResult r = RunEchoreapIn(node.path(), {"-I", "-N"}, WithTimeLimit());
    EXPECT_EQ(r.status, 1) << r.output;
    // The system's text, then why: the FIFO is no regular file.
    EXPECT_NE(r.output.find(std::string(last_line) +
                            "\nNot a regular file (a FIFO or a device): " + node.At(fifo) + "\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(node.Snapshot(), before);
  }
}

// An areas file with a second name (a hard link: the tosser's own copy) is
// not replaced: the run stops before it changes anything, real or dry. A
// second name that is its backup name, as a run cut off between its backup
// and its replacement leaves it, is no other name.
TEST(OwnFiles, AnAreasFileWithOtherNamesIsNotReplaced) {
  for (bool dry : {false, true}) {
    SCOPED_TRACE(dry ? "dry run" : "real run");
    ScratchDir node;
    MakeNode(node, "");
    node.MakeDir("TOSSER");
    ASSERT_EQ(link(node.At("AREAS.BBS").c_str(), node.At("TOSSER/AREAS.BBS").c_str()), 0);
    auto before = node.Snapshot();
    std::vector<std::string> args = {"-I"};
    if (dry) args.push_back("-N");
    ProgramResult r = RunEchoreapIn(node.path(), args);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(LastLine(r.output),
              "Error!  AREAS.BBS has other names (hard links); a replacement would leave them "
              "behind");
    EXPECT_EQ(node.Snapshot(), before);
  }
  ScratchDir node;
  MakeNode(node, "");
  ASSERT_EQ(link(node.At("AREAS.BBS").c_str(), node.At("AREAS.Bak").c_str()), 0);
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(node.Read("AREAS.BBS"),
            CrLf({"; areas of 2:280/1", "#MSG\\BUSY BUSY 2:280/2 2:280/3"}));
  EXPECT_EQ(node.Read("AREAS.Bak"), kAreas);
}

}  // namespace
}  // namespace echoreap::testing

// What a run leaves behind at its close: the messages kept or thrown away,
// the areas file replaced under each kind of name with the old one as its
// backup, also when it lies on another file system than the node.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string ReadHostFile(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

std::string Control(const std::string& areas_file) {
  return CrLf({
      "ADDRESS 2:280/1",
      "NETMAIL NETMAIL",
      "AREASFILE " + areas_file,
      "SYSOP John Doe",
      "FORWARD_LIST 1 FILE 2:280/2 SECRET",
  });
}

// No area removed: the fanatics report and the SysOp report are deleted
// again, even though the SysOp report told of a newly queued area; only the
// queue file changed.
TEST(ClosingTheRun, NothingRemovedLeavesNoMessageBehind) {
  ScratchDir node;
  const std::string control = Control("AREAS.BBS");
  const std::string config = CrLf({"FANATICS FANATIC", "LOG Echoreap.Log"});
  const std::string areas =
      CrLf({"; areas", "#MSG\\IDLE IDLE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  node.Write("AreaFix.Ctl", control);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("FANATIC/Origin", "Somewhere\r\n");
  node.Write("NETMAIL/7.msg", "earlier");
  node.Write("MSG/IDLE/2.msg", "x");
  node.Write("MSG/BUSY/2.msg", "y");

  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {}, at.Options());
  EXPECT_EQ(r.status, 0);
  ExpectTree(node, {
                       {"AREAS.BBS", areas},
                       {"AreaFix.Ctl", control},
                       {"Echoreap.Cfg", config},
                       {"Echoreap.Log", RunLog(at, {{'+', "Adding IDLE to Kill que"},
                                                    {'+', "No areas removed"},
                                                    {'+', "Next retirement: IDLE on 12-24-2026"}})},
                       {"Echoreap.Que", kQueueHead + "IDLE 12-21-2026\r\n"},
                       {"FANATIC/", ""},
                       {"FANATIC/Origin", "Somewhere\r\n"},
                       {"NETMAIL/", ""},
                       {"NETMAIL/7.msg", "earlier"},
                       {"MSG/", ""},
                       {"MSG/IDLE/", ""},
                       {"MSG/IDLE/2.msg", "x"},
                       {"MSG/BUSY/", ""},
                       {"MSG/BUSY/2.msg", "y"},
                   });
}

// BLANK keeps the SysOp report of a run that removed nothing: the count
// text with no empty line before it, then the queue line.
TEST(ClosingTheRun, KeptEmptyReportsTellWhatWaits) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", Control("AREAS.BBS"));
  node.Write("Echoreap.Cfg", CrLf({"BLANK"}));
  node.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\IDLE IDLE 2:280/2", "#MSG\\ALSO ALSO 2:280/2"}));
  node.MakeDir("NETMAIL");

  const Moment first{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {}, first.Options());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(node.Read("NETMAIL/2.msg"), Netmail("John Doe", "Unused echo status report", 257, first,
                                                "2:280/1", {280, 1}, {280, 1},
                                                "Adding IDLE to Kill que\rAdding ALSO to Kill que\r"
                                                "No areas removed\r2 areas now in que file"));

  node.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\IDLE IDLE 2:280/2"}));
  const Moment second{2026, 12, 22};
  r = ExpectRun(node, second, 0,
                "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
                "No areas removed\nRemoving echo ALSO from que file\n"
                "Next retirement: IDLE on 12-24-2026\n");
  EXPECT_EQ(node.Read("NETMAIL/3.msg"),
            Netmail("John Doe", "Unused echo status report", 257, second, "2:280/1", {280, 1},
                    {280, 1}, "No areas removed\r1 area now in que file"));
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg"}));
}

// The old areas file is kept under its backup name, an older backup of that
// name giving way; where overwriting the extension would give the file's
// own or a garbled name, ".Bak" goes after the whole name.
TEST(ClosingTheRun, OldAreasFileIsKeptUnderItsBackupName) {
  struct Case {
    std::string configured;  // AREASFILE as the control file names it
    std::string file;        // the file in the node
    std::string backup;      // where its old contents end up
  };
  const Case cases[] = {
      {"AREAS.BBS", "AREAS.BBS", "AREAS.Bak"},
      {"areas.bbs", "AREAS.BBS", "areas.Bak"},
      {"Areas", "Areas", "Areas.Bak"},
      {"FIDO.CFG\\AREAS", "FIDO.CFG/AREAS", "FIDO.CFG/AREAS.Bak"},
      {"AREAS.BAK", "AREAS.BAK", "AREAS.BAK.Bak"},
      {"areas.bak", "areas.bak", "areas.bak.Bak"},
      {"AREAS.BB", "AREAS.BB", "AREAS.BB.Bak"},
      {"Areas.", "Areas.", "Areas..Bak"},
      {".areas", ".areas", ".areas.Bak"},
  };
  const std::string areas =
      CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    ScratchDir node;
    const std::string control = Control(c.configured);
    node.Write("AreaFix.Ctl", control);
    node.Write(c.file, areas);
    node.Write(c.backup, "an older backup\r\n");
    node.MakeDir("NETMAIL");
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, Moment{2026, 12, 21}.Options());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(node.Read(c.file), CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3"}));
    EXPECT_EQ(node.Read(c.backup), areas);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : TreeOf(node)) names.push_back(name);
    std::vector<std::string> expected = {c.file,     c.backup,        "AreaFix.Ctl",
                                         "NETMAIL/", "NETMAIL/2.msg", "NETMAIL/3.msg"};
    if (c.file.find('/') != std::string::npos) expected.push_back("FIDO.CFG/");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);  // no temporary file left over
  }
}

mode_t ModeOf(const ScratchDir& node, const std::string& relative) {
  struct stat st;
  return stat(node.At(relative).c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

struct Owner {
  unsigned uid, gid;
  bool operator==(const Owner&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Owner& o) { return out << o.uid << ":" << o.gid; }
Owner OwnerOf(const ScratchDir& node, const std::string& relative) {
  struct stat st;
  if (lstat(node.At(relative).c_str(), &st) != 0) return {0xFFFFFFFFu, 0xFFFFFFFFu};
  return {static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid)};
}
void Chown(const ScratchDir& node, const std::string& relative, Owner o) {
  ASSERT_EQ(chown(node.At(relative).c_str(), o.uid, o.gid), 0) << relative;
}

// A run as root on a node whose files belong to other accounts: a replaced
// file keeps its owner and group, a file created anew takes those of its
// directory.
TEST(ClosingTheRun, FilesKeepTheirOwnersWhenRootRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners";
  const Owner node_account{65534, 65534}, netmail_account{4321, 8765}, areas_account{1234, 5678},
      queue_account{1111, 2222};
  for (bool with_queue : {true, false}) {
    SCOPED_TRACE(with_queue ? "a queue file to replace" : "no queue file yet");
    ScratchDir node;
    node.Write("AreaFix.Ctl", Control("AREAS.BBS"));
    node.Write("Echoreap.Cfg", CrLf({"LOG Echoreap.Log"}));
    node.Write("AREAS.BBS", CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\NEW NEW 2:280/2"}));
    if (with_queue) node.Write("Echoreap.Que", kQueueHead + "GONE 12-01-2026\r\n");
    node.MakeDir("NETMAIL");
    node.Write("MSG/GONE/2.msg", "x");
    Chown(node, ".", node_account);
    Chown(node, "NETMAIL", netmail_account);
    Chown(node, "AREAS.BBS", areas_account);
    if (with_queue) Chown(node, "Echoreap.Que", queue_account);

    ProgramResult r = RunEchoreapIn(node.path(), {"-D5"}, Moment{2026, 12, 21}.Options());
    EXPECT_EQ(r.status, with_queue ? 2 : 0) << r.output;
    EXPECT_EQ(OwnerOf(node, "AREAS.BBS"), areas_account);
    EXPECT_EQ(OwnerOf(node, "Echoreap.Que"), with_queue ? queue_account : node_account);
    EXPECT_EQ(OwnerOf(node, "Echoreap.Log"), node_account);
    std::vector<std::string> messages = node.List("NETMAIL");
    EXPECT_EQ(messages.size(), with_queue ? 2u : 0u);
    for (const std::string& name : messages) {
      EXPECT_EQ(OwnerOf(node, "NETMAIL/" + name), netmail_account) << name;
    }
  }
}

// An areas file whose backup would be the queue file's backup keeps its old
// contents under its whole name + ".Bak"; each backup holds its own file.
TEST(ClosingTheRun, AreasFileAndQueueNeverShareABackup) {
  struct Case {
    std::string configured;  // AREASFILE as the control file names it
    std::string file;        // the file in the node
    std::string backup;      // where its old contents end up
  };
  const Case cases[] = {
      {"ECHOREAP.BBS", "ECHOREAP.BBS", "ECHOREAP.BBS.Bak"},
      {"echoreap.bbs", "ECHOREAP.BBS", "echoreap.bbs.Bak"},
      // Its whole name + ".Bak" would still be the queue's backup: ".Bak"
      // once more.
      {"Echoreap", "Echoreap", "Echoreap.Bak.Bak"},
  };
  const std::string areas = CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\WAIT WAIT 2:280/2"});
  const std::string queue = kQueueHead + CrLf({"GONE 12-01-2026", "WAIT 12-20-2026"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    ScratchDir node;
    node.Write("AreaFix.Ctl", Control(c.configured));
    node.Write(c.file, areas);
    node.Write("Echoreap.Que", queue);
    node.MakeDir("NETMAIL");
    node.Write("MSG/GONE/2.msg", "x");
    ProgramResult r = RunEchoreapIn(node.path(), {}, Moment{2026, 12, 21}.Options());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(node.Read(c.file), CrLf({"; areas", "#MSG\\WAIT WAIT 2:280/2"}));
    EXPECT_EQ(node.Read(c.backup), areas);
    EXPECT_EQ(node.Read("Echoreap.Que"), kQueueHead + "WAIT 12-20-2026\r\n");
    EXPECT_EQ(node.Read("Echoreap.Bak"), queue);
  }
}

// Read-only files never lock the node into failing runs. A replaced file
// keeps the spelling of its name and its permission bits, and gets its
// owner's write bit; an old queue backup that cannot be removed stops
// nothing, the queue is replaced all the same.
TEST(ClosingTheRun, ReadOnlyFilesDoNotLockTheNodeIntoFailingRuns) {
  ScratchDir node;
  const std::string control = Control("AREAS.BBS");
  const std::string areas = CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\WAIT WAIT 2:280/2",
                                  "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  const std::string queue = kQueueHead + CrLf({"GONE 12-01-2026", "WAIT 12-20-2026"});
  node.Write("AreaFix.Ctl", control);
  node.Write("areas.bbs", areas);
  node.Write("echoreap.que", queue);
  node.MakeDir("NETMAIL");
  node.Write("MSG/GONE/2.msg", "x");
  node.Write("MSG/WAIT/2.msg", "x");
  chmod(node.At("areas.bbs").c_str(), 0600);
  chmod(node.At("echoreap.que").c_str(), 0444);

  ProgramResult first = RunEchoreapIn(node.path(), {}, Moment{2026, 12, 21}.Options());
  EXPECT_EQ(first.status, 2) << first.output;
  const std::string areas_after_first =
      CrLf({"; areas", "#MSG\\WAIT WAIT 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  EXPECT_EQ(node.Read("areas.bbs"), areas_after_first);
  EXPECT_EQ(ModeOf(node, "areas.bbs"), 0600u);
  EXPECT_EQ(node.Read("echoreap.que"), kQueueHead + "WAIT 12-20-2026\r\n");
  EXPECT_EQ(ModeOf(node, "echoreap.que"), 0644u);
  // The old queue keeps its own mode under the backup name.
  EXPECT_EQ(node.Read("Echoreap.Bak"), queue);
  EXPECT_EQ(ModeOf(node, "Echoreap.Bak"), 0444u);

  // The read-only backup cannot be removed; the queue is replaced anyway.
  node.Write("areas.bbs", areas_after_first + CrLf({"#MSG\\NEW NEW 2:280/2"}));
  ProgramResult second = RunEchoreapIn(node.path(), {}, Moment{2026, 12, 24}.Options());
  EXPECT_EQ(second.status, 2) << second.output;
  EXPECT_EQ(AfterBanner(second.output),
            "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
            "Deleting WAIT from 2:280/2\nAdding NEW to Kill que\n1 area removed\n"
            "Next retirement: NEW on 12-27-2026\n");
  EXPECT_EQ(node.Read("areas.bbs"),
            CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3", "#MSG\\NEW NEW 2:280/2"}));
  EXPECT_EQ(node.Read("echoreap.que"), kQueueHead + "NEW 12-24-2026\r\n");
  EXPECT_EQ(node.Read("Echoreap.Bak"), queue);
  EXPECT_FALSE(node.Exists("Echoreap.Que"));  // one queue file, under its own spelling
}

// A backup name that a read-only file or a directory holds is named with
// its cause when the areas file cannot be replaced for it.
TEST(ClosingTheRun, ABackupNameThatStaysTakenIsNamedWithItsCause) {
  struct Case {
    const char* holder;
    bool directory;
  };
  const Case cases[] = {{"a read-only file", false}, {"a directory", true}};
  const std::string areas = CrLf({"; areas", "#MSG\\GONE GONE 2:280/2"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    ScratchDir node;
    node.Write("AreaFix.Ctl", Control("AREAS.BBS"));
    node.Write("AREAS.BBS", areas);
    node.MakeDir("NETMAIL");
    if (c.directory) {
      node.MakeDir("AREAS.Bak");
    } else {
      node.Write("AREAS.Bak", "older backup\r\n");
      chmod(node.At("AREAS.Bak").c_str(), 0444);
    }
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, Moment{2026, 12, 21}.Options());
    EXPECT_EQ(r.status, 1);
    const std::string message =
        "\nError!  Could not make the backup AREAS.Bak: " + std::string(c.holder) +
        " holds that name; AREAS.BBS left unchanged\n";
    EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    EXPECT_EQ(node.Read("AREAS.BBS"), areas);
    EXPECT_EQ(node.List("NETMAIL"), std::vector<std::string>{});
  }
}

// An areas file on another file system than the node's directory (where
// the temporary areas file is written) is still replaced, with its old
// contents kept as the backup beside it and no temporary file left over.
TEST(ClosingTheRun, AreasFileOnAnotherFileSystemIsReplaced) {
  ScratchDir node;
  char templ[] = "/dev/shm/echoreap-test-XXXXXX";
  if (mkdtemp(templ) == nullptr) GTEST_SKIP() << "no /dev/shm";
  std::string other = templ;
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::system(("rm -rf '" + path + "'").c_str()); }
  } cleanup{other};
  struct stat a, b;
  ASSERT_EQ(stat(node.path().c_str(), &a), 0);
  ASSERT_EQ(stat(other.c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the file system of the node";

  const std::string areas =
      CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  const std::string kept = CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  const std::string names[] = {"X:\\FIDO\\AREAS.BBS", other + "/FIDO/AREAS.BBS"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::system(("rm -rf '" + other + "/FIDO'").c_str());
    ASSERT_EQ(mkdir((other + "/FIDO").c_str(), 0777), 0);
    WriteHostFile(other + "/FIDO/AREAS.BBS", areas);
    WriteHostFile(other + "/FIDO/AREAS.Bak", "an older backup\r\n");
    node.Write("AreaFix.Ctl", Control(name));
    node.MakeDir("NETMAIL");
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"},
                                    Moment{2026, 12, 21}.Options({{"ECHOREAP_DRIVE_X", other}}));
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(ReadHostFile(other + "/FIDO/AREAS.BBS"), kept);
    EXPECT_EQ(ReadHostFile(other + "/FIDO/AREAS.Bak"), areas);
    std::vector<std::string> beside;
    if (DIR* d = opendir((other + "/FIDO").c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') beside.push_back(e->d_name);
      }
      closedir(d);
    }
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"AREAS.BBS", "AREAS.Bak"}));
    EXPECT_FALSE(node.Exists("Echoreap.$$$"));
    EXPECT_TRUE(node.Exists("NETMAIL/3.msg"));
    std::system(("rm -rf '" + node.At("NETMAIL") + "'").c_str());
  }
}

// A message of the run that cannot take its own name (the rename is
// refused) stays hidden with the journal that lists it; the run says a
// later run will try again and ends with status 1, not as a run that did
// everything. The next run names it.
TEST(ClosingTheRun, AMessageThatCannotBeNamedEndsTheRunWithStatusOne) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  ScratchDir node;
  const std::string areas =
      CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
  node.Write("AreaFix.Ctl", Control("AREAS.BBS"));
  node.Write("AREAS.BBS", areas);
  node.MakeDir("NETMAIL");
  // The second naming is refused: that of the request (message 3; the
  // SysOp report, message 2, is created first).
  ProgramOptions refused;
  refused.strace = {"-e", "inject=renameat2:error=EACCES:when=2"};
  ProgramResult first = RunEchoreapIn(node.path(), {"-I"}, refused);
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.output.find("\nWarning: Could not name the messages of this run; a later run "
                              "will try again\n"),
            std::string::npos)
      << first.output;
  EXPECT_EQ(node.Read("AREAS.BBS"), CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3"}));
  EXPECT_TRUE(node.Exists("Echoreap.Jnl"));
  // The request kept its hidden name; the report was named.
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{".echoreap-3.tmp", "2.msg"}));

  // The request it names is this run's to send: status 2.
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("\nWarning: Finished the messages of an interrupted run\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(node.List("NETMAIL"), (std::vector<std::string>{"2.msg", "3.msg"}));
  StoredMessage request;
  ASSERT_TRUE(ParseStoredMessage(node.Read("NETMAIL/3.msg"), &request));
  EXPECT_EQ(request.toUserName, "AreaFix");
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
}

// A queue that cannot be written after the areas file was replaced ends the
// run with status 1; the SysOp report, which has its own name by then, is
// complete all the same: its closing, the tear line and the NUL.
TEST(ClosingTheRun, TheNamedReportIsCompleteWhenTheQueueCannotBeWritten) {
  ScratchDir node;
  const std::string control = Control("AREAS.BBS");
  const std::string areas = CrLf({"; areas", "#MSG\\OLD OLD 2:280/2", "#MSG\\NEW NEW 2:280/2"});
  const std::string queue = CrLf({"OLD 12-01-2026"});
  node.Write("AreaFix.Ctl", control);
  node.Write("AREAS.BBS", areas);
  node.Write("Echoreap.Que", queue);
  node.Write("MSG/OLD/2.msg", "x");
  node.MakeDir("NETMAIL");
  node.MakeDir("Echoreap.Qu$");  // the new queue cannot be created

  const Moment at{2026, 12, 21};
  ProgramResult r =
      ExpectRun(node, at, 1,
                "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
                "Deleting OLD from 2:280/2\nAdding NEW to Kill que\n1 area removed\n"
                "Error writing new Echoreap.Que file\n");
  ExpectTree(
      node,
      {
          {"AreaFix.Ctl", control},
          {"AREAS.BBS", CrLf({"; areas", "#MSG\\NEW NEW 2:280/2"})},
          {"AREAS.Bak", areas},
          {"Echoreap.Que", queue},
          {"Echoreap.Bak", queue},
          {"Echoreap.Qu$/", ""},
          {"MSG/", ""},
          {"NETMAIL/", ""},
          {"NETMAIL/2.msg",
           Netmail("John Doe", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
                   "Deleting OLD from 2:280/2\rAdding NEW to Kill que\r\r1 area removed")},
          {"NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1},
                                    {280, 2}, "-OLD\r")},
      });
}

}  // namespace
}  // namespace echoreap::testing

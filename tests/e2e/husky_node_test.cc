// A Husky node (SYSTEMTYPE HUSKY): the areas file is hpt's fidoconfig. A
// retired area's logical line (every physical line of a continued one)
// leaves the file that holds it, the main file or an include, and every
// other byte stays; only passthrough EchoArea lines whose links are forward
// links (paused links counting as passive ones) are retired; the netmail
// directory must be a *.MSG NetmailArea; the fidoconfig's LockFile is the
// tosser's lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kControl = CrLf({
    "% AreaFix control file of 2:280/1",
    "ADDRESS 2:280/1",
    "NETMAIL NETMAIL",
    "AREASFILE config",
    "SYSOP Ina Sysop",
    "SYSTEMTYPE HUSKY",
    "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET",
    "FORWARD_LIST * UPLINK2.NA 1:100/5 \"old oak\"",
});

// The main file, LF line ends as hpt writes them; "include areas.inc" is
// where the areas hpt created are.
const std::string kConfig =
    "# fidoconfig of 2:280/1\n"
    "Address 2:280/1\n"
    "Sysop Ina Sysop\n"
    "NetmailArea NETMAIL ./NETMAIL -b Msg\n"
    "BadArea BAD ./bad -b msg\n"
    "Link uplink\n"
    "  Aka 2:280/2.0\n"
    "  areafixName AreaMgr\n"
    "Link other.uplink\n"
    "  Aka 1:100/5\n"
    "Link reader\n"
    "  Aka 2:280/10\n"
    "Link sleeper\n"
    "  Aka 2:280/11\n"
    "  Pause Earea\n"
    "Link files.only\n"
    "  Aka 2:280/12\n"
    "  Pause Farea\n"
    "Link stranger\n"
    "  Aka 2:999/9\n"
    "EchoArea LOCAL.CHAT ./msg/chat -b msg 2:280/10\n"
    "include areas.inc\n"
    "EchoArea MAIN.READ passthrough 2:280/2 2:280/10\n";

// The include, CR LF line ends, in pieces: the lines of the areas retired
// and the lines that stay.
const std::string kIncHead = "# areas hpt created\r\n";
const std::string kOldGames = "EchoArea old.games passthrough 2:280/2\r\n";
const std::string kChat = "EchoArea R28.CHAT passthrough 2:280/2 2:280/10\r\n";
const std::string kTrains =
    "EchoArea \"ZONE1.TRAINS\" passthrough \\\r\n"
    "   1:100/5 -def\r\n";
const std::string kSleepy = "EchoArea SLEEPY passthrough 2:280/2 2:280/11 # paused\r\n";
const std::string kKept =
    "EchoArea AWAKE passthrough -nopause 2:280/2 2:280/11\r\n"
    "EchoArea FILES.ONLY passthrough 2:280/2 2:280/12\r\n"
    "EchoArea MUST passthrough -mandatory 2:280/2\r\n"
    "EchoArea MASKED passthrough 2:280/*\r\n"
    "EchoArea STORED ./msg/stored -b squish 2:280/2\r\n";
const std::string kPassed = "EchoArea PASSED ./msg/passed -b squish -pass 2:280/2\r\n";
const std::string kStranger =
    "EchoArea STRANGER passthrough 2:999/9\r\n"
    "ifdef extra\r\n"
    "EchoArea HIDDEN passthrough 2:280/2\r\n"
    "endif\r\n";

const std::string kInclude =
    kIncHead + kOldGames + kChat + kTrains + kSleepy + kKept + kPassed + kStranger;

void MakeNode(const ScratchDir& node, const std::string& config, const std::string& include) {
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config", config);
  node.Write("areas.inc", include);
  node.MakeDir("NETMAIL");
  node.MakeDir("msg/passed");
  node.Write("msg/passed/1.msg", "an old message of the base");
}

TEST(HuskyNode, RetiresFromTheIncludeThatHoldsTheLinesAndKeepsEveryOtherByte) {
  ScratchDir node;
  MakeNode(node, kConfig, kInclude);
  Tree tree = TreeOf(node);

  const Moment at{2026, 12, 21, 3, 30, 0};
  ProgramResult r =
      ExpectRun(node, at, 2,
                "Reading AreaFix control file\nDelete echos immediately\nReading config\n"
                "Deleting OLD.GAMES from 2:280/2\nDeleting ZONE1.TRAINS from 1:100/5\n"
                "Deleting SLEEPY from 2:280/2\nDeleting PASSED from 2:280/2\n"
                "Warning: Can't remove STRANGER from 2:999/9; no forwarding list exists for link\n"
                "4 areas removed\n",
                {"-I"});

  // Both physical lines of ZONE1.TRAINS go; the main file, which lost
  // nothing, and the storage of the -pass area stay as they were.
  tree["areas.inc"] = kIncHead + kChat + kKept + kStranger;
  tree["areas.Bak"] = kInclude;
  tree["NETMAIL/2.msg"] =
      Netmail("Ina Sysop", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
              "Deleting OLD.GAMES from 2:280/2\rDeleting ZONE1.TRAINS from 1:100/5\r"
              "Deleting SLEEPY from 2:280/2 (passive links 2:280/11)\r"
              "Deleting PASSED from 2:280/2\r\r4 areas removed");
  tree["NETMAIL/3.msg"] = Netmail("AreaMgr", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1},
                                  {280, 2}, "-OLD.GAMES\r-SLEEPY\r-PASSED\r");
  tree["NETMAIL/4.msg"] =
      Netmail("AreaFix", "\"old oak\"", 257, at.AfterFirst(2), "2:280/1", {280, 1}, {100, 5},
              "-ZONE1.TRAINS\r", "\x01INTL 1:100/5 2:280/1\r");
  ExpectTree(node, tree);
}

// Areas of several files retired in one run: each file loses its lines and
// keeps its backup, and two files whose backup names meet (config and
// config.inc both give config.Bak) keep both: the later takes its whole
// name + ".Bak".
TEST(HuskyNode, SeveralFilesAreReplacedTogetherEachWithItsBackup) {
  ScratchDir node;
  const std::string config_head =
      "NetmailArea NETMAIL ./NETMAIL -b msg\n"
      "Link up\nAka 2:280/2\n"
      "include config.inc\n"
      "include more/areas.lst\n";
  const std::string main_area = "EchoArea MAIN.GOES passthrough 2:280/2\n";
  const std::string main_stays = "EchoArea MAIN.STAYS passthrough 2:280/2 2:280/3\n";
  const std::string inc_area = "EchoArea INC.GOES passthrough 2:280/2\r\n";
  const std::string inc_stays = "# stays\r\n";
  const std::string lst_area = "EchoArea LST.GOES passthrough 2:280/2\n";
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config", config_head + main_area + main_stays);
  node.Write("config.inc", inc_area + inc_stays);
  node.MakeDir("more");
  node.Write("more/areas.lst", lst_area);
  node.MakeDir("NETMAIL");
  Tree tree = TreeOf(node);

  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(AfterBanner(r.output),
            "Reading AreaFix control file\nDelete echos immediately\nReading config\n"
            "Deleting INC.GOES from 2:280/2\nDeleting LST.GOES from 2:280/2\n"
            "Deleting MAIN.GOES from 2:280/2\n3 areas removed\n");
  tree["config"] = config_head + main_stays;
  tree["config.Bak"] = config_head + main_area + main_stays;
  tree["config.inc"] = inc_stays;
  tree["config.inc.Bak"] = inc_area + inc_stays;
  tree["more/areas.lst"] = "";
  tree["more/areas.Bak"] = lst_area;
  tree["NETMAIL/2.msg"] =
      Netmail("Ina Sysop", "Unused echo status report", 257, at, "2:280/1", {280, 1}, {280, 1},
              "Deleting INC.GOES from 2:280/2\rDeleting LST.GOES from 2:280/2\r"
              "Deleting MAIN.GOES from 2:280/2\r\r3 areas removed");
  tree["NETMAIL/3.msg"] = Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1},
                                  {280, 2}, "-INC.GOES\r-LST.GOES\r-MAIN.GOES\r");
  ExpectTree(node, tree);
}

// A node whose main file and include each hold an area that goes.
struct TwoFileNode {
  const std::string config =
      "NetmailArea NETMAIL ./NETMAIL -b msg\nLink up\nAka 2:280/2\ninclude areas.inc\n"
      "EchoArea MAIN.GOES passthrough 2:280/2\n";
  const std::string include =
      "EchoArea INC.GOES passthrough 2:280/2\nEchoArea INC.STAYS passthrough 2:280/2 2:280/3\n";
  void Make(const ScratchDir& node) const {
    node.Write("AreaFix.Ctl", kControl);
    node.Write("config", config);
    node.Write("areas.inc", include);
    node.MakeDir("NETMAIL");
  }
  // The run is killed at the second replacement, the include's (the first
  // rename gives the journal its name).
  ProgramResult KilledBetween(const ScratchDir& node, const Moment& at) const {
    ProgramOptions killed = at.Options();
    killed.strace = {"-e", "trace=rename", "-e", "inject=rename:signal=KILL:when=3"};
    return RunEchoreapIn(node.path(), {"-I"}, killed);
  }
};

// A run stopped between the replacements of two files leaves the first
// replaced and the second not: the next run finishes the second from the
// new version the first left, then names the messages.
TEST(HuskyNode, ARunStoppedBetweenTwoReplacementsIsFinishedByTheNext) {
  ScratchDir node;
  TwoFileNode two;
  two.Make(node);
  const Moment at{2026, 12, 21};
  ProgramResult r = two.KilledBetween(node, at);
  EXPECT_EQ(r.status, -1) << r.output;
  ASSERT_EQ(node.Read("config"), two.config.substr(0, two.config.find("EchoArea MAIN")));
  ASSERT_EQ(node.Read("areas.inc"), two.include);
  ASSERT_TRUE(node.Exists("Echoreap.Jnl"));

  r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_NE(r.output.find("Warning: Finished the replacement of " + node.path() +
                          "/areas.inc for an interrupted run\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(node.Read("areas.inc"), "EchoArea INC.STAYS passthrough 2:280/2 2:280/3\n");
  EXPECT_EQ(node.Read("areas.Bak"), two.include);
  EXPECT_EQ(node.Read("config.Bak"), two.config);
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
  EXPECT_FALSE(node.Exists("Echoreap.$01"));
  EXPECT_EQ(node.Read("NETMAIL/3.msg"),
            Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1), "2:280/1", {280, 1}, {280, 2},
                    "-INC.GOES\r-MAIN.GOES\r"));
}

// When the second file cannot be finished (its new version is gone), the
// first is taken back from its backup and the messages are withdrawn: no
// file lost an area whose request does not go.
TEST(HuskyNode, ARunThatCannotBeFinishedIsTakenBackWhole) {
  ScratchDir node;
  TwoFileNode two;
  two.Make(node);
  const Moment at{2026, 12, 21};
  two.KilledBetween(node, at);
  ASSERT_TRUE(node.Exists("Echoreap.$01"));
  std::remove(node.At("Echoreap.$01").c_str());

  // The run queues the areas this time, so the files stay as taken back.
  ProgramResult r = RunEchoreapIn(node.path(), {"-D3"}, at.Options());
  EXPECT_NE(r.output.find("Warning: Took back the replacement of " + node.path() +
                          "/config of an interrupted run\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(node.Read("config"), two.config);
  EXPECT_EQ(node.Read("areas.inc"), two.include);
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
  EXPECT_FALSE(node.Exists("NETMAIL/2.msg"));
  EXPECT_FALSE(node.Exists("NETMAIL/3.msg"));
}

// A dry run of several files changes none of them and leaves nothing.
TEST(HuskyNode, ADryRunOfSeveralFilesChangesNothing) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config",
             "NetmailArea NETMAIL ./NETMAIL -b msg\nLink up\nAka 2:280/2\ninclude areas.inc\n"
             "EchoArea MAIN.GOES passthrough 2:280/2\n");
  node.Write("areas.inc", "EchoArea INC.GOES passthrough 2:280/2\n");
  node.MakeDir("NETMAIL");
  Tree before = TreeOf(node);
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I", "-N"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Deleting INC.GOES from 2:280/2\nDeleting MAIN.GOES from 2:280/2\n"),
            std::string::npos)
      << r.output;
  ExpectTree(node, before);
}

// The area waits DAYS days as an AREAS.BBS line would; SYSTEMTYPE HUSKY may
// come from Echoreap.Cfg; a continued line in the main file goes whole and
// the main file keeps its backup beside it.
TEST(HuskyNode, QueuedFirstRetiredLaterFromTheMainFile) {
  ScratchDir node;
  const std::string control =
      CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE fido.cfg", "SYSOP Ina Sysop",
            "SYSTEMTYPE CRASHMAIL", "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET"});
  const std::string head =
      "NetmailArea NETMAIL ./NETMAIL -b msg\n"
      "Link uplink\n"
      "Aka 2:280/2\n";
  const std::string quiet = "EchoArea quiet passthrough \\\n 2:280/2\n";
  const std::string busy = "EchoArea BUSY passthrough 2:280/2 2:280/3\n";
  node.Write("AreaFix.Ctl", control);
  node.Write("Echoreap.Cfg", CrLf({"SYSTEMTYPE HUSKY", "DAYS 3"}));
  node.Write("fido.cfg", head + quiet + busy);
  node.MakeDir("NETMAIL");

  const Moment first{2026, 12, 21};
  ProgramResult r = ExpectRun(
      node, first, 0,
      "Reading AreaFix control file\nDelete echos after 3 days\nReading fido.cfg\n"
      "Adding QUIET to Kill que\nNo areas removed\nNext retirement: QUIET on 12-24-2026\n");
  EXPECT_EQ(node.Read("fido.cfg"), head + quiet + busy);
  EXPECT_EQ(node.Read("Echoreap.Que"), kQueueHead + "QUIET 12-21-2026\r\n");

  const Moment due{2026, 12, 24};
  r = RunEchoreapIn(node.path(), {}, due.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(node.Read("fido.cfg"), head + busy);
  EXPECT_EQ(node.Read("fido.Bak"), head + quiet + busy);
  EXPECT_EQ(node.Read("NETMAIL/3.msg"), Netmail("AreaFix", "SECRET", 257, due.AfterFirst(1),
                                                "2:280/1", {280, 1}, {280, 2}, "-QUIET\r"));
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
}

// A backup name that is a file of the configuration (fido.cfg's backup
// fido.Bak is its include fido.bak) gives the whole name + ".Bak" instead.
TEST(HuskyNode, ABackupNameThatIsAFileOfTheConfigurationIsNotTaken) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE fido.cfg",
                                  "SYSTEMTYPE HUSKY", "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET"}));
  const std::string config = "include fido.bak\nEchoArea QUIET passthrough 2:280/2\n";
  const std::string include = "NetmailArea NETMAIL ./NETMAIL -b msg\nLink up\nAka 2:280/2\n";
  node.Write("fido.cfg", config);
  node.Write("fido.bak", include);
  node.MakeDir("NETMAIL");
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(node.Read("fido.cfg"), "include fido.bak\n");
  EXPECT_EQ(node.Read("fido.cfg.Bak"), config);
  EXPECT_EQ(node.Read("fido.bak"), include);
}

// The netmail directory must be a NetmailArea of type Msg; else the run
// stops before it writes anything, naming both. A path is taken from the
// current directory, as hpt takes it.
TEST(HuskyNode, NetmailDirectoryMustBeAMsgNetmailArea) {
  struct Case {
    std::string netmail_lines;  // the fidoconfig's; $ is the node's path
    std::string error;          // the last console line; empty: the run goes on
  } cases[] = {
      {"", "Error!  No NetmailArea of config is the netmail directory NETMAIL\\"},
      {"NetmailArea NETMAIL ./other -b msg\n",
       "Error!  No NetmailArea of config is the netmail directory NETMAIL\\"},
      {"NetmailArea NET ./NETMAIL -b Squish\n",
       "Error!  The NetmailArea NET of config is a Squish area, not a *.MSG area"},
      {"NetArea NETMAIL ./NETMAIL\n",
       "Error!  The NetmailArea NETMAIL of config is a Squish area, not a *.MSG area"},
      {"ifdef x\nNetmailArea NETMAIL ./NETMAIL -b msg\nendif\n",
       "Error!  No NetmailArea of config is the netmail directory NETMAIL\\"},
      {"NetmailArea NETJAM ./other -b jam\nnetmailarea NETMAIL $/sub/../NETMAIL/ -b MSG\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.netmail_lines);
    ScratchDir node;
    std::string lines = c.netmail_lines;
    for (size_t at = lines.find('$'); at != std::string::npos; at = lines.find('$')) {
      lines.replace(at, 1, node.path());
    }
    node.Write("AreaFix.Ctl",
               CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE config", "SYSTEMTYPE HUSKY",
                     "FORWARD_LIST * UPLINK1.NA 2:280/2 SECRET"}));
    node.Write("config", "Link up\nAka 2:280/2\n" + lines + "EchoArea QUIET passthrough 2:280/2\n");
    node.MakeDir("NETMAIL");
    node.MakeDir("other");
    node.MakeDir("sub");
    Tree before = TreeOf(node);
    const Moment at{2026, 12, 21};
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(node.Exists("NETMAIL/3.msg"));
      continue;
    }
    ExpectStoppedUnchanged(node, r, c.error, before);
  }
}

// What Echoreap cannot read as hpt does is never retired, and -B says why;
// a dry run changes nothing.
TEST(HuskyNode, LinesItCannotReadAsHptDoesStayAndDebugModeSaysWhy) {
  ScratchDir node;
  const std::string config =
      "NetmailArea NETMAIL ./NETMAIL -b msg\n"
      "Link up\nAka 2:280/2\n"
      "set up=2:280/2\n"
      "EchoArea FIRST passthrough 2:280/2\n"
      "EchoArea VARIED passthrough [up]\n"
      "if [module]==hpt\n"
      "EchoArea IN.BLOCK passthrough 2:280/2\n"
      "endif\n"
      "include gone.inc\n"
      "EchoArea AFTER passthrough 2:280/2\n";
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config", config);
  node.MakeDir("NETMAIL");
  Tree before = TreeOf(node);
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I", "-N", "-B"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Unused area FIRST\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Not judging VARIED: it holds a variable\n"
                          "Not judging IN.BLOCK: it stands inside a preprocessor block\n"
                          "Not judging AFTER: it comes after the include gone.inc, which cannot "
                          "be read (config line 10)\n"),
            std::string::npos)
      << r.output;
  ExpectTree(node, before);

  r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  std::string expected = config;
  expected.erase(expected.find("EchoArea FIRST"),
                 std::string("EchoArea FIRST passthrough 2:280/2\n").size());
  EXPECT_EQ(node.Read("config"), expected);
}

// An area named by two EchoArea lines, here in two files, is left alone,
// whatever case its tag has; so is a tag no AreaFix request can carry.
TEST(HuskyNode, RepeatedAndUncarriableTagsAreLeftAlone) {
  ScratchDir node;
  const std::string config =
      "NetmailArea NETMAIL ./NETMAIL -b msg\nLink up\nAka 2:280/2\n"
      "EchoArea TWICE passthrough 2:280/2\n"
      "EchoArea ODD\x01TAG passthrough 2:280/2\n"
      "include areas.inc\n";
  const std::string include = "EchoArea twice passthrough 2:280/2\n";
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config", config);
  node.Write("areas.inc", include);
  node.MakeDir("NETMAIL");
  Tree before = TreeOf(node);
  const Moment at{2026, 12, 21};
  ProgramResult r =
      ExpectRun(node, at, 0,
                "Reading AreaFix control file\nDelete echos immediately\nReading config\n"
                "Warning: TWICE stands in the areas file more than once; it is left alone\n"
                "No areas removed\n",
                {"-I"});
  ExpectTree(node, before);
}

// The fidoconfig's LockFile is the run's LOCKFILE when Echoreap.Cfg names
// none: a dead process's file is taken over, and the file goes at the end.
TEST(HuskyNode, TheFidoconfigsLockFileIsTheTossersLock) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config", "LockFile " + node.path() +
                           "/hpt.lck\nNetmailArea NETMAIL ./NETMAIL -b msg\n"
                           "Link up\nAka 2:280/2\nEchoArea QUIET passthrough 2:280/2\n");
  node.MakeDir("NETMAIL");
  node.Write("hpt.lck", "999999\n");
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Warning: Took over " + node.path() +
                          "/hpt.lck, left by process 999999, which has ended\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(node.Exists("hpt.lck"));

  // A LOCKFILE of Echoreap.Cfg wins: the fidoconfig's file is not touched.
  node.Write("hpt.lck", "999999\n");
  node.Write("Echoreap.Cfg", CrLf({"LOCKFILE own.lck 0"}));
  node.Write("config", "LockFile " + node.path() +
                           "/hpt.lck\nNetmailArea NETMAIL ./NETMAIL -b msg\n"
                           "Link up\nAka 2:280/2\nEchoArea QUIET2 passthrough 2:280/2\n");
  r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output.find("Took over"), std::string::npos) << r.output;
  EXPECT_EQ(node.Read("hpt.lck"), "999999\n");
}

// Holds an fcntl write lock on the first byte of `path` in a child process
// for `seconds`, as hpt does with AdvisoryLock. Returns the child's pid once
// the lock is held.
pid_t HoldByteLock(const std::string& path, int seconds) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_len = 1;
    char got = fd >= 0 && fcntl(fd, F_SETLK, &range) == 0 ? 1 : 0;
    if (write(ready[1], &got, 1) != 1) _exit(1);
    sleep(static_cast<unsigned>(seconds));
    _exit(0);
  }
  close(ready[1]);
  char got = 0;
  bool held = read(ready[0], &got, 1) == 1 && got == 1;
  close(ready[0]);
  return held ? pid : -1;
}

// With AdvisoryLock the lock is hpt's fcntl lock on the file's first byte:
// a file that only exists stops nothing, a held lock is waited for.
TEST(HuskyNode, AdvisoryLockIsTheFcntlLockOfTheFirstByte) {
  ScratchDir node;
  node.Write("AreaFix.Ctl", kControl);
  node.Write("config",
             "LockFile hpt.lck\nAdvisoryLock 3\nNetmailArea NETMAIL ./NETMAIL -b msg\n"
             "Link up\nAka 2:280/2\nEchoArea QUIET passthrough 2:280/2\n"
             "EchoArea LATER passthrough 2:280/2 2:280/3\n");
  node.MakeDir("NETMAIL");
  node.Write("hpt.lck", "");
  const Moment at{2026, 12, 21};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, at.Options());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output.find("Waiting for"), std::string::npos) << r.output;
  EXPECT_EQ(node.Read("hpt.lck"), "");  // the file was there before: it stays

  node.Write("config",
             "LockFile hpt.lck\nAdvisoryLock 3\nNetmailArea NETMAIL ./NETMAIL -b msg\n"
             "Link up\nAka 2:280/2\nEchoArea LATER passthrough 2:280/2\n");
  pid_t holder = HoldByteLock(node.path() + "/hpt.lck", 2);
  ASSERT_GT(holder, 0);
  r = RunEchoreapIn(node.path(), {"-I"});  // the real clock: the wait is a real one
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("Waiting for hpt.lck\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Deleting LATER from 2:280/2\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace echoreap::testing

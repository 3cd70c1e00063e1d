// A node in the hands of a sysop used to Linux tools: options of other
// programs on the command line, files with LF line ends or mixed ones, an
// areas file made of two DOS files joined with cat. Nothing is read as what
// it is not: a word that is no option stops the run before it touches the
// node, and a file gives the same lines whatever its line ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kHelp =
    "Command Options:\n"
    "\n"
    "-Aareas.bbs - force an alternate areas file\n"
    "-Lfilename  - Logging filespec (IE: -L\\Logs\\Echoreap.Log)\n"
    "-Dn - Set number of days to wait before deleting dead echos, or\n"
    "-I  - Delete them immediately\n"
    "-B  - Debugging mode, lots of useless stuff\n"
    "-N  - Dry run: show what would be done, change nothing\n"
    "-Q  - List the queue: what goes when, change nothing\n";

// The example node of examples/node, copied.
void CopyExampleNode(const ScratchDir& node) {
  std::filesystem::copy(std::string(ECHOREAP_SOURCE_DIR) + "/examples/node", node.path(),
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove(node.At("NETMAIL/.keep"));
  std::filesystem::remove(node.At(".gitattributes"));
}

// Each command line runs on the example node, where an ordinary run
// retires areas at once once the day counter reads 0: a word that is no
// option of the program stops the run with status 1 after the banner, with
// the error line and the help, and no file of the node changes.
TEST(LinuxHabits, TheCommandLineIsReadStrictly) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string after_banner;  // the whole console after the banner
  } cases[] = {
      {{"--dry-run"}, 1, "Error!  Unknown option: --DRY-RUN\n" + kHelp},
      {{"--days=7"}, 1, "Error!  Unknown option: --DAYS=7\n" + kHelp},
      {{"-d", "7"}, 1, "Error!  Invalid day counter on the command line: -D\n" + kHelp},
      {{"-d7", "7"}, 1, "Error!  Unknown option: 7\n" + kHelp},
      {{"-Dseven"}, 1, "Error!  Invalid day counter on the command line: -DSEVEN\n" + kHelp},
      {{"-D2.5"}, 1, "Error!  Invalid day counter on the command line: -D2.5\n" + kHelp},
      {{"-x"}, 1, "Error!  Unknown option: -X\n" + kHelp},
      {{"-L", "Echoreap.Log"}, 1, "Error!  Unknown option: -L\n" + kHelp},
      {{"-N", "-B1"}, 1, "Error!  Unknown option: -B1\n" + kHelp},
      {{"AREAS.BBS"}, 1, "Error!  Unknown option: AREAS.BBS\n" + kHelp},
      {{"-?", "--bogus"}, 1, "Error!  Unknown option: --BOGUS\n" + kHelp},
      {{"-h"}, 0, kHelp},
      {{"--help"}, 0, kHelp},
      {{"/?"}, 0, kHelp},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    SCOPED_TRACE(words);
    ScratchDir node;
    CopyExampleNode(node);
    const Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output.substr(0, 1), "\n");  // the banner comes first
    EXPECT_EQ(AfterBanner(r.output), c.after_banner);
    EXPECT_EQ(TreeOf(node), before);
  }
  ScratchDir node;
  CopyExampleNode(node);
  const Tree before = TreeOf(node);
  ProgramResult r = RunEchoreapIn(node.path(), {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Echoreap v0.20\n");
  EXPECT_EQ(TreeOf(node), before);
}

// The console's lines, without their line ends.
std::vector<std::string> ConsoleLines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    size_t lf = output.find('\n', at);
    if (lf == std::string::npos) lf = output.size();
    lines.push_back(output.substr(at, lf - at));
    at = lf + 1;
  }
  return lines;
}

// A settings file that is there but cannot be read is not taken for one
// that is missing: its KEEP, DAYS and LOG lines would be lost unseen. The
// run stops before it changes anything.
TEST(LinuxHabits, ASettingsFileThatCannotBeReadStopsTheRun) {
  ScratchDir node;
  CopyExampleNode(node);
  node.Write("Echoreap.Cfg", CrLf({"LOG Echoreap.Log", "KEEP OLD.GAMES", "DAYS 0"}));
  ProgramOptions options;
  if (geteuid() == 0) {
    // The node's account runs it; the file is root's, readable by root alone.
    ASSERT_EQ(std::system(("chown -R 65534:65534 '" + node.path() + "'").c_str()), 0);
    ASSERT_EQ(chown(node.At("Echoreap.Cfg").c_str(), 0, 0), 0);
    options.as_uid = options.as_gid = 65534;
  }
  ASSERT_EQ(chmod(node.At("Echoreap.Cfg").c_str(), geteuid() == 0 ? 0600 : 0), 0);
  const Tree before = TreeOf(node);
  ProgramResult r = RunEchoreapIn(node.path(), {}, options);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines = ConsoleLines(AfterBanner(r.output));
  ASSERT_GE(lines.size(), 2u) << r.output;
  EXPECT_EQ(lines[0], "Reading AreaFix control file");
  EXPECT_EQ(lines[1], "Error!  Could not read Echoreap.Cfg");
  EXPECT_EQ(TreeOf(node), before);
}

// An areas file without a single passthrough line in the style it is read
// in, while the queue holds entries: the queue is not emptied as stale, the
// run says what it read and stops, and nothing changes but the log.
TEST(LinuxHabits, AnAreasFileWithoutPassthroughLinesKeepsTheQueue) {
  struct Case {
    std::string name;
    std::string settings;  // added to the example node's Echoreap.Cfg
    std::string areas;     // empty: the example node's
    std::string second;    // the second line of the warning
  } cases[] = {
      {"a crashmail configuration read in AREAS.BBS style", "",
       "AREA OLD.GAMES 2:280/2 MSG MSG/OLD.GAMES\nEXPORT 2:280/2\n",
       "Read in AREAS.BBS style; check AREASFILE and SYSTEMTYPE"},
      {"an AREAS.BBS read in Hudson style", "SYSTEMTYPE HUDSON\r\n", "",
       "Read in Hudson style; check AREASFILE and SYSTEMTYPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    CopyExampleNode(node);
    node.Write("Echoreap.Cfg", node.Read("Echoreap.Cfg") + c.settings);
    if (!c.areas.empty()) node.Write("AREAS.BBS", c.areas);
    Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 1);
    const std::string warning =
        "Warning: AREAS.BBS holds no passthrough areas; the queue is kept as it is";
    EXPECT_EQ(AfterBanner(r.output), "Reading AreaFix control file\nDelete echos immediately\n"
                                     "Reading AREAS.BBS\n" +
                                         warning + "\n" + c.second + "\n");
    Tree after = TreeOf(node);
    const std::string log = after["Echoreap.Log"];
    after.erase("Echoreap.Log");
    EXPECT_EQ(after, before);
    EXPECT_NE(log.find(" ECHOREAP " + warning + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" ECHOREAP " + c.second + "\r\n"), std::string::npos) << log;
  }
  // Without entries in the queue there is nothing to keep: the run goes on.
  ScratchDir node;
  CopyExampleNode(node);
  node.Write("Echoreap.Cfg", node.Read("Echoreap.Cfg") + "SYSTEMTYPE HUDSON\r\n");
  std::filesystem::remove(node.At("Echoreap.Que"));
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.find("no passthrough areas"), std::string::npos) << r.output;
}

// A queue date that names no day of the calendar, or has anything after
// its year, cannot be aged: the entry counts as queued on the run date,
// with a warning, and is written back so. None of the areas goes early.
TEST(LinuxHabits, AQueueDateMustNameARealDay) {
  const Moment at{2026, 12, 31};
  ScratchDir node;
  CopyExampleNode(node);
  const std::string areas = node.Read("AREAS.BBS");
  node.Write("Echoreap.Que", CrLf({"; Format: <area name> <date marked inactive>", ";",
                                   "OLD.GAMES 12-30-2026 by hand", "QUIET.ECHO 12-30-2026x",
                                   "NEW.IDLE 02-30-2026", "MODEMS 13-01-2026"}));
  ProgramResult r = RunEchoreapIn(node.path(), {"-D30"}, at.Options());
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = ConsoleLines(AfterBanner(r.output));
  for (const char* entry : {"OLD.GAMES 12-30-2026 BY HAND", "QUIET.ECHO 12-30-2026X",
                            "NEW.IDLE 02-30-2026", "MODEMS 13-01-2026"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("Warning: Unreadable date in Echoreap.Que: ") + entry),
              lines.end())
        << entry << "\n"
        << r.output;
  }
  EXPECT_EQ(r.output.find("Deleting"), std::string::npos) << r.output;
  EXPECT_EQ(node.Read("AREAS.BBS"), areas);
  EXPECT_EQ(node.Read("Echoreap.Que"),
            kQueueHead + CrLf({"OLD.GAMES 12-31-2026", "QUIET.ECHO 12-31-2026",
                               "NEW.IDLE 12-31-2026", "MODEMS 12-31-2026"}));
}

}  // namespace
}  // namespace echoreap::testing

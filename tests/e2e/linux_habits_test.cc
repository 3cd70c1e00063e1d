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

// Lines joined with the line ends of a kind: all CR LF, all LF, or mixed
// (CR LF, LF and CR by turns).
enum class Ends { kCrLf, kLf, kMixed };
std::string Joined(const std::vector<std::string>& lines, Ends ends) {
  static const char* const kMixed[] = {"\r\n", "\n", "\r"};
  std::string bytes;
  for (size_t k = 0; k < lines.size(); ++k) {
    bytes += lines[k] + (ends == Ends::kCrLf ? "\r\n" : ends == Ends::kLf ? "\n" : kMixed[k % 3]);
  }
  return bytes;
}

// Every file the run reads that people or other programs write, with the
// line ends of a kind; the areas file's lines, the retired ones left out
// (`without_retired`), in the same kind.
Tree TwinNode(const ScratchDir& node, Ends ends, std::string* without_retired) {
  node.Write("AreaFix.Ctl",
             Joined({"% control file of 2:280/1", "ADDRESS 2:280/1", "NETMAIL NETMAIL",
                     "AREASFILE AREAS.BBS", "SYSOP John Doe", "FORWARD_LIST 1 FILE 2:280/2 SECRET"},
                    ends));
  node.Write("Echoreap.Cfg", Joined({"LOG Echoreap.Log", "DAYS 5", "KEEP KEPT.*",
                                     "FANATICS FANATIC", "ECHOAREA SYSOP.NEWS", "QUARANTINE 30"},
                                    ends));
  node.Write("FANATIC/Origin", Joined({"The twin node"}, ends));
  node.Write("Echoreap.Que",
             Joined({"; Format: <area name> <date marked inactive>", ";", "DUE 12-01-2026",
                     "WAIT 12-20-2026", "KEPT.ONE 12-01-2026", "GONE.AWAY 12-01-2026"},
                    ends));
  node.Write("Echoreap.Ret", Joined({"BACK 12-10-2026"}, ends));
  const std::vector<std::string> areas = {"; areas of 2:280/1",
                                          "#MSG\\DUE DUE 2:280/2",
                                          "#MSG\\WAIT WAIT 2:280/2",
                                          "#MSG\\KEPT.ONE KEPT.ONE 2:280/2",
                                          "#MSG\\BUSY\tBUSY 2:280/2 2:280/3",
                                          "#MSG\\NEW NEW 2:280/2",
                                          "#MSG\\BACK BACK 2:280/2",
                                          "#MSG\\BROKEN"};
  node.Write("AREAS.BBS", Joined(areas, ends));
  node.MakeDir("NETMAIL");
  for (const char* dir : {"DUE", "WAIT", "KEPT.ONE", "BUSY", "NEW", "BACK"}) {
    node.Write(std::string("MSG/") + dir + "/1.msg", "x");
  }
  // The line ends stay where the lines stay: those of lines 1 and 6 go.
  static const char* const kMixed[] = {"\r\n", "\n", "\r"};
  without_retired->clear();
  for (size_t k = 0; k < areas.size(); ++k) {
    if (k == 1 || k == 6) continue;
    *without_retired += areas[k] + (ends == Ends::kCrLf ? "\r\n"
                                    : ends == Ends::kLf ? "\n"
                                                        : kMixed[k % 3]);
  }
  return TreeOf(node);
}

// A node whose files are all LF, or mixed, takes the same decisions as its
// CR LF twin: the same console, status, messages, log, queue and list of
// retired areas. Its new areas file keeps its own line ends.
TEST(LinuxHabits, LfAndMixedLineEndsGiveTheDecisionsOfTheCrLfTwin) {
  const Moment at{2026, 12, 21};
  ScratchDir dos;
  std::string dos_kept;
  const Tree dos_before = TwinNode(dos, Ends::kCrLf, &dos_kept);
  ProgramResult dos_run = RunEchoreapIn(dos.path(), {}, at.Options());
  EXPECT_EQ(dos_run.status, 3);  // DUE and BACK retired, a fanatics report
  EXPECT_EQ(dos.Read("AREAS.BBS"), dos_kept);
  EXPECT_EQ(dos.Read("AREAS.Bak"), dos_before.at("AREAS.BBS"));
  for (const char* line : {"Deleting DUE from 2:280/2", "Deleting BACK from 2:280/2",
                           "Adding NEW to Kill que", "Bad line in Areas file"}) {
    EXPECT_NE(dos_run.output.find(std::string("\n") + line + "\n"), std::string::npos) << line;
  }
  Tree dos_after = TreeOf(dos);
  for (Ends ends : {Ends::kLf, Ends::kMixed}) {
    SCOPED_TRACE(ends == Ends::kLf ? "LF" : "mixed");
    ScratchDir twin;
    std::string kept;
    const Tree before = TwinNode(twin, ends, &kept);
    ProgramResult r = RunEchoreapIn(twin.path(), {}, at.Options());
    EXPECT_EQ(r.status, dos_run.status);
    EXPECT_EQ(r.output, dos_run.output);
    Tree after = TreeOf(twin);
    // The files of the node's people and programs are left as they were;
    // the areas file keeps its own line ends, its backup is the old one.
    EXPECT_EQ(after["AREAS.BBS"], kept);
    EXPECT_EQ(after["AREAS.Bak"], before.at("AREAS.BBS"));
    Tree expected = dos_after;
    for (const char* own : {"AreaFix.Ctl", "Echoreap.Cfg", "FANATIC/Origin", "Echoreap.Bak",
                            "Echoreap.Ret.Bak", "AREAS.BBS", "AREAS.Bak"}) {
      if (after.count(own) != 0 || expected.count(own) != 0) {
        expected[own] = after[own];
      }
    }
    EXPECT_EQ(after, expected);
  }
}

// Two DOS files joined with cat: the Ctrl-Z of the first stands in the
// middle, and what follows it is never read. A retiring run leaves out the
// retired line and changes no other byte: the line with a NUL, the tabs,
// the Ctrl-Z and everything after it stay, in AREAS.BBS and Hudson style.
TEST(LinuxHabits, AJoinedAreasFileIsRetiredByteForByte) {
  const std::string nul(1, '\0');
  struct Case {
    std::string name, settings, kept_before, gone, kept_after;
  } cases[] = {
      {"AREAS.BBS style", "", "; first file\r\n#MSG\\BUSY\tBUSY 2:280/2 2:280/3" + nul + "\r\n",
       "#MSG\\GONE GONE 2:280/2\r\n", "\n#MSG\\TAIL TAIL 2:280/2 2:280/3\r"},
      {"Hudson style", "SYSTEMTYPE HUDSON\r\n",
       "; first file\r\nP1\tBUSY 2:280/2 2:280/3" + nul + "\n", "P2 GONE 2:280/2\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    node.Write("AreaFix.Ctl", kOneUplinkControl);
    node.Write("Echoreap.Cfg", c.settings);
    node.MakeDir("NETMAIL");
    node.Write("MSG/GONE/1.msg", "x");
    const std::string second = "; second file\r\n#MSG\\AFTER AFTER 2:280/2\r\n\x1A";
    const std::string areas = c.kept_before + c.gone + c.kept_after + "\x1A" + second;
    node.Write("AREAS.BBS", areas);
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(node.Read("AREAS.BBS") == c.kept_before + c.kept_after + "\x1A" + second);
    EXPECT_TRUE(node.Read("AREAS.Bak") == areas);
    EXPECT_NE(r.output.find("\nDeleting GONE from 2:280/2\n1 area removed\n"), std::string::npos)
        << r.output;
  }
}

// Two of the node's files that are one file stop the run before it changes
// anything, naming the two roles and the file: compared by identity once
// names are resolved (any letter case, a link), and by name where the file
// does not exist yet.
TEST(LinuxHabits, TheNodesFilesAreDistinct) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string settings;  // added to the example node's Echoreap.Cfg
    std::string error;
  } cases[] = {
      {"the log named as the areas file",
       {"-LAREAS.BBS"},
       "",
       "Error!  The log file is the areas file: AREAS.BBS"},
      {"the log as the queue, in other letters",
       {"-Lechoreap.que"},
       "",
       "Error!  The log file is the queue file: ECHOREAP.QUE"},
      {"the log through a link to the control file",
       {"-LCTL.LINK"},
       "",
       "Error!  The log file is the control file: CTL.LINK"},
      {"the areas file as the settings file",
       {},
       "AREAS Echoreap.Cfg\r\n",
       "Error!  The areas file is the settings file: Echoreap.Cfg"},
      {"a log not yet there named as the lock file",
       {},
       "LOCKFILE NEW.LOG\r\nLOG new.log\r\n",
       "Error!  The log file is the lock file: new.log"},
      {"the origin file as the queue",
       {},
       "FANATICS .\r\n",
       "Error!  The queue file is the origin file: Echoreap.Que"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    CopyExampleNode(node);
    node.Write("Echoreap.Cfg", node.Read("Echoreap.Cfg") + c.settings);
    ASSERT_EQ(symlink("AreaFix.Ctl", node.At("CTL.LINK").c_str()), 0);
    if (c.name.find("origin") != std::string::npos) {
      // The fanatics directory's origin file is the queue under another name.
      ASSERT_EQ(link(node.At("Echoreap.Que").c_str(), node.At("Origin").c_str()), 0);
    }
    const Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(AfterBanner(r.output), "Reading AreaFix control file\n" + c.error + "\n");
    // The log the settings file names gets the error, unless it is one of
    // the two: then nothing is logged at all.
    Tree after = TreeOf(node);
    if (c.error.find("log file") == std::string::npos) {
      EXPECT_NE(after["Echoreap.Log"].find(" ECHOREAP " + c.error + "\r\n"), std::string::npos);
    }
    after.erase("Echoreap.Log");
    EXPECT_EQ(after, before);
  }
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
  ASSERT_GE(lines.size(), 3u) << r.output;
  EXPECT_EQ(lines[2], "Permission denied: " + node.path() + "/Echoreap.Cfg");
  EXPECT_EQ(TreeOf(node), before);
}

// Where the run stops because a file or directory cannot be used, the
// line after the system's text gives the cause as the host tells it, the
// path on the host, and the remedy where one is known.
TEST(LinuxHabits, AStopSaysWhyAndWhatToDo) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string control;  // empty: the example node's
    std::string error, why;
  } cases[] = {
      {"a drive letter whose variable is not set",
       {"-AC:\\FIDO\\AREAS.BBS"},
       "",
       "Error!  Could not read C:\\FIDO\\AREAS.BBS",
       "ECHOREAP_DRIVE_C is not set; set ECHOREAP_DRIVE_C to the directory that stands for drive "
       "C:"},
      {"an areas file in a directory that is not there",
       {"-AFIDO\\AREAS.BBS"},
       "",
       "Error!  Could not read FIDO\\AREAS.BBS",
       "No such file or directory: <node>/FIDO/AREAS.BBS"},
      {"a netmail directory that is not there",
       {"-I"},
       CrLf({"ADDRESS 2:280/1", "NETMAIL MAIL", "AREASFILE AREAS.BBS",
             "FORWARD_LIST 1 FILE 2:280/2 SECRET"}),
       "Error!  Unable to create messages in MAIL\\",
       "No such file or directory: <node>/MAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    CopyExampleNode(node);
    if (!c.control.empty()) node.Write("AreaFix.Ctl", c.control);
    const Tree before = TreeOf(node);
    ProgramOptions options;
    options.unset = {"ECHOREAP_DRIVE_C"};
    ProgramResult r = RunEchoreapIn(node.path(), c.args, options);
    EXPECT_EQ(r.status, 1);
    std::string why = c.why;
    if (size_t at = why.find("<node>"); at != std::string::npos) why.replace(at, 6, node.path());
    EXPECT_NE(r.output.find("\n" + c.error + "\n" + why + "\n"), std::string::npos) << r.output;
    // The log has both lines too.
    Tree after = TreeOf(node);
    EXPECT_NE(after["Echoreap.Log"].find(" ECHOREAP " + why + "\r\n"), std::string::npos);
    after.erase("Echoreap.Log");
    EXPECT_EQ(after, before);
  }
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
    EXPECT_EQ(AfterBanner(r.output),
              "Reading AreaFix control file\nDelete echos immediately\n"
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

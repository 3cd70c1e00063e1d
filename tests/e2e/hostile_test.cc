// Hostile input, end to end: lines of megabytes, binary garbage, NUL and
// Ctrl-Z anywhere, files whose lines end in CR alone or LF alone, numbers far
// out of range in every numeric field, tags and paths of any length,
// thousands of FORWARD_LIST lines and a queue of a million lines. The run
// never crashes or hangs: it does its work or stops with one of its own
// messages, and the node's files stay sound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kControl = kOneUplinkControl;
const std::string kAreas =
    CrLf({"; areas of 2:280/1", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
const std::string kAreasWithoutGone =
    CrLf({"; areas of 2:280/1", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
const std::string kStart = "Reading AreaFix control file\nDelete echos immediately\n";
const std::string kGoneRemoved =
    "Reading AREAS.BBS\nDeleting GONE from 2:280/2\n"
    "Warning: Could not delete files in MSG\\GONE\nWarning: Directory MSG\\GONE not removed\n"
    "1 area removed\n";

const std::string kHelp =
    "Command Options:\n\n-Aareas.bbs - force an alternate areas file\n"
    "-Lfilename  - Logging filespec (IE: -L\\Logs\\Echoreap.Log)\n"
    "-Dn - Set number of days to wait before deleting dead echos, or\n"
    "-I  - Delete them immediately\n-B  - Debugging mode, lots of useless stuff\n"
    "-N  - Dry run: show what would be done, change nothing\n"
    "-Q  - List the queue: what goes when, change nothing\n";

// Writes a node: the control file, the areas file, an empty netmail
// directory.
void MakeNode(const ScratchDir& node, const std::string& control, const std::string& areas) {
  node.Write("AreaFix.Ctl", control);
  node.Write("AREAS.BBS", areas);
  node.MakeDir("NETMAIL");
}

// The text of the AreaFix request the run wrote as NETMAIL/3.msg (the SysOp
// report takes 2.msg).
std::string RequestText(const ScratchDir& node) {
  StoredMessage message;
  if (!ParseStoredMessage(node.Read("NETMAIL/3.msg"), &message)) return std::string();
  return message.text;
}

// Reproducible bytes of every value: a linear congruential generator.
// Without `with_ctrl_z` no byte 1Ah is among them.
std::string Garbage(size_t size, std::uint32_t seed, bool with_ctrl_z) {
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    seed = seed * 1664525u + 1013904223u;
    char c = static_cast<char>(seed >> 24);
    if (c == '\x1A' && !with_ctrl_z) continue;
    bytes += c;
  }
  return bytes;
}

// The end of the line of an error no guarded operation caught: its location
// as four capital hexadecimal digits, a colon and four more, then LF.
bool IsLocationLine(const std::string& text) {
  if (text.size() != 10 || text[4] != ':' || text[9] != '\n') return false;
  for (size_t k : {0, 1, 2, 3, 5, 6, 7, 8}) {
    if (std::string("0123456789ABCDEF").find(text[k]) == std::string::npos) return false;
  }
  return true;
}

TEST(HostileInput, LinesOfMegabytesAreReadWholeAndCopiedUnchanged) {
  ScratchDir node;
  const std::string first = "; " + std::string(4 << 20, 'x');
  const std::string middle = "; " + std::string(3 << 20, 'y');
  std::string links = "#MSG\\BUSY BUSY";
  for (int k = 0; k < 200000; ++k) links += " 2:280/" + std::to_string(3 + k % 1000);
  const std::string areas = CrLf({first, "#MSG\\GONE GONE 2:280/2", middle, links});
  MakeNode(node, CrLf({"% " + std::string(4 << 20, 'c')}) + kControl, areas);
  const std::string queue = CrLf({";" + std::string(4 << 20, 'q')});
  node.Write("Echoreap.Que", queue);

  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(AfterBanner(r.output), kStart + kGoneRemoved);
  EXPECT_TRUE(node.Read("AREAS.BBS") == CrLf({first, middle, links}));
  EXPECT_TRUE(node.Read("AREAS.Bak") == areas);
  // Nothing was kept: the old queue is the backup, no queue file is left.
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
  EXPECT_TRUE(node.Read("Echoreap.Bak") == queue);
}

// Random bytes after the real lines of the areas file are lines like any
// others, never taken for an area that goes: the new areas file is the old
// one without the line of the area that went, every other byte (NULs, tabs,
// Ctrl-Zs and what follows them) as it was. A queue and a settings file of
// random bytes hold nothing the run can use.
TEST(HostileInput, BinaryGarbageIsCopiedByteForByte) {
  ScratchDir node;
  const std::string garbage = Garbage(256 << 10, 7, true);
  const std::string areas = kAreas + garbage;
  MakeNode(node, kControl + Garbage(64 << 10, 11, false), areas);
  const std::string queue = Garbage(64 << 10, 13, false);
  node.Write("Echoreap.Que", queue);
  node.Write("Echoreap.Cfg", Garbage(64 << 10, 17, false));

  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(node.Read("AREAS.BBS") == kAreasWithoutGone + garbage);
  EXPECT_TRUE(node.Read("AREAS.Bak") == areas);
  EXPECT_NE(RequestText(node).find("\r-GONE\r"), std::string::npos);
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
  EXPECT_TRUE(node.Read("Echoreap.Bak") == queue);
}

// NUL is dropped wherever it stands in a line that is read; Ctrl-Z ends
// what is read of every text file. The new areas file keeps the bytes the
// reading dropped or did not reach: the NUL of a line that stays, the Ctrl-Z
// and the line after it. The old areas file, Ctrl-Z and all, is the backup.
TEST(HostileInput, NulIsDroppedAndCtrlZEndsWhatIsRead) {
  ScratchDir node;
  const std::string nul(1, '\0');
  const std::string control =
      CrLf({"ADDRESS 2:280/1", "NET" + nul + "MAIL NETMAIL", "AREASFILE AREAS.BBS",
            "FORWARD_LIST 1 FILE 2:280/2 SECRET", "SYSOP John Doe"}) +
      "\x1A" + "FORWARD_LIST 1 FILE 2:280/5 AFTER\r\n";
  const std::string areas =
      CrLf({"; areas of 2:280/1", "#MSG\\GO" + nul + "NE GO" + nul + "NE 2:280/2",
            "#MSG\\BUSY BUSY 2:280/2 2:280/3" + nul}) +
      "\x1A" + CrLf({"#MSG\\AFTER AFTER 2:280/2"});
  MakeNode(node, control, areas);
  node.Write("Echoreap.Cfg", CrLf({"DAYS 0"}) + "\x1A" + CrLf({"DAYS 5"}));
  // The day counter of 0 comes from the settings file: no option is given.
  ProgramResult r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 2);
  // SYSOP before the Ctrl-Z is read; the link after it is not.
  EXPECT_EQ(AfterBanner(r.output), kStart + kGoneRemoved);
  EXPECT_EQ(node.Read("AREAS.BBS"),
            CrLf({"; areas of 2:280/1", "#MSG\\BUSY BUSY 2:280/2 2:280/3" + nul}) + "\x1A" +
                CrLf({"#MSG\\AFTER AFTER 2:280/2"}));
  EXPECT_EQ(node.Read("AREAS.Bak"), areas);
  EXPECT_NE(RequestText(node).find("\r-GONE\r"), std::string::npos);
}

// CR alone and LF alone end a line as CR LF does, in the control file and
// in the areas file alike; the new areas file keeps the line ends it had.
TEST(HostileInput, LinesEndedByCrAloneOrLfAlone) {
  auto only = [](std::string text, const std::string& end) {
    std::string out;
    for (size_t at = 0; (at = text.find("\r\n")) != std::string::npos;) {
      out += text.substr(0, at) + end;
      text.erase(0, at + 2);
    }
    return out + text;
  };
  for (const std::string end : {"\r", "\n"}) {
    SCOPED_TRACE(end == "\r" ? "CR alone" : "LF alone");
    ScratchDir node;
    MakeNode(node, only(kControl, end), only(kAreas, end));
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(AfterBanner(r.output), kStart + kGoneRemoved);
    EXPECT_EQ(node.Read("AREAS.BBS"), only(kAreasWithoutGone, end));
  }
}

// Every numeric field with a number far beyond its range: day counters are
// invalid and fall back to 3, addresses are no addresses, message names are
// no message numbers of this system. A queue date beyond any day number is
// unreadable: the run warns and goes on as if the entry were dated today.
TEST(HostileInput, NumbersFarOutOfRange) {
  struct Case {
    std::string name;
    std::string control;  // empty: kControl
    std::string settings;
    std::string areas;  // empty: kAreas
    std::string queue;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> netmail;  // files put in NETMAIL first
    int status;
    std::string console;    // after the banner
    bool location = false;  // the console ends in the location of the error
  };
  // On the run date 12-21-2026 an area queued then goes three days later.
  const Moment at{2026, 12, 21};
  const std::string waits =
      "Invalid day counter!\nDelete echos after 3 days\nReading AREAS.BBS\n"
      "Adding GONE to Kill que\nNo areas removed\nNext retirement: GONE on 12-24-2026\n";
  const std::string no_uplink =
      kStart + "Reading AREAS.BBS\nWarning: Found no uplink for echo GONE\nNo areas removed\n";
  const Case cases[] = {
      {.name = "DAYS beyond double precision",
       .settings = "DAYS 1E400\r\n",
       .status = 0,
       .console = "Reading AreaFix control file\n" + waits},
      {.name = "DAYS beyond 16 bits",
       .settings = "DAYS 99999999999999999999\r\n",
       .status = 0,
       .console = "Reading AreaFix control file\n" + waits},
      {.name = "option D beyond double precision, and no whole number",
       .args = {"-D1E400"},
       .status = 1,
       .console = "Error!  Invalid day counter on the command line: -D1E400\n" + kHelp},
      {.name = "option D far below zero",
       .args = {"-D-99999"},
       .status = 0,
       .console = "Reading AreaFix control file\n" + waits},
      {.name = "FORWARD_LIST zone beyond 16 bits",
       .control = "FORWARD_LIST 1 FILE 99999:280/2 OTHER\r\n" + kControl,
       .args = {"-I"},
       .status = 2,
       .console = "Reading AreaFix control file\n"
                  "Warning: Ignoring FORWARD_LIST without a valid address: 99999:280/2\n"
                  "Delete echos immediately\n" +
                  kGoneRemoved},
      {.name = "own node number beyond 16 bits",
       .control = "ADDRESS 2:280/99999\r\n" + kControl.substr(17),
       .args = {"-I"},
       .status = 1,
       .console = "Reading AreaFix control file\nError!  Invalid Address specified\n"},
      {.name = "uplink node beyond 16 bits",
       .areas = CrLf({"; areas", "#MSG\\GONE GONE 2:280/99999"}),
       .args = {"-I"},
       .status = 0,
       .console = no_uplink},
      {.name = "uplink point beyond double precision",
       .areas = CrLf({"; areas", "#MSG\\GONE GONE 2:280/2.1E400"}),
       .args = {"-I"},
       .status = 0,
       .console = no_uplink},
      {.name = "message names beyond 16 bits",
       .args = {"-I"},
       .netmail = {"99999999999999999999.msg", "70000.msg", "1E400.msg", "&HFFFF.msg"},
       .status = 2,
       .console = kStart + kGoneRemoved},
      {.name = "TZ hours beyond double precision",
       .args = {"-I"},
       .env = {{"TZ", "EST1E400"}},
       .status = 2,
       .console = kStart + kGoneRemoved},
      {.name = "queue date beyond any day number",
       .queue = kQueueHead + "GONE 01-01-9E99\r\n",
       .status = 0,
       .console = "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n"
                  "Warning: Unreadable date in Echoreap.Que: GONE 01-01-9E99\n"
                  "No areas removed\nNext retirement: GONE on 12-24-2026\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    MakeNode(node, c.control.empty() ? kControl : c.control, c.areas.empty() ? kAreas : c.areas);
    if (!c.settings.empty()) node.Write("Echoreap.Cfg", c.settings);
    if (!c.queue.empty()) node.Write("Echoreap.Que", c.queue);
    for (const std::string& name : c.netmail) node.Write("NETMAIL/" + name, "");
    Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), c.args, at.Options(c.env));
    EXPECT_EQ(r.status, c.status);
    std::string console = AfterBanner(r.output);
    if (c.location) {
      EXPECT_TRUE(IsLocationLine(console.substr(std::min(console.size(), c.console.size()))))
          << console;
      console.resize(std::min(console.size(), c.console.size()));
    }
    EXPECT_EQ(console, c.console);
    if (c.status == 1) {
      EXPECT_EQ(TreeOf(node), before);
    }
    if (c.status == 2) {
      // The names that are no message numbers of this system do not move
      // the numbering: the SysOp report is 2, the request 3.
      EXPECT_EQ(node.Read("AREAS.BBS"), kAreasWithoutGone);
      EXPECT_NE(RequestText(node).find("\r-GONE\r"), std::string::npos);
    }
  }
}

// Tags and paths longer than any limit of the host: an area with such a tag
// or storage goes like any other (storage that cannot be named is reported
// as not deleted); an areas file, netmail directory or log file that cannot
// be named is reported as the file that cannot be opened.
TEST(HostileInput, TagsAndPathsOfAnyLength) {
  const std::string tag(100000, 'T');
  const std::string long_name(5000, 'P');
  std::string deep;
  for (int k = 0; k < 30; ++k) deep += (k ? "\\" : "") + std::string(200, 'D');
  {
    SCOPED_TRACE("a tag of 100000 characters");
    ScratchDir node;
    MakeNode(node, kControl, CrLf({"; areas", "#MSG\\X " + tag + " 2:280/2"}));
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(AfterBanner(r.output),
              kStart + "Reading AREAS.BBS\nDeleting " + tag +
                  " from 2:280/2\nWarning: Could not delete files in MSG\\X\n"
                  "Warning: Directory MSG\\X not removed\n1 area removed\n");
    EXPECT_NE(RequestText(node).find("\r-" + tag + "\r"), std::string::npos);
  }
  for (const std::string& storage : {long_name, deep}) {
    SCOPED_TRACE("storage path of " + std::to_string(storage.size()) + " characters");
    ScratchDir node;
    MakeNode(node, kControl, CrLf({"; areas", "#" + storage + " LONG 2:280/2"}));
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(AfterBanner(r.output), kStart + "Reading AREAS.BBS\nDeleting LONG from 2:280/2\n" +
                                         "Warning: Could not delete files in " + storage +
                                         "\nWarning: Directory " + storage +
                                         " not removed\n1 area removed\n");
    EXPECT_EQ(node.Read("AREAS.BBS"), CrLf({"; areas"}));
  }
  {
    SCOPED_TRACE("an areas file name of 5000 characters");
    ScratchDir node;
    MakeNode(node, kControl + "AREASFILE " + long_name + "\r\n", kAreas);
    Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 1);
    // A name the host cannot hold is placed nowhere: the cause alone.
    EXPECT_EQ(AfterBanner(r.output), kStart + "Reading " + long_name + "\nError!  Could not read " +
                                         long_name + "\nFile name too long\n");
    EXPECT_EQ(TreeOf(node), before);
  }
  {
    SCOPED_TRACE("a netmail directory of 5000 characters");
    ScratchDir node;
    MakeNode(node, kControl + "NETMAIL " + long_name + "\r\n", kAreas);
    Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(AfterBanner(r.output), kStart + "Reading AREAS.BBS\n" +
                                         "Error!  Unable to create messages in " + long_name +
                                         "\\\nFile name too long\n");
    EXPECT_EQ(TreeOf(node), before);
  }
  {
    SCOPED_TRACE("a log file name of 5000 characters");
    ScratchDir node;
    MakeNode(node, kControl, kAreas);
    node.Write("Echoreap.Cfg", "LOG " + long_name + "\r\n");
    ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(AfterBanner(r.output),
              "Reading AreaFix control file\n"
              "Error attempting to open log file " +
                  long_name + "\n" + "Delete echos immediately\n" + kGoneRemoved);
  }
}

// A log whose lines cannot be written (a device that is always full) is no
// file the new areas file depends on: the areas go as without a log.
TEST(HostileInput, ALogThatCannotBeWrittenStopsNothing) {
  struct stat full;
  if (stat("/dev/full", &full) != 0) GTEST_SKIP() << "no /dev/full here";
  ScratchDir node;
  MakeNode(node, kControl, kAreas);
  node.Write("Echoreap.Cfg", "LOG /dev/full\r\n");
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(AfterBanner(r.output), kStart + kGoneRemoved);
  EXPECT_EQ(node.Read("AREAS.BBS"), kAreasWithoutGone);
  EXPECT_EQ(node.Read("AREAS.Bak"), kAreas);
  EXPECT_NE(RequestText(node).find("\r-GONE\r"), std::string::npos);
}

// Only the first ten FORWARD_LIST lines are links; an area fed by a later
// one stays, with its warning.
TEST(HostileInput, ThousandsOfForwardListLines) {
  ScratchDir node;
  std::string control = kControl;
  for (int k = 3; k < 5003; ++k) {
    control += "FORWARD_LIST 1 FILE 2:280/" + std::to_string(k) + " P" + std::to_string(k) + "\r\n";
  }
  const std::string areas = CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\FAR FAR 2:280/20"});
  MakeNode(node, control, areas);
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      AfterBanner(r.output),
      "Reading AreaFix control file\nWarning: Maximum number of Forward_Lists reached\n"
      "Delete echos immediately\nReading AREAS.BBS\nDeleting GONE from 2:280/2\n"
      "Warning: Could not delete files in MSG\\GONE\nWarning: Directory MSG\\GONE not removed\n"
      "Warning: Can't remove FAR from 2:280/20; no forwarding list exists for link\n"
      "1 area removed\n");
  EXPECT_EQ(node.Read("AREAS.BBS"), CrLf({"; areas", "#MSG\\FAR FAR 2:280/20"}));
}

// A queue of a million entries, none of whose areas the run meets, and one
// that is due: each stale entry is reported and dropped, in file order.
TEST(HostileInput, AQueueOfAMillionLines) {
  ScratchDir node;
  MakeNode(node, kControl, kAreas);
  std::string queue = kQueueHead;
  std::string removals;
  char tag[16];
  for (int k = 0; k < 1000000; ++k) {
    std::snprintf(tag, sizeof tag, "T%07d", k);
    queue += std::string(tag) + " 12-01-2099\r\n";
    removals += "Removing echo " + std::string(tag) + " from que file\n";
  }
  queue += "GONE 01-01-2020\r\n";
  node.Write("Echoreap.Que", queue);
  ProgramResult r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(AfterBanner(r.output) == "Reading AreaFix control file\nDelete echos after 3 days\n" +
                                           kGoneRemoved + removals);
  EXPECT_EQ(node.Read("AREAS.BBS"), kAreasWithoutGone);
  EXPECT_FALSE(node.Exists("Echoreap.Que"));
  EXPECT_TRUE(node.Read("Echoreap.Bak") == queue);
}

}  // namespace
}  // namespace echoreap::testing

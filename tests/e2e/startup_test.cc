// Start-up of the built program: the control file, the settings file and the
// options, seen from outside through the console, the log and the status.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

// Starts the built program in a scratch directory of its own for each case and judges it by what
// it leaves: exit status, console lines, log and files. A test first writes the control, areas and
// settings files, then runs the program under the fixed clock, then compares. Every run shares
// this clock, so the stamps in the log can be foretold. The first test covers set-ups that must
// stop with status 1, the next three the choice among defaults, control file, settings file and
// options, and the last the secrecy of passwords.
const ProgramOptions kClock = {.fake_time = "2026-12-21 17:03:32"};

// Every line, the last one too, ends in CR LF: {"a", "b"} gives "a\r\nb\r\n". An empty list gives
// an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Splits at LF alone, so a CR would stay in its line. Empty lines are kept, but a final LF adds
// none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without LF runs to the end of the output; start then passes the size and the
    // loop ends.
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The whole line has to match; text that merely contains the wanted line does not count.
bool HasLine(const std::string& output, const std::string& line) {
  for (const std::string& l : Lines(output)) {
    if (l == line) return true;
  }
  return false;
}

// The log's lines, the time stamps of the run's day (the clock starts at
// 17:03:32) shown as <stamp>.
std::vector<std::string> RunLogLines(const std::string& log) {
  // The pattern repeats the day and hour of kClock, so the two have to change together.
  return LogLines(log, "21 Dec 17:0#:##");
}

// The name under which a file of the node was created, matched without
// regard to case; empty when there is none.
std::string FoundName(const ScratchDir& node, const std::string& name) {
  // Works on a copy and folds ASCII letters only, 'a' (97) becoming 'A' (65), so the name handed
  // back keeps its spelling on disk and can be passed to Read.
  auto fold = [](std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return s;
  };
  for (const std::string& n : node.List()) {
    if (fold(n) == fold(name)) return n;
  }
  return "";
}

// Names the directory Mail and the file Areas.Bbs that WriteSoundNode creates, so a rename has to
// be made in both places. It asks for no log.
const std::vector<std::string> kSoundControl = {
    "ADDRESS 2:280/1",
    "NETMAIL Mail",
    "AREASFILE Areas.Bbs",
    "SYSOP Joe Sysop",
    "FORWARD_LIST x y 2:280/2 pw",
};

// An areas file whose one area has two links: nothing to retire.
void WriteSoundNode(const ScratchDir& node) {
  // The control file is left to the caller, since it is what the tests vary.
  node.MakeDir("Mail");
  node.Write("Areas.Bbs", Join({"My BBS", "#Busy BUSY.ECHO 2:280/2 2:280/3"}));
  node.MakeDir("Busy");
}

// An unset control or settings file is not written at all, which differs from an empty one. The
// console lists just the tail of the output, so the lines before it need no mention, while a set
// log is compared whole.
struct FatalCase {
  std::string name;
  std::optional<std::vector<std::string>> control;   // none: no AreaFix.Ctl
  std::optional<std::vector<std::string>> settings;  // none: no Echoreap.Cfg
  std::vector<std::string> args;
  std::vector<std::string> console;             // the last console lines, in order
  std::optional<std::vector<std::string>> log;  // none: no log file at all
};

TEST(StartupEndToEnd, MisconfiguredNodeStopsWithStatusOne) {
  std::vector<std::string> ten_links;
  for (int i = 1; i <= 10; ++i) ten_links.push_back("FORWARD_LIST x y 2:280/" + std::to_string(i));
  std::vector<std::string> full_table = {"ADDRESS 2:280/1", "NETMAIL Mail", "SYSOP Joe"};
  // The table has no AREASFILE line, so after the single warning about the full list the run still
  // ends in an error.
  full_table.insert(full_table.end(), ten_links.begin(), ten_links.end());

  // The pairs show when each log name takes effect. With LOG in the settings file a missing
  // netmail directory is logged, but with only -L it leaves no log file, whereas a missing areas
  // file is logged either way. One bad ADDRESS stops the run even after a good one, and does so
  // before the warning about the missing SYSOP.
  const FatalCase cases[] = {
      {"no control file",
       std::nullopt,
       std::vector<std::string>{"LOG Run.Log"},
       {},
       {"Could not read AreaFix.Ctl file",
        "No such file or directory: <node>/AreaFix.Ctl; Echoreap reads it from the current "
        "directory, <node>: start it in the directory that holds AreaFix.Ctl"},
       std::nullopt},
      {"no netmail, settings log",
       std::vector<std::string>{"ADDRESS 2:280/1", "AREASFILE Areas.Bbs", "SYSOP Joe",
                                "FORWARD_LIST x y 2:280/2 pw"},
       std::vector<std::string>{"LOG Run.Log"},
       {},
       {"Reading AreaFix control file", "Error!  NetMail directory not specified"},
       std::vector<std::string>{"! <stamp> Error!  NetMail directory not specified"}},
      {"no netmail, option log",
       std::vector<std::string>{"ADDRESS 2:280/1", "AREASFILE Areas.Bbs", "SYSOP Joe",
                                "FORWARD_LIST x y 2:280/2 pw"},
       std::nullopt,
       {"-LRun.Log"},
       {"Reading AreaFix control file", "Error!  NetMail directory not specified"},
       std::nullopt},
      {"address without a slash",
       std::vector<std::string>{"ADDRESS 2:280/1", "ADDRESS 2:280", "NETMAIL Mail",
                                "AREASFILE Areas.Bbs", "FORWARD_LIST x y 2:280/2 pw"},
       std::vector<std::string>{"LOG Run.Log"},
       {},
       {"Reading AreaFix control file", "Error!  Invalid Address specified"},
       std::vector<std::string>{"! <stamp> Error!  Invalid Address specified"}},
      {"address beyond 16 bits",
       std::vector<std::string>{"ADDRESS 2:280/40000", "NETMAIL Mail", "AREASFILE Areas.Bbs",
                                "FORWARD_LIST x y 2:280/2 pw"},
       std::nullopt,
       {},
       {"Reading AreaFix control file", "Error!  Invalid Address specified"},
       std::nullopt},
      {"no forward lists, no sysop",
       std::vector<std::string>{"ADDRESS 2:280/1", "NETMAIL Mail", "AREASFILE Areas.Bbs"},
       std::vector<std::string>{"LOG Run.Log"},
       {},
       {"Reading AreaFix control file", "Warning!  SysOp not named",
        "Error!  No forwarding lists found"},
       std::vector<std::string>{": <stamp> Warning!  SysOp not named",
                                "! <stamp> Error!  No forwarding lists found"}},
      {"only refused forward lists",
       std::vector<std::string>{"ADDRESS 2:280/1", "NETMAIL Mail", "AREASFILE Areas.Bbs",
                                "SYSOP Joe", "FORWARD_LIST x y 280 pw"},
       std::nullopt,
       {},
       {"Reading AreaFix control file",
        "Warning: Ignoring FORWARD_LIST without a valid address: 280",
        "Error!  No forwarding lists found"},
       std::nullopt},
      {"no areas file, option log",
       std::vector<std::string>{"ADDRESS 2:280/1", "NETMAIL Mail", "SYSOP Joe",
                                "FORWARD_LIST x y 2:280/2 pw"},
       std::nullopt,
       {"-LRun.Log"},
       {"Reading AreaFix control file", "Error!  Areas control file not defined"},
       std::vector<std::string>{"! <stamp> Error!  Areas control file not defined"}},
      {"no areas file, full table, settings log",
       full_table,
       std::vector<std::string>{"LOG Run.Log"},
       {},
       {"Reading AreaFix control file", "Warning: Maximum number of Forward_Lists reached",
        "Error!  Areas control file not defined"},
       std::vector<std::string>{": <stamp> Warning: Maximum number of Forward_Lists reached",
                                "! <stamp> Error!  Areas control file not defined"}},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    // Mail and the areas file exist in every case, so the run fails for the lines the case gives
    // or omits and not for a missing directory.
    WriteSoundNode(node);
    if (c.control) node.Write("AreaFix.Ctl", Join(*c.control));
    if (c.settings) node.Write("Echoreap.Cfg", Join(*c.settings));
    // Taken after the set-up and before the run, so that a difference later on is the program's
    // doing.
    auto before = node.Snapshot();

    ProgramResult r = RunEchoreapIn(node.path(), c.args, kClock);
    EXPECT_EQ(r.status, 1) << r.output;
    std::vector<std::string> lines = Lines(r.output);
    // Without this guard the subtraction below could step back past the first line.
    ASSERT_GE(lines.size(), c.console.size()) << r.output;
    std::vector<std::string> tail(lines.end() - static_cast<std::ptrdiff_t>(c.console.size()),
                                  lines.end());
    std::vector<std::string> console = c.console;
    for (std::string& line : console) {
      // The search restarts until no marker is left, because the first case has "<node>" twice in
      // one line; 6 is the length of the marker.
      for (size_t at; (at = line.find("<node>")) != std::string::npos;) {
        line.replace(at, 6, node.path());
      }
    }
    EXPECT_EQ(tail, console) << r.output;
    // The tests below expect this line right after the control file is read, so its absence shows
    // that the run stopped earlier.
    EXPECT_EQ(r.output.find("Delete echos"), std::string::npos) << r.output;

    // Nothing but the log was written: no "Begin " line, no other file.
    std::string log_name = FoundName(node, "Run.Log");
    if (c.log) {
      ASSERT_NE(log_name, "");
      EXPECT_EQ(RunLogLines(node.Read(log_name)), *c.log);
    } else {
      EXPECT_EQ(log_name, "");
    }
    auto after = node.Snapshot();
    // The log was checked above and is the one new file allowed, so it is taken out before the
    // comparison.
    std::erase_if(after, [&](const auto& file) { return file.first == log_name; });
    EXPECT_EQ(after, before);
  }
}

TEST(StartupEndToEnd, SoundNodeGoesOnWithTheDefaults) {
  ScratchDir node;
  WriteSoundNode(node);
  node.Write("AreaFix.Ctl", Join(kSoundControl));
  ProgramResult r = RunEchoreapIn(node.path(), {}, kClock);
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> lines = Lines(r.output);
  auto reading = std::find(lines.begin(), lines.end(), "Reading AreaFix control file");
  ASSERT_NE(reading, lines.end()) << r.output;
  // The line after the match is read next, so it has to exist.
  ASSERT_LT(reading + 1, lines.end()) << r.output;
  // With neither DAYS nor an option the delay is 3 days.
  EXPECT_EQ(*(reading + 1), "Delete echos after 3 days") << r.output;
  EXPECT_EQ(FoundName(node, "Run.Log"), "");
}

TEST(StartupEndToEnd, SettingsFileAndOptionsOverTheControlFile) {
  // An option beats the settings file: -d7 wins over DAYS 5, and -i over -D5. The argument /D99
  // changes nothing and brings no message, so 5 stays. A refused number, such as 31, 40000 or -1,
  // brings a message and falls back to 3.
  const struct {
    std::vector<std::string> settings;
    std::vector<std::string> args;
    std::vector<std::string> console;  // the lines right after the control file's
  } cases[] = {
      {{"LOG Run.Log", "Days 0"}, {}, {"Delete echos immediately"}},
      {{"LOG Run.Log", "DAYS 5"}, {"-d7"}, {"Delete echos after 7 days"}},
      {{"LOG Run.Log", "DAYS 5"}, {"/D99"}, {"Delete echos after 5 days"}},
      {{"LOG Run.Log", "DAYS 5"}, {"-D5", "-i"}, {"Delete echos immediately"}},
      {{"LOG Run.Log", "DAYS 31"}, {}, {"Invalid day counter!", "Delete echos after 3 days"}},
      {{"LOG Run.Log", "DAYS 99999"}, {}, {"Invalid day counter!", "Delete echos after 3 days"}},
      {{"LOG Run.Log"}, {"-D40000"}, {"Invalid day counter!", "Delete echos after 3 days"}},
      {{"LOG Run.Log"}, {"-D-1"}, {"Invalid day counter!", "Delete echos after 3 days"}},
  };
  for (const auto& c : cases) {
    // The label is the last setting plus the first option, as in "DAYS 5 -d7"; front() may not be
    // called on an empty list, hence the test.
    SCOPED_TRACE(c.settings.back() + (c.args.empty() ? "" : " " + c.args.front()));
    ScratchDir node;
    WriteSoundNode(node);
    // The work files are found whatever the case of their names on disk.
    node.Write("AREAFIX.CTL", Join(kSoundControl));
    node.Write("echoreap.cfg", Join(c.settings));
    ProgramResult r = RunEchoreapIn(node.path(), c.args, kClock);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> lines = Lines(r.output);
    auto reading = std::find(lines.begin(), lines.end(), "Reading AreaFix control file");
    ASSERT_NE(reading, lines.end()) << r.output;
    std::vector<std::string> next(
        reading + 1,
        std::min(lines.end(), reading + 1 + static_cast<std::ptrdiff_t>(c.console.size())));
    EXPECT_EQ(next, c.console) << r.output;
    std::string log_name = FoundName(node, "Run.Log");
    ASSERT_NE(log_name, "");
    std::vector<std::string> log = RunLogLines(node.Read(log_name));
    // The two entries read below must exist.
    ASSERT_GE(log.size(), 2u);
    // A run that gets past start-up opens its log with an empty line and the "Begin" line; the
    // fatal cases above expect neither.
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[1], "+ <stamp> Begin Echoreap v0.20");
  }
}

TEST(StartupEndToEnd, NetmailAndAreasFromTheSettingsFileAndOptions) {
  ScratchDir node;
  node.MakeDir("Other");
  node.Write("Alt.Bbs", Join({"My BBS", "#Busy BUSY.ECHO 2:280/2 2:280/3"}));
  // NETMAIL is absent here and comes from the settings file. The areas file is named three times,
  // and just the one given with -A exists, so reading either of the others could not succeed.
  node.Write("AreaFix.Ctl", Join({"ADDRESS 2:280/1", "AREASFILE Missing.Bbs",
                                  "FORWARD_LIST x y 2:280/2 pw", "SYSOP Joe"}));
  node.Write("Echoreap.Cfg", Join({"NETMAIL Other", "AREAS AlsoMissing.Bbs"}));
  ProgramResult r = RunEchoreapIn(node.path(), {"-B", "-AALT.BBS"}, kClock);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HasLine(r.output, "'AreasFile' will be ALT.BBS")) << r.output;
  EXPECT_TRUE(HasLine(r.output, "Reading ALT.BBS")) << r.output;
}

// An area retired at once, in debug mode, with a log: the uplink's AreaFix
// password goes into the request and nowhere else.
TEST(StartupEndToEnd, PasswordsNeverReachConsoleOrLog) {
  // Two spaces and mixed case make a squeezed or upper-cased password show up as a wrong subject.
  const std::string kPassword = "Hush  Word42";
  ScratchDir node;
  node.MakeDir("Mail");
  node.Write("Dead/1.msg", std::string(200, 'x'));
  // With a single link, unlike Busy above, this area is retired.
  node.Write("Areas.Bbs", Join({"My BBS", "#Dead DEAD.ECHO 2:280/2"}));
  // The middle list serves the area's link: 2:280/2.0 is taken as 2:280/2, and the space after the
  // password must not reach the subject. The last list has no valid address, yet its password must
  // stay hidden too.
  node.Write("AreaFix.Ctl", Join({
                                "ADDRESS 2:280/1",
                                "NETMAIL Mail",
                                "AREASFILE Areas.Bbs",
                                "SYSOP Joe Sysop",
                                "FORWARD_LIST x y 2:280/9 OtherHush",
                                "FORWARD_LIST x y 2:280/2.0 " + kPassword + " ",
                                "FORWARD_LIST x y 280 RefusedHush",
                            }));
  node.Write("Echoreap.Cfg", Join({"LOG Run.Log", "KILLSENT"}));
  ProgramResult r = RunEchoreapIn(node.path(), {"-B", "-I"}, kClock);
  // A run that retires an area ends with 2, where the runs above that retire nothing end with 0.
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_TRUE(HasLine(r.output, "Found forward list for 2:280/2")) << r.output;
  EXPECT_TRUE(HasLine(r.output, "Kill outgoing AreaFix messages")) << r.output;

  // The request to the uplink carries the password as its subject.
  bool request_found = false;
  for (const std::string& name : node.List("Mail")) {
    StoredMessage m;
    if (!ParseStoredMessage(node.Read("Mail/" + name), &m)) continue;
    if (m.toUserName == "AreaFix") {
      EXPECT_EQ(m.subject, kPassword);
      request_found = true;
    }
  }
  // Without this the loop would pass when no request was written at all.
  EXPECT_TRUE(request_found);

  std::string log = node.Read(FoundName(node, "Run.Log"));
  // An empty log would pass the search below without proving anything.
  EXPECT_FALSE(log.empty());
  // "HUSH" catches an upper-cased copy and "Word42" a copy cut at the spaces. "Hush" alone also
  // matches the other two passwords, which are listed so that a failure names them.
  for (const char* secret : {"Hush", "HUSH", "Word42", "OtherHush", "RefusedHush"}) {
    EXPECT_EQ(r.output.find(secret), std::string::npos) << secret << "\n" << r.output;
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
  }
}

}  // namespace
}  // namespace echoreap::testing

/*
 * Tests the two steps that follow the control file: ReadSettingsFile lays Echoreap.Cfg over the
 * values already in the run, then CompleteSettings applies the command-line options, checks what
 * is required, finishes the directory names and reports the result. Most tests make a run, fill in
 * the values a control file would have given, write a settings file and call one or both steps in
 * that order. The results are read from the run's settings, its console and the logs in the
 * scratch node. NewRun discards settings but leaves the node's files, so values set by hand must
 * follow it, while a settings file stays in force until it is rewritten.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "run/report.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

class SettingsTest : public ConfigTest {
 protected:
  // An empty list still writes an empty file, which is not the same as a missing one: in debug
  // mode the reader reports the two differently.
  void WriteSettings(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    node_.Write("Echoreap.Cfg", bytes);
  }
  // What the control file of a sound node gives.
  void SoundControlValues() {
    // These values let CompleteSettings run to its end without a warning. Call this after NewRun,
    // and break single values only after this call.
    Settings& s = settings();
    s.OwnAddress = "2:280/1";
    s.NetmailDir = "C:\\MAIL";
    s.AreasFile = "AREAS.BBS";
    s.SysopName = "Joe Sysop";
    s.ForwardLinks.resize(1);
    s.ForwardLinks[0].Address = "2:280/2";
  }
  // Lines of the captured console from the first one that begins with
  // `prefix` on.
  std::vector<std::string> LinesFrom(const std::string& prefix) const {
    std::vector<std::string> lines = ConsoleLines();
    for (size_t i = 0; i < lines.size(); ++i) {
      // Finding the prefix at position 0 tests for a start, so a line that merely contains the
      // text is not taken.
      if (lines[i].rfind(prefix, 0) == 0)
        return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
    }
    // No match gives an empty list, which then fails the comparison in the caller.
    return {};
  }
};

// Values are trimmed at the ends but keep their inner blanks and their case, except the echo area
// tag, which is upper-cased. BLANK is a switch: "Blank yes please" sets it just as the bare
// keyword would.
TEST_F(SettingsTest, ReadsEveryKeyword) {
  SoundControlValues();
  WriteSettings({
      "% Echoreap settings",
      "netmail\tD:\\Net Mail",
      "SysOp   Jane  Doe  ",
      "Areas E:\\Squish\\Areas.Bbs",
      "LOG Run.Log",
      "Fanatics C:\\Fan",
      "EchoArea dead.areas",
      "Origin   My  Own BBS  ",
      "Days 7",
      "SystemType Hudson",
      "Blank yes please",
      "NOCONTROL",
      "KillSent",
      "ADDRESS 9:9/9",
      "FORWARD_LIST a b 9:9/9 pw",
  });
  ReadSettingsFile(run());
  const Settings& s = settings();
  EXPECT_EQ(s.NetmailDir, "D:\\Net Mail");
  EXPECT_EQ(s.SysopName, "Jane  Doe");
  EXPECT_EQ(s.AreasFile, "E:\\Squish\\Areas.Bbs");
  EXPECT_EQ(s.LogFile, "Run.Log");
  EXPECT_EQ(s.FanaticsDir, "C:\\Fan");
  EXPECT_EQ(s.EchoAreaTag, "DEAD.AREAS");
  EXPECT_EQ(s.OriginText, "My  Own BBS");
  EXPECT_EQ(s.DayCounter, 7);
  EXPECT_TRUE(s.HudsonAreas);
  EXPECT_FALSE(s.SquishAreas);
  EXPECT_TRUE(s.KeepEmptyReport);
  EXPECT_TRUE(s.NoControlLines);
  EXPECT_TRUE(s.KillSentRequests);
  // Control-file keywords mean nothing here.
  EXPECT_EQ(s.OwnAddress, "2:280/1");
  // The one link comes from SoundControlValues. The FORWARD_LIST line in this file adds none.
  EXPECT_EQ(s.ForwardLinks.size(), 1u);
  // Reading is silent outside debug mode.
  EXPECT_EQ(console(), "");
}

// This file is split in the mode that accepts a keyword alone, so "Netmail" becomes its own value.
// "Days" is then read as a number, has no digits and gives 0, which replaces the 9 from the line
// before.
TEST_F(SettingsTest, KeywordAloneTakesTheLineAsItsValue) {
  SoundControlValues();
  WriteSettings({"Netmail", "DAYS 9", "Days", "Sysop", "  EchoArea  "});
  ReadSettingsFile(run());
  EXPECT_EQ(settings().NetmailDir, "Netmail");
  EXPECT_EQ(settings().DayCounter, 0);
  EXPECT_EQ(settings().SysopName, "Sysop");
  EXPECT_EQ(settings().EchoAreaTag, "ECHOAREA");
  CompleteSettings(run());
  // The backslash is added by CompleteSettings, not by the reader, which is why the value is
  // checked before and after.
  EXPECT_EQ(settings().NetmailDir, "Netmail\\");
  EXPECT_EQ(ConsoleLines().back(), "Delete echos immediately");
}

// LOCKFILE names the tosser's lock file and the seconds a run waits for it:
// 60 unless a whole number follows the name.
TEST_F(SettingsTest, LockFileAndItsSeconds) {
  struct Case {
    std::string line;
    std::string file;
    int seconds;
  };
  // A bad number falls back to 60 and is not rounded or clamped: 1.5, -3 and 99999 all give 60,
  // while 0 is accepted as it stands. LOCKFILE alone leaves the name empty, unlike NETMAIL, where
  // the keyword itself becomes the value.
  const Case cases[] = {
      {"LOCKFILE /etc/crashmail/crashmail.prefs.busy", "/etc/crashmail/crashmail.prefs.busy", 60},
      {"lockfile C:\\FIDO\\Areas.Lck 5", "C:\\FIDO\\Areas.Lck", 5},
      {"LOCKFILE\tareas.bbs.lock\t0", "areas.bbs.lock", 0},
      {"LOCKFILE busy 1.5", "busy", 60},
      {"LOCKFILE busy -3", "busy", 60},
      {"LOCKFILE busy 99999", "busy", 60},
      {"LOCKFILE busy soon", "busy", 60},
      {"LOCKFILE", "", 60},
      {"  LockFile  ", "", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Without a fresh run, the name and seconds of the previous case would still be there for the
    // lines that set neither.
    NewRun("");
    WriteSettings({c.line});
    ReadSettingsFile(run());
    EXPECT_EQ(settings().LockFile, c.file);
    EXPECT_EQ(settings().LockFileSeconds, c.seconds);
  }
}

TEST_F(SettingsTest, LastLineWins) {
  WriteSettings(
      {"LOG First.Log", "NETMAIL C:\\A", "DAYS 5", "LOG Second.Log", "NETMAIL C:\\B", "DAYS 6"});
  ReadSettingsFile(run());
  EXPECT_EQ(settings().LogFile, "Second.Log");
  EXPECT_EQ(settings().NetmailDir, "C:\\B");
  EXPECT_EQ(settings().DayCounter, 6);
}

// Each SYSTEMTYPE line decides Hudson anew, so any value other than HUDSON clears it, even if the
// control file had set it. Squish is set and never cleared: SQUISH followed by HUDSON ends with
// both flags true.
TEST_F(SettingsTest, SystemTypeSetsOrClearsHudsonAndOnlySetsSquish) {
  const struct {
    bool control_hudson;
    std::vector<std::string> lines;
    bool hudson, squish;
  } cases[] = {
      {true, {}, true, false},
      {true, {"SYSTEMTYPE Squish"}, false, true},
      {true, {"SYSTEMTYPE Fido"}, false, false},
      {true, {"SYSTEMTYPE"}, false, false},
      {false, {"SYSTEMTYPE hudson"}, true, false},
      {false, {"SYSTEMTYPE HUDSON 2"}, false, false},
      {false, {"SYSTEMTYPE SQUISH", "SYSTEMTYPE HUDSON"}, true, true},
      {false, {"SYSTEMTYPE HUDSON", "SYSTEMTYPE MSG"}, false, false},
  };
  for (const auto& c : cases) {
    WriteSettings(c.lines);
    NewRun("");
    // Stands in for the result of the control file and must be set before the settings file is
    // read, since the test is about which of the two wins.
    settings().HudsonAreas = c.control_hudson;
    ReadSettingsFile(run());
    // front() on an empty list is undefined, and the first case has no lines.
    std::string context = c.lines.empty() ? "(none)" : c.lines.front();
    EXPECT_EQ(settings().HudsonAreas, c.hudson) << context;
    EXPECT_EQ(settings().SquishAreas, c.squish) << context;
  }
}

// NOCONTROL appears in both rounds, but with Squish the flag ends up false. FANATICS is there
// because the suppression line is printed only when a fanatics directory is set; without it the
// console check could not tell the rounds apart.
TEST_F(SettingsTest, SquishMakesNoControlIneffective) {
  for (bool squish : {false, true}) {
    WriteSettings(
        {squish ? "SYSTEMTYPE SQUISH" : "SYSTEMTYPE FIDO", "NOCONTROL", "FANATICS C:\\F"});
    NewRun("-B");
    SoundControlValues();
    settings().HudsonAreas = true;  // the control file said QUICKBBS
    settings().DebugMode = true;
    ReadSettingsFile(run());
    CompleteSettings(run());
    EXPECT_EQ(settings().NoControlLines, !squish);
    EXPECT_EQ(settings().SquishAreas, squish);
    // Both types clear the flag set above, FIDO as well as SQUISH.
    EXPECT_EQ(settings().HudsonAreas, false);
    EXPECT_EQ(ConsoleHas("MSGID, tear and Origin line creation will be suppressed"), !squish);
  }
}

// Unlike a missing control file, a missing settings file does not end the run. It is silent
// outside debug mode, and in debug mode it prints one line.
TEST_F(SettingsTest, MissingFileChangesNothing) {
  SoundControlValues();
  ReadSettingsFile(run());
  EXPECT_EQ(console(), "");
  EXPECT_EQ(settings().NetmailDir, "C:\\MAIL");
  EXPECT_EQ(settings().LogFile, "");
  // Nothing here has set the counter, so 3 is the value a new run starts with.
  EXPECT_EQ(settings().DayCounter, 3);

  NewRun("-B");
  settings().DebugMode = true;
  ReadSettingsFile(run());
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"File not found"});

  // The same debug run with the file present prints the other message, so the two outcomes can be
  // told apart.
  WriteSettings({"BLANK"});
  NewRun("-B");
  settings().DebugMode = true;
  ReadSettingsFile(run());
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Reading Echoreap Config file"});
}

// One run per case: the DAYS line (none when absent), the command tail, and
// the counter and console lines that follow.
TEST_F(SettingsTest, DayCounterFromDaysAndOptions) {
  const std::string kInvalid = "Invalid day counter!";
  // Valid counters run from 0 to 30; anything else gives the message and 3. Halves round to the
  // even number, so 2.5 gives 2 and 3.5 gives 4. The range is checked after the options: DAYS 31
  // with -D4 ends at 4 without a message. -D99 and -IS equal the defaults that mean "not given",
  // so they change nothing, while a bare -D gives 0. -I forces 0 whatever -D or DAYS says.
  const struct {
    std::optional<std::string> days;
    std::string tail;
    int counter;
    bool invalid;
  } cases[] = {
      {std::nullopt, "", 3, false},
      {"5", "", 5, false},
      {"2.5", "", 2, false},
      {"3.5", "", 4, false},
      {"7 days", "", 7, false},
      {"1 5", "", 15, false},  // blanks inside a number are passed over
      {"abc", "", 0, false},
      {"0", "", 0, false},
      {"30", "", 30, false},
      {"31", "", 3, true},
      {"-1", "", 3, true},
      {"99999", "", 3, true},
      {"1E10", "", 3, true},
      {"5", "-D7", 7, false},
      {"5", "/D7", 7, false},
      {"5", "-D99", 5, false},
      {"5", "-D", 0, false},
      {"5", "-D2.5", 2, false},
      {std::nullopt, "-D31", 3, true},
      {std::nullopt, "-D-1", 3, true},
      {std::nullopt, "-D40000", 3, true},
      {"31", "-D4", 4, false},
      {"5", "-I", 0, false},
      {"5", "-IS", 5, false},
      {"5", "-D5 -I", 0, false},
      {"5", "-I -D7", 0, false},
      {"31", "/I", 0, false},
  };
  for (const auto& c : cases) {
    if (c.days) {
      WriteSettings({"DAYS " + *c.days});
    } else {
      // Empties the file, since the DAYS line of the previous case would otherwise still be read.
      WriteSettings({});
    }
    NewRun(c.tail);
    SoundControlValues();
    settings().DayCounter = 3;
    ReadSettingsFile(run());
    CompleteSettings(run());
    std::string context = "DAYS " + c.days.value_or("(none)") + ", tail [" + c.tail + "]";
    EXPECT_EQ(settings().DayCounter, c.counter) << context;
    std::vector<std::string> expected;
    // The complaint comes before the line that reports the replacement value.
    if (c.invalid) expected.push_back(kInvalid);
    expected.push_back(c.counter == 0
                           ? "Delete echos immediately"
                           : "Delete echos after " + std::to_string(c.counter) + " days");
    EXPECT_EQ(ConsoleLines(), expected) << context;
  }
}

// One way to break sound settings. The lambdas capture nothing, so they convert to a plain
// function pointer.
struct FatalCase {
  const char* name;
  void (*prepare)(Settings&);
  std::vector<std::string> console;  // every console line, the fatal one last
};

// Several cases break more than one value, and only the first failing check may speak. The order
// is netmail directory, address, sysop warning, forward lists, full-table warning, areas file. In
// "no address" the sysop and the links are gone too, yet only the address is reported. A warning
// lets the checks go on, so it can stand before the fatal line.
TEST_F(SettingsTest, FatalChecksInTheirOrder) {
  const FatalCase cases[] = {
      {"nothing at all",
       [](Settings& s) { s = Settings(); },
       {"Error!  NetMail directory not specified"}},
      {"no netmail",
       [](Settings& s) { s.NetmailDir.clear(); },
       {"Error!  NetMail directory not specified"}},
      {"no address",
       [](Settings& s) {
         s.OwnAddress.clear();
         s.SysopName.clear();
         s.ForwardLinks.clear();
       },
       {"Error!  Invalid Address specified"}},
      {"no forward lists, no sysop",
       [](Settings& s) {
         s.SysopName.clear();
         s.ForwardLinks.clear();
         s.AreasFile.clear();
       },
       {"Warning!  SysOp not named", "Error!  No forwarding lists found"}},
      {"no areas file, full table",
       [](Settings& s) {
         s.ForwardLinks.resize(10);
         s.AreasFile.clear();
       },
       {"Warning: Maximum number of Forward_Lists reached",
        "Error!  Areas control file not defined"}},
  };
  for (const FatalCase& c : cases) {
    NewRun("");
    SoundControlValues();
    // Runs on top of the sound values, so only what the case removes can cause the failure.
    c.prepare(settings());
    EXPECT_THROW(CompleteSettings(run()), FatalExitSignal) << c.name;
    EXPECT_EQ(ConsoleLines(), c.console) << c.name;
  }
}

TEST_F(SettingsTest, WarningsGoOnAndDefaultTheSysop) {
  SoundControlValues();
  settings().SysopName.clear();
  // Ten links is the full table and brings the warning. The second half of the test uses nine, one
  // below the limit, and gets none.
  settings().ForwardLinks.resize(10);
  CompleteSettings(run());
  // The missing name is replaced as well as reported, so later code finds a sysop name that is not
  // empty.
  EXPECT_EQ(settings().SysopName, "SysOp");
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{
                                "Warning!  SysOp not named",
                                "Warning: Maximum number of Forward_Lists reached",
                                "Delete echos after 3 days",
                            }));
  NewRun("");
  SoundControlValues();
  settings().ForwardLinks.resize(9);
  CompleteSettings(run());
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Delete echos after 3 days"});
}

// The -B inside AREAS-B.BBS belongs to the file name and must not cut the value short.
TEST_F(SettingsTest, AreasOptionSatisfiesTheAreasCheck) {
  NewRun("-AC:\\FIDO\\AREAS-B.BBS -B");
  SoundControlValues();
  // With no areas file from the control file, only the -A option can satisfy the check.
  settings().AreasFile.clear();
  CompleteSettings(run());
  EXPECT_EQ(settings().AreasFile, "C:\\FIDO\\AREAS-B.BBS");

  // An empty value is no option.
  NewRun("-A -L");
  SoundControlValues();
  WriteSettings({"LOG Run.Log"});
  ReadSettingsFile(run());
  CompleteSettings(run());
  EXPECT_EQ(settings().AreasFile, "AREAS.BBS");
  EXPECT_EQ(settings().LogFile, "Run.Log");

  // The settings file written above still names Run.Log, so this shows the option winning over the
  // LOG line.
  NewRun("-LOTHER.LOG");
  SoundControlValues();
  ReadSettingsFile(run());
  CompleteSettings(run());
  EXPECT_EQ(settings().LogFile, "OTHER.LOG");
}

// Only a backslash counts as an ending, so "MAIL/" becomes "MAIL/\\". An empty fanatics directory
// stays empty, because a lone backslash would turn an unset value into a set one.
TEST_F(SettingsTest, DirectoriesEndWithOneBackslash) {
  const struct {
    std::string netmail, fanatics, netmail_after, fanatics_after;
  } cases[] = {
      {"C:\\FIDO\\MAIL", "", "C:\\FIDO\\MAIL\\", ""},
      {"C:\\FIDO\\MAIL\\", "C:\\FAN", "C:\\FIDO\\MAIL\\", "C:\\FAN\\"},
      {"MAIL/", "FAN\\", "MAIL/\\", "FAN\\"},
  };
  for (const auto& c : cases) {
    NewRun("");
    SoundControlValues();
    settings().NetmailDir = c.netmail;
    settings().FanaticsDir = c.fanatics;
    CompleteSettings(run());
    EXPECT_EQ(settings().NetmailDir, c.netmail_after);
    EXPECT_EQ(settings().FanaticsDir, c.fanatics_after);
  }
}

TEST_F(SettingsTest, DebugSummaryLinesInOrder) {
  // -D45 is out of range, which brings the day counter message into the summary and puts the
  // counter back to 3.
  NewRun("-B -LRUN.LOG -D45");
  SoundControlValues();
  settings().DebugMode = true;
  WriteSettings({"BLANK", "KILLSENT", "FANATICS C:\\FAN", "ECHOAREA dead.areas", "NOCONTROL",
                 "SYSTEMTYPE HUDSON"});
  ReadSettingsFile(run());
  CompleteSettings(run());
  // Leaves out what was printed before the summary, such as the line about reading the settings
  // file.
  std::vector<std::string> lines = LinesFrom("Debug mode active");
  // The next line reads lines[0], so the test has to stop here if the summary is missing.
  ASSERT_FALSE(lines.empty()) << console();
  // The time differs from run to run, so it is matched by shape only. The line is then removed so
  // that the rest can be compared exactly.
  EXPECT_TRUE(HasShape(lines[0], "Debug mode active; run on 12-21-2026 at ##:##:##")) << lines[0];
  lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Compiled 12/03/1991; Parameters: -B -LRUN.LOG -D45",
                       "Log to RUN.LOG",
                       "Save 'No areas removed' messages to SysOp",
                       "Kill outgoing AreaFix messages",
                       "'Echomail Fanatic' mode active to C:\\FAN\\ as AREA:DEAD.AREAS",
                       "MSGID, tear and Origin line creation will be suppressed",
                       "Working with Hudson style AreasFile",
                       "'AreasFile' will be AREAS.BBS",
                       "Invalid day counter!",
                       "Delete echos after 3 days",
                   }));
}

// In the first run there is a fanatics directory but no echo area tag, so its line ends without
// the "as AREA:" part. The parameters are shown in the case in which the run received them.
TEST_F(SettingsTest, DebugSummaryLeavesOutWhatIsNotSet) {
  NewRun("-b");
  SoundControlValues();
  settings().DebugMode = true;
  settings().NoControlLines = true;  // without a fanatics directory: no line
  WriteSettings({"FANATICS C:\\FAN\\"});
  ReadSettingsFile(run());
  CompleteSettings(run());
  std::vector<std::string> lines = LinesFrom("Compiled");
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Compiled 12/03/1991; Parameters: -b",
                       "'Echomail Fanatic' mode active to C:\\FAN\\",
                       "MSGID, tear and Origin line creation will be suppressed",
                       "'AreasFile' will be AREAS.BBS",
                       "Delete echos after 3 days",
                   }));

  // The settings file is not read this time, so no fanatics directory is set. Both the fanatics
  // line and the suppression line are then missing, although NoControlLines is true.
  NewRun("-B");
  SoundControlValues();
  settings().DebugMode = true;
  settings().NoControlLines = true;
  CompleteSettings(run());
  EXPECT_EQ(LinesFrom("Compiled"), (std::vector<std::string>{
                                       "Compiled 12/03/1991; Parameters: -B",
                                       "'AreasFile' will be AREAS.BBS",
                                       "Delete echos after 3 days",
                                   }));
}

// The sysop and full-table warnings are raised before the L option is applied. A log named by LOG
// in the settings file therefore holds both, while one named by -L starts with the blank line and
// the Begin line.
TEST_F(SettingsTest, OnlyTheSettingsFileLogReceivesTheEarlyWarnings) {
  // The log named in the settings file is known from step 1 on.
  SoundControlValues();
  settings().SysopName.clear();
  settings().ForwardLinks.resize(10);
  WriteSettings({"LOG Run.Log"});
  ReadSettingsFile(run());
  CompleteSettings(run());
  EXPECT_EQ(LogLines(node_.Read("Run.Log")),
            (std::vector<std::string>{
                ": <stamp> Warning!  SysOp not named",
                ": <stamp> Warning: Maximum number of Forward_Lists reached",
                "",
                "+ <stamp> Begin Echoreap v0.20",
            }));

  // The "L" option comes after the warnings.
  WriteSettings({});
  // The settings file has just been emptied, so Run.Log is no longer named and the option is the
  // only source of a log.
  NewRun("-LOPT.LOG");
  SoundControlValues();
  settings().SysopName.clear();
  settings().ForwardLinks.resize(10);
  ReadSettingsFile(run());
  CompleteSettings(run());
  EXPECT_EQ(LogLines(node_.Read("OPT.LOG")),
            (std::vector<std::string>{"", "+ <stamp> Begin Echoreap v0.20"}));
  // The console is the same either way, and never shows the log's Begin.
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{
                                "Warning!  SysOp not named",
                                "Warning: Maximum number of Forward_Lists reached",
                                "Delete echos after 3 days",
                            }));
}

// A fatal error is logged only if the log's name is known when the check fails, so the place of
// each check relative to the options decides what a user finds in the log.
TEST_F(SettingsTest, FatalErrorsReachOnlyALogAlreadyNamed) {
  // Netmail check: before the options, so -L sees nothing.
  NewRun("-LOPT.LOG");
  SoundControlValues();
  settings().NetmailDir.clear();
  EXPECT_THROW(CompleteSettings(run()), FatalExitSignal);
  // This also shows that the next run starts without an old log, so the single line expected below
  // can come only from that run.
  EXPECT_FALSE(node_.Exists("OPT.LOG"));

  // Areas check: after the options, so -L receives it, with no Begin line.
  NewRun("-LOPT.LOG");
  SoundControlValues();
  settings().AreasFile.clear();
  EXPECT_THROW(CompleteSettings(run()), FatalExitSignal);
  // The run ends before the Begin line would be written, so the error stands alone, marked with
  // the class "!" where warnings have ":".
  EXPECT_EQ(LogLines(node_.Read("OPT.LOG")),
            std::vector<std::string>{"! <stamp> Error!  Areas control file not defined"});
}

}  // namespace
}  // namespace echoreap::testing

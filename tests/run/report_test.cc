#include "run/report.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/lock_holder.h"
#include "run/context.h"
#include "support/node.h"

namespace echoreap {
namespace {

using testing::LockHolder;
using testing::ScratchDir;

TEST(ErrorTrap, StoresTheNumberAndNamesItOnlyInDebugMode) {
  struct Case {
    int number;
    std::string line;
  } cases[] = {
      {76, "Path not found"},  {70, "Share violation!"},       {55, "File already open"},
      {53, "File not found"},  {52, "Bad filename or handle"}, {61, "Error 61  occured"},
      {5, "Error 5  occured"}, {75, "Error 75  occured"},      {58, "Error 58  occured"},
  };
  for (const Case& c : cases) {
    std::string console;
    echoreap::Run run("", &console);
    ErrorTrap(run, c.number);
    EXPECT_EQ(run.state.ErrorFlag, c.number);
    EXPECT_EQ(console, "") << c.number;
    run.settings.DebugMode = true;
    ErrorTrap(run, c.number);
    EXPECT_EQ(console, c.line + "\n") << c.number;
  }
}

TEST(ErrorTrap, GuardedOperationsClearTheFlagFirst) {
  std::string console;
  echoreap::Run run("", &console);
  run.state.ErrorFlag = 53;
  EXPECT_TRUE(Guarded(run, 0));
  EXPECT_EQ(run.state.ErrorFlag, 0);
  EXPECT_FALSE(Guarded(run, 70));
  EXPECT_EQ(run.state.ErrorFlag, 70);
  ErrorTrap(run, 55);  // the trap itself never clears it
  EXPECT_EQ(run.state.ErrorFlag, 55);
  EXPECT_EQ(console, "");
}

// The stamps "DD Mon HH:MM:SS" of a log line written at some moment between
// `from` and `to`: the date of that moment and its time rounded to the
// nearest second, the hour never wrapped.
std::vector<std::string> StampsBetween(const timespec& from, const timespec& to) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  std::vector<std::string> stamps;
  for (time_t t = from.tv_sec; t <= to.tv_sec; ++t) {
    tm local;
    localtime_r(&t, &local);
    for (int carry = 0; carry <= 1; ++carry) {
      int h = local.tm_hour, m = local.tm_min, s = local.tm_sec + carry;
      if (s == 60) {
        s = 0;
        ++m;
      }
      if (m == 60) {
        m = 0;
        ++h;
      }
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%02d %.3s %02d:%02d:%02d", local.tm_mday,
                    kMonths + 3 * local.tm_mon, h, m, s);
      stamps.push_back(stamp);
    }
  }
  return stamps;
}

// Splits a log into its CR LF lines; a last line without CR LF is kept.
std::vector<std::string> LogLines(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(log.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(log.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Checks one log line against class and text for any of the stamps.
void ExpectLogLine(const std::string& line, const std::string& cls, const std::string& text,
                   const std::vector<std::string>& stamps) {
  for (const std::string& stamp : stamps) {
    if (line == cls + " " + stamp + " ECHOREAP " + text) return;
  }
  ADD_FAILURE() << "log line \"" << line << "\" is not \"" << cls << " DD Mon HH:MM:SS ECHOREAP "
                << text << "\" for the time of the run";
}

TEST(WriteLog, OneLinePerMessageWithAnEmptyLineBeforeBegin) {
  ScratchDir dir;
  std::string console;
  echoreap::Run run("", &console);
  run.settings.LogFile = dir.At("Run.Log");
  timespec from, to;
  clock_gettime(CLOCK_REALTIME, &from);
  Report(run, "Adding TEST.ECHO to Kill que", kProgress);
  WriteLog(run, "Begin Echoreap v0.20", kProgress);
  WriteLog(run, "begin", kWarning);
  WriteLog(run, "BEGINNING", kFatal);
  WriteLog(run, "Began", kProgress);
  WriteLog(run, "Beg", kProgress);
  WriteLog(run, " Begin", kProgress);
  clock_gettime(CLOCK_REALTIME, &to);
  EXPECT_EQ(console, "Adding TEST.ECHO to Kill que\n");  // WriteLog prints nothing
  EXPECT_FALSE(run.files.IsOpen(kLogSlot));              // never held open between lines
  EXPECT_EQ(run.settings.LogFile, dir.At("Run.Log"));
  std::vector<std::string> stamps = StampsBetween(from, to);
  std::vector<std::string> lines = LogLines(dir.Read("Run.Log"));
  ASSERT_EQ(lines.size(), 10u) << dir.Read("Run.Log");
  ExpectLogLine(lines[0], "+", "Adding TEST.ECHO to Kill que", stamps);
  EXPECT_EQ(lines[1], "");
  ExpectLogLine(lines[2], "+", "Begin Echoreap v0.20", stamps);
  EXPECT_EQ(lines[3], "");
  ExpectLogLine(lines[4], ":", "begin", stamps);
  EXPECT_EQ(lines[5], "");
  ExpectLogLine(lines[6], "!", "BEGINNING", stamps);
  ExpectLogLine(lines[7], "+", "Began", stamps);
  ExpectLogLine(lines[8], "+", "Beg", stamps);
  ExpectLogLine(lines[9], "+", " Begin", stamps);
}

TEST(WriteLog, WithoutALogFileReportOnlyPrints) {
  ScratchDir dir;
  std::string console;
  echoreap::Run run("", &console);
  Report(run, "Warning: Found no uplink for echo X", kWarning);
  EXPECT_EQ(console, "Warning: Found no uplink for echo X\n");
  EXPECT_FALSE(run.files.IsOpen(kLogSlot));
  EXPECT_EQ(run.state.ErrorFlag, 0);
}

TEST(WriteLog, AFailedOpenSwitchesLoggingOffWithOneMessage) {
  ScratchDir dir;
  dir.Write("Locked.Log", "");
  LockHolder other(dir.At("Locked.Log"), /*exclusive=*/false);
  ASSERT_TRUE(other.held());
  struct Case {
    std::string log;
    bool debug;
    std::string trap_line;  // printed first in debug mode
  } cases[] = {
      {dir.At("NoDir/Run.Log"), false, ""},
      {dir.At("NoDir/Run.Log"), true, "Path not found\n"},
      {dir.At("Locked.Log"), true, "Share violation!\n"},
      {dir.At("bad|name"), true, "Error 64  occured\n"},
  };
  for (const Case& c : cases) {
    std::string console;
    echoreap::Run run("", &console);
    run.settings.DebugMode = c.debug;
    run.settings.LogFile = c.log;
    Report(run, "first", kProgress);
    EXPECT_EQ(console,
              "first\n" + c.trap_line + "Error attempting to open log file " + c.log + "\n");
    EXPECT_EQ(run.settings.LogFile, "");
    console.clear();
    Report(run, "second", kProgress);
    EXPECT_EQ(console, "second\n") << c.log;
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"Locked.Log"});
  EXPECT_EQ(dir.Read("Locked.Log"), "");
}

// The log stays one file across the lines of a run: what another program
// appends between two lines stays between them, and a log whose lines go
// from a Ctrl-Z before its end places each line as an opening of it would:
// the first at the Ctrl-Z, over the bytes after it, the next at the end of
// what is then the file, the Ctrl-Z being gone.
TEST(WriteLog, LinesGoWhereAnOpeningOfTheLogPutsThem) {
  ScratchDir dir;
  std::string console;
  echoreap::Run run("", &console);
  run.settings.LogFile = dir.At("Run.Log");
  WriteLog(run, "A", kProgress);
  std::FILE* other = std::fopen(dir.At("Run.Log").c_str(), "ab");
  ASSERT_NE(other, nullptr);
  std::fputs("other\r\n", other);
  std::fclose(other);
  WriteLog(run, "B", kProgress);
  std::vector<std::string> lines = LogLines(dir.Read("Run.Log"));
  ASSERT_EQ(lines.size(), 3u) << dir.Read("Run.Log");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 10), "ECHOREAP A");
  EXPECT_EQ(lines[1], "other");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 10), "ECHOREAP B");

  const std::string junk(100, 'x');
  dir.Write("Z.Log", "old\r\n\x1A" + junk);
  echoreap::Run again("", &console);
  again.settings.LogFile = dir.At("Z.Log");
  WriteLog(again, "A", kProgress);
  WriteLog(again, "B", kProgress);
  const std::string log = dir.Read("Z.Log");
  const size_t a_end = log.find("ECHOREAP A\r\n");
  ASSERT_NE(a_end, std::string::npos) << log;
  // The first line lies from the Ctrl-Z (byte 5) on: over the mark and
  // the first of the bytes after it.
  const size_t first = a_end + 12 - 5 - 1;
  ASSERT_LT(first, junk.size());
  EXPECT_EQ(log.substr(0, 5), "old\r\n");
  EXPECT_EQ(log.substr(a_end + 12, junk.size() - first), junk.substr(first));
  const std::string rest = log.substr(a_end + 12 + junk.size() - first);
  ASSERT_GE(rest.size(), 12u);
  EXPECT_EQ(rest.substr(0, 2), "+ ");
  EXPECT_EQ(rest.substr(rest.size() - 12), "ECHOREAP B\r\n");
  EXPECT_EQ(rest.find('\n'), rest.size() - 1);
}

TEST(FatalExit, ReportsInClassBangAndEndsTheRun) {
  ScratchDir dir;
  std::string console;
  echoreap::Run run("", &console);
  run.settings.LogFile = dir.At("Run.Log");
  timespec from, to;
  clock_gettime(CLOCK_REALTIME, &from);
  EXPECT_THROW(FatalExit(run, "Error!  NetMail directory not specified"), FatalExitSignal);
  clock_gettime(CLOCK_REALTIME, &to);
  EXPECT_EQ(console, "Error!  NetMail directory not specified\n");
  std::vector<std::string> lines = LogLines(dir.Read("Run.Log"));
  ASSERT_EQ(lines.size(), 1u);
  ExpectLogLine(lines[0], "!", "Error!  NetMail directory not specified", StampsBetween(from, to));
}

}  // namespace
}  // namespace echoreap

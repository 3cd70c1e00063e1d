#include "run/report.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "io/file_support.h"
#include "io/lock_holder.h"
#include "retire/close.h"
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

// The texts of a log's lines, without class and stamp ("" for an empty line).
std::vector<std::string> LogTexts(const std::string& log) {
  std::vector<std::string> texts;
  for (const std::string& line : LogLines(log)) {
    size_t tag = line.find(" ECHOREAP ");
    texts.push_back(tag == std::string::npos ? line : line.substr(tag + 10));
  }
  return texts;
}

// Lines held while the run holds its log reach it at every end of the run:
// when they are asked for, when holding ends, at a fatal exit, at a
// rollback, and when the run is destroyed by an exception on its way out.
TEST(HeldLogLines, ReachTheLogAtEveryEndOfTheRun) {
  using Ending = std::function<void(std::unique_ptr<echoreap::Run>&)>;
  struct Case {
    const char* name;
    Ending end;
    std::vector<std::string> last;  // lines the ending adds
  } cases[] = {
      {"written", [](auto& run) { WriteHeldLog(*run); }, {}},
      {"holding ends", [](auto& run) { run->files.Log().Hold(false); }, {}},
      {"fatal exit",
       [](auto& run) { EXPECT_THROW(FatalExit(*run, "Error!  Stopped"), FatalExitSignal); },
       {"Error!  Stopped"}},
      {"rollback", [](auto& run) { RollBack(*run); }, {}},
      {"exception",
       [](auto& run) {
         try {
           std::unique_ptr<echoreap::Run> unwound = std::move(run);
           throw std::runtime_error("out of the run");
         } catch (const std::runtime_error&) {
         }
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string console;
    auto run = std::make_unique<echoreap::Run>("", &console);
    run->settings.LogFile = dir.At("Run.Log");
    WriteLog(*run, "Begin Echoreap v0.20", kProgress);
    run->files.Log().Hold(true);
    Report(*run, "Deleting GONE from 2:280/2", kProgress);
    Report(*run, "Warning: Directory MSG\\GONE not removed", kWarning);
    WriteLog(*run, "Begin", kProgress);
    const std::vector<std::string> first = {"", "Begin Echoreap v0.20"};
    EXPECT_EQ(LogTexts(dir.Read("Run.Log")), first);  // the later lines are held
    c.end(run);
    std::vector<std::string> all = first;
    for (const char* text :
         {"Deleting GONE from 2:280/2", "Warning: Directory MSG\\GONE not removed", "", "Begin"}) {
      all.push_back(text);
    }
    all.insert(all.end(), c.last.begin(), c.last.end());
    EXPECT_EQ(LogTexts(dir.Read("Run.Log")), all);
  }
}

// What happens in some directories, in the order it happens: "M name" for
// a file written to, "D name" for an entry deleted or moved away.
class DirectoryEvents {
 public:
  explicit DirectoryEvents(const std::vector<std::string>& dirs) : fd_(inotify_init1(IN_NONBLOCK)) {
    for (const std::string& d : dirs)
      inotify_add_watch(fd_, d.c_str(), IN_MODIFY | IN_DELETE | IN_MOVED_FROM);
  }
  ~DirectoryEvents() { close(fd_); }
  DirectoryEvents(const DirectoryEvents&) = delete;
  DirectoryEvents& operator=(const DirectoryEvents&) = delete;
  bool ok() const { return fd_ >= 0; }
  std::vector<std::string> Read() const {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        events.push_back(std::string((e->mask & IN_MODIFY) != 0 ? "M " : "D ") +
                         (e->len > 0 ? e->name : ""));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return events;
  }

 private:
  int fd_;
};

// Held lines go out once they reach 64 KiB, in whole lines; the table
// writes them before it deletes, renames or removes anything, so the log
// tells of the change before it is made. Without holding, each line is
// written at once.
TEST(HeldLogLines, GoOutInWholeLinesAtTheLimitAndBeforeEachChange) {
  ScratchDir dir;
  std::string console;
  echoreap::Run run("", &console);
  run.settings.LogFile = dir.At("Run.Log");
  WriteLog(run, "first", kProgress);
  const size_t first = dir.Read("Run.Log").size();
  run.files.Log().Hold(true);
  const std::string text(100, 'x');
  size_t lines = 0;
  while (dir.Read("Run.Log").size() == first) {
    WriteLog(run, text, kProgress);
    ++lines;
    ASSERT_LT(lines, 1000u);
  }
  const std::string log = dir.Read("Run.Log");
  EXPECT_GE(log.size() - first, size_t{64} * 1024);
  EXPECT_LT(log.size() - first - (log.size() - first) / lines, size_t{64} * 1024);
  EXPECT_EQ(LogLines(log).size(), lines + 1);  // whole lines, each ended by CR LF
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");

  using Change = std::function<int(echoreap::Run&)>;
  struct Case {
    const char* name;
    Change change;
    std::string gone;  // the entry the change takes away
  } cases[] = {
      {"files of a pattern", [](auto& r) { return r.files.DeleteFiles("Gone\\*.*"); }, "2.msg"},
      {"one file", [](auto& r) { return r.files.DeleteFile("Gone\\2.msg"); }, "2.msg"},
      {"rename", [](auto& r) { return r.files.RenameFile("Gone\\2.msg", "Gone\\3.msg"); }, "2.msg"},
      {"directory", [](auto& r) { return testing::RemoveDirectory(r.files, "Empty"); }, "Empty"},
  };
  testing::CurrentDirectoryGuard here(dir.path());
  ASSERT_TRUE(here.changed());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("Gone/2.msg", "x");
    dir.MakeDir("Empty");
    WriteLog(run, std::string("before ") + c.name, kProgress);
    EXPECT_NE(LogTexts(dir.Read("Run.Log")).back(), std::string("before ") + c.name);  // held
    DirectoryEvents events({dir.path(), dir.At("Gone")});
    ASSERT_TRUE(events.ok());
    EXPECT_EQ(c.change(run), 0);
    // The log was written once, before the entry went.
    EXPECT_EQ(events.Read(), (std::vector<std::string>{"M Run.Log", "D " + c.gone}));
    EXPECT_EQ(LogTexts(dir.Read("Run.Log")).back(), std::string("before ") + c.name);
  }
  run.files.Log().Hold(false);
  WriteLog(run, "at once", kProgress);
  EXPECT_EQ(LogTexts(dir.Read("Run.Log")).back(), "at once");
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

#include "config/settings.h"

#include "config/control.h"
#include "config/hub_keywords.h"
#include "config/options.h"
#include "io/clock.h"
#include "io/errors.h"
#include "io/file_system.h"
#include "io/number.h"
#include "io/text.h"
#include "run/report.h"

namespace echoreap {

// Callers rely on -1 for unusable text: CompleteSettings turns it into 3 days, and
// ReadLockFileSetting keeps its 60 seconds.
std::int16_t ReadDayCount(std::string_view text) {
  // An unsuitable type mark or a number beyond any range is no day count.
  double value = 0;
  std::int16_t days;
  if (TryTextToNumber(text, &value) == 0 && TryToInteger16(value, &days)) return days;
  return -1;
}

namespace {

// The blank-separated patterns after the keyword of a KEEP line; a KEEP
// line without any names none.
void AddKeepPatterns(std::string_view line, std::vector<std::string>* patterns) {
  // Works on the line and not on the split value, which for a lone KEEP is the keyword itself and
  // would become a pattern.
  std::string text = TrimLeft(line);
  TabsToBlanks(text);
  size_t at = text.find(' ');
  while (at != std::string::npos) {
    size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    at = text.find(' ', start);
    // "KEEP a* b" gives "A*" from index 5 to the blank at 7, then "B", where `at` is npos and the
    // rest of the text is taken.
    patterns->push_back(UpperCase(text.substr(start, at == std::string::npos ? at : at - start)));
  }
}

// "LOCKFILE file [seconds]": the seconds are a whole number from 0 on;
// without them, or with anything else, a run waits 60 seconds. A LOCKFILE
// line without a file names none.
void ReadLockFileSetting(std::string_view line, const std::string& text, Settings* s) {
  std::string keyword_only = TrimLeft(line);
  TabsToBlanks(keyword_only);
  // The value of a lone LOCKFILE is the keyword itself, which would otherwise become the file
  // name.
  if (TrimRight(keyword_only).find(' ') == std::string::npos) return;
  size_t blank = text.find(' ');
  s->LockFile = text.substr(0, blank);
  s->LockFileSeconds = 60;
  if (blank == std::string::npos) return;
  std::string rest = TrimLeft(text.substr(blank));
  // Only digits pass, so signs and fractions leave the 60 seconds. So does 99999, which does not
  // fit 16 bits and reads as -1. With 0, TakeTosserLock gives up instead of waiting.
  if (!rest.empty() && rest.find_first_not_of("0123456789") == std::string::npos) {
    std::int16_t seconds = ReadDayCount(rest);
    if (seconds >= 0) s->LockFileSeconds = seconds;
  }
}

}  // namespace

void ReadSettingsFile(Run& run) {
  Settings& s = run.settings;
  int opened = run.files.OpenFile("Echoreap.Cfg", OpenKind::kPlainRead, kReadSlot);
  if (!Guarded(run, opened)) {
    // Only a settings file that is not there is optional: one that is there
    // but cannot be read would lose its KEEP, DAYS and LOG lines unseen.
    HostName name;
    if (opened == kFileNotFound && !(run.disk.Resolve("Echoreap.Cfg", &name) == 0 && name.exists)) {
      return;
    }
    FatalExit(run, "Error!  Could not read Echoreap.Cfg",
              WhyNotUsable("Echoreap.Cfg", host::Use::kRead, opened));
  }
  if (s.DebugMode) run.console.PrintLine("Reading Echoreap Config file");
  std::string line, keyword, value;
  while (HasMoreLines(run.files, kReadSlot)) {
    if (int rc = run.files.ReadLine(kReadSlot, &line)) RaiseError(rc);
    if (!SplitKeywordLine(line, true, &keyword, &value)) continue;
    if (keyword == "NETMAIL") {
      s.NetmailDir = value;
    } else if (keyword == "SYSOP") {
      s.SysopName = value;
    } else if (keyword == "AREAS") {
      s.AreasFile = value;
    } else if (keyword == "LOG") {
      s.LogFile = value;
    } else if (keyword == "FANATICS") {
      s.FanaticsDir = value;
    } else if (keyword == "ECHOAREA") {
      s.EchoAreaTag = UpperCase(value);
    } else if (keyword == "ORIGIN") {
      s.OriginText = value;
    } else if (keyword == "DAYS") {
      s.DayCounter = ReadDayCount(value);
    } else if (keyword == "SYSTEMTYPE") {
      std::string type = UpperCase(value);
      s.HudsonAreas = type == "HUDSON";
      s.CrashmailAreas = type == "CRASHMAIL";
      s.HuskyAreas = type == "HUSKY";
      if (type == "SQUISH") s.SquishAreas = true;
    } else if (keyword == "BLANK") {
      s.KeepEmptyReport = true;
    } else if (keyword == "NOCONTROL") {
      s.NoControlLines = true;
    } else if (keyword == "KILLSENT") {
      s.KillSentRequests = true;
    } else if (keyword == "KEEP") {
      AddKeepPatterns(line, &s.KeepPatterns);
    } else if (keyword == "LOCKFILE") {
      ReadLockFileSetting(line, value, &s);
    } else {
      ReadHubKeyword(run, keyword, line);
    }
  }
  Guarded(run, run.files.CloseFile(kReadSlot));
}

namespace {

// Adds the separator only where it is lacking: "C:\MAIL" becomes "C:\MAIL\". An empty name would
// become "\", so CompleteSettings tests for that before calling.
void EndWithBackslash(std::string& dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
}

void PrintDebugSummary(Run& run) {
  const Settings& s = run.settings;
  Console& out = run.console;
  out.PrintLine("Debug mode active; run on " + run.state.RunDate + " at " + CurrentTimeText());
  out.PrintLine("Compiled 12/03/1991; Parameters: " + run.CommandTail);
  if (!s.LogFile.empty()) out.PrintLine("Log to " + s.LogFile);
  if (s.KeepEmptyReport) out.PrintLine("Save 'No areas removed' messages to SysOp");
  if (s.KillSentRequests) out.PrintLine("Kill outgoing AreaFix messages");
  if (!s.FanaticsDir.empty()) {
    std::string line = "'Echomail Fanatic' mode active to " + s.FanaticsDir;
    if (!s.EchoAreaTag.empty()) line += " as AREA:" + s.EchoAreaTag;
    out.PrintLine(line);
    if (s.NoControlLines) out.PrintLine("MSGID, tear and Origin line creation will be suppressed");
  }
  if (s.HudsonAreas) out.PrintLine("Working with Hudson style AreasFile");
  if (s.CrashmailAreas) out.PrintLine("Working with a crashmail configuration as AreasFile");
  if (s.HuskyAreas) out.PrintLine("Working with a Husky fidoconfig as AreasFile");
  if (!s.KeepPatterns.empty()) {
    std::string line = "Keep areas matching";
    for (const std::string& pattern : s.KeepPatterns) line += " " + pattern;
    out.PrintLine(line);
  }
  PrintHubSummary(run);
  out.PrintLine("'AreasFile' will be " + s.AreasFile);
}

}  // namespace

namespace {

// One of the run's files: its role and its name as configured.
struct NodeFile {
  const char* role;
  std::string name;
};

// Stops the run when two of the node's files are one file: a log written
// into the areas file, say, would spoil it, and every night again. Files
// that exist are compared by identity, names that lead nowhere yet by the
// host path they resolve to, without regard to letter case. `log` and `areas` are the names the
// options leave. A name that cannot be resolved is left to the step that uses it.
void CheckDistinctFiles(Run& run, const std::string& log, const std::string& areas) {
  const Settings& s = run.settings;
  std::vector<NodeFile> files = {{"log file", log},
                                 {"areas file", areas},
                                 {"queue file", "Echoreap.Que"},
                                 {"control file", "AreaFix.Ctl"},
                                 {"settings file", "Echoreap.Cfg"}};
  if (!s.FanaticsDir.empty()) {
    const char last = s.FanaticsDir.back();
    files.push_back(
        {"origin file", s.FanaticsDir + (last == '\\' || last == '/' ? "" : "\\") + "Origin"});
  }
  files.push_back({"lock file", s.LockFile});
  struct Resolved {
    bool known = false;
    HostName name;
    FileId id;
    bool identified = false;
  };
  std::vector<Resolved> resolved(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    Resolved& r = resolved[i];
    if (files[i].name.empty() || run.disk.Resolve(files[i].name, &r.name) != 0) continue;
    r.known = true;
    r.identified = r.name.exists && run.disk.IdentityOf(r.name.path, &r.id);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    for (size_t j = i + 1; j < files.size(); ++j) {
      const Resolved& a = resolved[i];
      const Resolved& b = resolved[j];
      if (!a.known || !b.known) continue;
      bool same = a.identified && b.identified
                      ? a.id == b.id
                      : !a.name.exists && !b.name.exists && EqualsFolded(a.name.path, b.name.path);
      if (!same) continue;
      // A log that is another file is not written to, not even this line.
      if (i == 0) run.settings.LogFile.clear();
      FatalExit(run, std::string("Error!  The ") + files[i].role + " is the " + files[j].role +
                         ": " + files[i].name);
    }
  }
}

}  // namespace

void CompleteSettings(Run& run) {
  Settings& s = run.settings;
  {
    const std::string log = GetOption(run.CommandTail, "L", "");
    const std::string areas = GetOption(run.CommandTail, "A", "");
    CheckDistinctFiles(run, log.empty() ? s.LogFile : log, areas.empty() ? s.AreasFile : areas);
  }
  if (s.SquishAreas) s.NoControlLines = false;
  if (s.NetmailDir.empty()) FatalExit(run, "Error!  NetMail directory not specified");
  if (s.OwnAddress.empty()) FatalExit(run, "Error!  Invalid Address specified");
  if (s.SysopName.empty()) {
    s.SysopName = "SysOp";
    Report(run, "Warning!  SysOp not named", kWarning);
  }
  if (s.ForwardLinks.empty()) FatalExit(run, "Error!  No forwarding lists found");
  if (s.ForwardLinks.size() == static_cast<size_t>(kMaxForwardLinks)) {
    Report(run, "Warning: Maximum number of Forward_Lists reached", kWarning);
  }
  EndWithBackslash(s.NetmailDir);
  if (!s.FanaticsDir.empty()) EndWithBackslash(s.FanaticsDir);
  std::string log = GetOption(run.CommandTail, "L", "");
  if (!log.empty()) s.LogFile = log;
  std::string areas = GetOption(run.CommandTail, "A", "");
  if (!areas.empty()) s.AreasFile = areas;
  std::int16_t days = ReadDayCount(GetOption(run.CommandTail, "D", "99"));
  if (days != 99) s.DayCounter = days;
  if (GetOption(run.CommandTail, "I", "S") != "S") s.DayCounter = 0;
  if (s.AreasFile.empty()) FatalExit(run, "Error!  Areas control file not defined");
  if (!s.LogFile.empty()) WriteLog(run, std::string("Begin ") + kVersionText, kProgress);
  if (s.DebugMode) PrintDebugSummary(run);
  if (s.DayCounter < 0 || s.DayCounter > 30) {
    run.console.PrintLine("Invalid day counter!");
    s.DayCounter = 3;
  }
  if (s.DayCounter != 0) {
    run.console.PrintLine("Delete echos after" + ConsoleNumber(s.DayCounter) + "days");
  } else {
    run.console.PrintLine("Delete echos immediately");
  }
}

}  // namespace echoreap

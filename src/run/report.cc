#include "run/report.h"

#include "io/clock.h"
#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"
#include "platform/signals.h"

namespace echoreap {

void ErrorTrap(Run& run, int number) {
  run.state.ErrorFlag = static_cast<std::int16_t>(number);
  if (!run.settings.DebugMode) return;
  switch (number) {
    case kPathNotFound:
      run.console.PrintLine("Path not found");
      break;
    case kPermissionDenied:
      run.console.PrintLine("Share violation!");
      break;
    case kFileAlreadyOpen:
      run.console.PrintLine("File already open");
      break;
    case kFileNotFound:
      run.console.PrintLine("File not found");
      break;
    case kBadFileNameOrNumber:
      run.console.PrintLine("Bad filename or handle");
      break;
    default:
      run.console.PrintLine("Error" + ConsoleNumber(number) + " occured");
      break;
  }
}

void StopIfAsked(Run& run) {
  int signal = host::StopSignal();
  if (signal == 0 || run.state.Ending || run.state.Committing) return;
  FatalExit(run, "Error!  Stopped by " + host::SignalName(signal));
}

bool Guarded(Run& run, int result) {
  StopIfAsked(run);
  run.state.ErrorFlag = 0;
  if (result != 0) ErrorTrap(run, result);
  return result == 0;
}

void Report(Run& run, std::string_view text, std::string_view message_class) {
  run.console.PrintLine(text);
  if (!run.settings.LogFile.empty()) WriteLog(run, text, message_class);
}

namespace {

// Appends the start of a log line, "class DD Mon HH:MM:SS ECHOREAP ", for
// one clock reading: its date and its time are of one instant.
void AppendLogPrefix(std::string* line, const host::ClockReading& reading,
                     std::string_view message_class) {
  line->append(message_class);
  line->push_back(' ');
  AppendLogStamp(reading, line);
  line->append(" ECHOREAP ");
}

// The log line for a text, made in the run's line buffer: the start made
// for the line before serves again while the clock gives the same stamp
// and the class is the same.
std::string& MakeLogLine(RunState& st, std::string_view text, std::string_view message_class) {
  const host::ClockReading now = st.LogClock.Read();
  if (st.LogPrefix != 0 && SameLogStamp(now, st.LogReading) && st.LogClass == message_class) {
    st.LogText.resize(st.LogPrefix);
  } else {
    st.LogText.clear();
    AppendLogPrefix(&st.LogText, now, message_class);
    st.LogPrefix = st.LogText.size();
    st.LogReading = now;
    st.LogClass.assign(message_class);
  }
  st.LogText.append(text);
  return st.LogText;
}

// Traps the failure of a write of held log lines that the file table made
// on its own, before a change it made on the host.
void TrapHeldFailure(Run& run) {
  if (int failed = run.files.Log().TakeHeldFailure()) ErrorTrap(run, failed);
}

}  // namespace

void WriteLog(Run& run, std::string_view text, std::string_view message_class) {
  TrapHeldFailure(run);
  const bool begin = EqualsFolded(text.substr(0, 5), "BEGIN");
  LogKeeper& log = run.files.Log();
  if (!log.KeptName().empty() && log.KeptName() == run.settings.LogFile) {
    // The log kept open since its first line: the line, with the empty
    // line before a Begin, in one write (or held with the lines around it).
    std::string& line = MakeLogLine(run.state, text, message_class);
    line += "\r\n";
    Guarded(run, log.Write(begin ? "\r\n" + line : line));
    return;
  }
  if (!Guarded(run, run.files.OpenFile(run.settings.LogFile, OpenKind::kAppend, kLogSlot))) {
    run.console.PrintLine("Error attempting to open log file " + run.settings.LogFile);
    run.settings.LogFile.clear();
    return;
  }
  if (begin) Guarded(run, run.files.WriteLine(kLogSlot, ""));
  Guarded(run, run.files.WriteLine(kLogSlot, MakeLogLine(run.state, text, message_class)));
  // Written out, the file stays open for the next lines when it can;
  // else it is closed and opened again for the next line.
  bool kept = false;
  int rc = run.files.KeepAppending(kLogSlot, &kept);
  if (rc == 0 && !kept) rc = run.files.CloseFile(kLogSlot);
  Guarded(run, rc);
}

void WriteHeldLog(Run& run) {
  TrapHeldFailure(run);
  if (int rc = run.files.Log().WriteHeld()) ErrorTrap(run, rc);
}

void FatalExit(Run& run, std::string_view message) { FatalExit(run, message, ""); }

namespace {

[[noreturn]] void StopWith(Run& run, std::string_view message, std::string_view why,
                           std::string_view message_class) {
  // From here on the run only ends: a stop signal changes nothing.
  run.state.Ending = true;
  Report(run, message, message_class);
  if (!why.empty()) Report(run, why, message_class);
  WriteHeldLog(run);
  throw FatalExitSignal{};
}

}  // namespace

void FatalExit(Run& run, std::string_view message, std::string_view why) {
  StopWith(run, message, why, kFatal);
}

void StopAfterWarning(Run& run, std::string_view warning, std::string_view why) {
  StopWith(run, warning, why, kWarning);
}

}  // namespace echoreap

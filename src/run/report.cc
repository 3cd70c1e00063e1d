#include "run/report.h"

#include "io/clock.h"
#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"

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

bool Guarded(Run& run, int result) {
  run.state.ErrorFlag = 0;
  if (result != 0) ErrorTrap(run, result);
  return result == 0;
}

void Report(Run& run, std::string_view text, std::string_view message_class) {
  run.console.PrintLine(text);
  if (!run.settings.LogFile.empty()) WriteLog(run, text, message_class);
}

std::string LogLine(std::string_view text, std::string_view message_class) {
  std::string date = CurrentDateText();
  std::string line(message_class);
  line += " " + Substring(date, 4, 2) + " " + MonthAbbrev(date) + " " + CurrentTimeText() +
          " ECHOREAP ";
  line += text;
  return line;
}

void WriteLog(Run& run, std::string_view text, std::string_view message_class) {
  const bool begin = UpperCase(LeftPart(text, 5)) == "BEGIN";
  if (!run.files.KeptName().empty() && run.files.KeptName() == run.settings.LogFile) {
    // The log kept open since its first line: the line, with the empty
    // line before a Begin, in one write.
    std::string bytes = begin ? "\r\n" : "";
    bytes += LogLine(text, message_class);
    bytes += "\r\n";
    Guarded(run, run.files.WriteKept(bytes));
    return;
  }
  if (!Guarded(run, run.files.OpenFile(run.settings.LogFile, OpenKind::kAppend, kLogSlot))) {
    run.console.PrintLine("Error attempting to open log file " + run.settings.LogFile);
    run.settings.LogFile.clear();
    return;
  }
  if (begin) Guarded(run, run.files.WriteLine(kLogSlot, ""));
  Guarded(run, run.files.WriteLine(kLogSlot, LogLine(text, message_class)));
  // Written out, the file stays open for the next lines when it can;
  // else it is closed and opened again for the next line.
  int rc = run.files.FlushFile(kLogSlot);
  if (rc == 0 && !run.files.KeepAppending(kLogSlot)) rc = run.files.CloseFile(kLogSlot);
  Guarded(run, rc);
}

void FatalExit(Run& run, std::string_view message) {
  Report(run, message, kFatal);
  throw FatalExitSignal{};
}

}  // namespace echoreap

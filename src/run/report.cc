#include "run/report.h"

#include "io/clock.h"
#include "io/number.h"
#include "io/text.h"

namespace echoreap {

void ErrorTrap(Run& run, int number) {
  run.state.ErrorFlag = static_cast<std::int16_t>(number);
  if (!run.settings.DebugMode) return;
  switch (number) {
    case 76: run.console.PrintLine("Path not found"); break;
    case 70: run.console.PrintLine("Share violation!"); break;
    case 55: run.console.PrintLine("File already open"); break;
    case 53: run.console.PrintLine("File not found"); break;
    case 52: run.console.PrintLine("Bad filename or handle"); break;
    default: run.console.PrintLine("Error" + ConsoleNumber(number) + " occured"); break;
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
  if (!Guarded(run, run.files.OpenFile(run.settings.LogFile, OpenKind::kAppend, kLogSlot))) {
    run.console.PrintLine("Error attempting to open log file " + run.settings.LogFile);
    run.settings.LogFile.clear();
    return;
  }
  if (UpperCase(LeftPart(text, 5)) == "BEGIN") Guarded(run, run.files.WriteLine(kLogSlot, ""));
  Guarded(run, run.files.WriteLine(kLogSlot, LogLine(text, message_class)));
  Guarded(run, run.files.CloseFile(kLogSlot));
}

void FatalExit(Run& run, std::string_view message) {
  Report(run, message, kFatal);
  throw FatalExitSignal{};
}

}  // namespace echoreap

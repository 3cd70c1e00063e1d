// The run-wide error model and reporting.
//
// A guarded operation clears ErrorFlag, runs, and on failure hands its error
// number to ErrorTrap, which stores it and (in debug mode) names it on the
// console; the caller then tests ErrorFlag. Report prints a message and logs
// it; WriteLog appends one line to the log file only (or to the lines held
// for it, see LogKeeper).
#ifndef ECHOREAP_RUN_REPORT_H_
#define ECHOREAP_RUN_REPORT_H_

#include <string>
#include <string_view>

#include "run/context.h"

namespace echoreap {

// Thrown by FatalExit once the message is reported; the entry point ends the
// run with status 1.
struct FatalExitSignal {};

// Message classes.
inline constexpr char kProgress[] = "+";
inline constexpr char kWarning[] = ":";
inline constexpr char kFatal[] = "!";

// Stores `number` in ErrorFlag and, in debug mode, prints its line.
void ErrorTrap(Run& run, int number);
// Ends the run through FatalExit when SIGINT, SIGHUP or SIGTERM came and
// the run is not ending already: a stop is a failure at the run's next step.
void StopIfAsked(Run& run);
// The result of a guarded operation (a step: a stop signal is acted on first): clears ErrorFlag,
// traps a failure. True when the operation succeeded.
bool Guarded(Run& run, int result);
// The text alone on the console; the log line too while LogFile is set.
void Report(Run& run, std::string_view text, std::string_view message_class);
// Appends "class dd Mon hh:mm:ss ECHOREAP text" CR LF to the log file (an
// empty line first for a text that begins with "BEGIN" in any case). A log
// file that cannot be opened switches logging off for the rest of the run.
void WriteLog(Run& run, std::string_view text, std::string_view message_class);
// Writes the log lines the log keeper holds (LogKeeper::Hold): the run
// calls it before every step that makes a change which cannot be taken
// back. A failed write is trapped as that of a log line.
void WriteHeldLog(Run& run);
// Reports `message` in class "!", writes the log lines held, and ends the
// run with status 1.
[[noreturn]] void FatalExit(Run& run, std::string_view message);
// The same with a second line under the message, in the same class: why the
// run stopped and, where it is known, what to do. An empty `why` adds none.
[[noreturn]] void FatalExit(Run& run, std::string_view message, std::string_view why);
// Ends the run as FatalExit does, after a warning and its second line, both
// in class ":": the run cannot know what the sysop meant, and so it changes
// nothing.
[[noreturn]] void StopAfterWarning(Run& run, std::string_view warning, std::string_view why);

}  // namespace echoreap

#endif  // ECHOREAP_RUN_REPORT_H_

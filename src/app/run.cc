#include "app/run.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/locks.h"
#include "config/control.h"
#include "config/options.h"
#include "config/settings.h"
#include "io/clock.h"
#include "io/errors.h"
#include "msg/room.h"
#include "retire/close.h"
#include "retire/journal.h"
#include "retire/quarantine.h"
#include "retire/queue.h"
#include "retire/queue_file.h"
#include "retire/queue_listing.h"
#include "retire/scan.h"
#include "retire/state_file.h"
#include "run/report.h"

namespace echoreap {

namespace {

void PrintBanner(Console& out) {
  out.PrintLine("");
  out.PrintLine(std::string(kVersionText) +
                "; delete unused echo areas, by the Echoreap developers");
  out.PrintLine("  Copyright (c) 2026 the Echoreap developers");
  out.PrintLine("    Built on the FidoNet stored-message and AreaFix conventions (FTS-0001)");
  out.PrintLine("      Thanks to the sysops whose suggestions shaped it");
  out.PrintLine("");
}

void PrintHelp(Console& out) {
  out.PrintLine("Command Options:");
  out.PrintLine("");
  out.PrintLine("-Aareas.bbs - force an alternate areas file");
  out.PrintLine("-Lfilename  - Logging filespec (IE: -L\\Logs\\Echoreap.Log)");
  out.PrintLine("-Dn - Set number of days to wait before deleting dead echos, or");
  out.PrintLine("-I  - Delete them immediately");
  out.PrintLine("-B  - Debugging mode, lots of useless stuff");
  out.PrintLine("-N  - Dry run: show what would be done, change nothing");
  out.PrintLine("-Q  - List the queue: what goes when, change nothing");
}

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
  return buffer;
}

// The listing of the queue: the node's files are read as a run reads them
// and nothing is written (no lock, no log line, no message). The console
// shows the listing alone, so that other programs can read it; when the
// reading fails, the lines the run would have printed up to its error.
int ListQueue(Run& run) {
  run.settings.DryRun = true;
  run.files.SetDryRun(true);
  run.console.Hold();
  std::vector<std::string> listing;
  try {
    if (GetOption(run.CommandTail, "B", "1") != "1") run.settings.DebugMode = true;
    run.settings.DayCounter = 3;
    ReadControlFile(run);
    ReadSettingsFile(run);
    CompleteSettings(run);
    KillQueue queue;
    ReadKillQueue(run, queue);
    listing = ListKillQueue(run, queue);
  } catch (...) {
    run.console.Release(true);
    throw;
  }
  run.console.Release(false);  // what a run prints on its way: not part of the listing
  for (const std::string& line : listing) run.console.PrintLine(line);
  return 0;
}

int RunSequence(Run& run, RunLocks& locks) {
  run.state.RunDate = CurrentDateText();
  // A word the program does not know may be an option of another kind
  // (--dry-run, -d 7) that would otherwise be read as a day counter of 0:
  // the run stops before it reads any file.
  const CommandLineCheck check = CheckCommandTail(run.CommandTail);
  if (check.outcome == CommandLineCheck::Outcome::kVersion) {
    run.console.PrintLine(kVersionText);
    return 0;
  }
  if (check.outcome == CommandLineCheck::Outcome::kUnknown ||
      check.outcome == CommandLineCheck::Outcome::kBadDayCounter) {
    PrintBanner(run.console);
    run.console.PrintLine(check.outcome == CommandLineCheck::Outcome::kUnknown
                              ? "Error!  Unknown option: " + check.word
                              : "Error!  Invalid day counter on the command line: " + check.word);
    PrintHelp(run.console);
    return 1;
  }
  if (GetOption(run.CommandTail, "Q", "1") != "1" &&
      check.outcome != CommandLineCheck::Outcome::kHelp) {
    return ListQueue(run);
  }
  if (GetOption(run.CommandTail, "N", "1") != "1") {
    // A dry run reads and decides everything as a real run would; the file
    // table keeps it from creating, writing, renaming or deleting anything.
    run.settings.DryRun = true;
    run.files.SetDryRun(true);
    run.console.PrintLine("Dry run: nothing will be changed");
  }
  PrintBanner(run.console);
  if (check.outcome == CommandLineCheck::Outcome::kHelp) {
    PrintHelp(run.console);
    return 0;
  }
  // Nothing of the node is touched before the run lock is held: a second
  // run would otherwise take the first one's files for an interrupted run's.
  if (int status = TakeRunLock(run, locks)) return status;
  if (GetOption(run.CommandTail, "B", "1") != "1") run.settings.DebugMode = true;
  run.settings.DayCounter = 3;
  ReadControlFile(run);
  ReadSettingsFile(run);
  CompleteSettings(run);
  // The log's first line of the run is written (the opening that looks for
  // a Ctrl-Z or is refused the log is behind it): the lines from here on
  // are held and written together (see LogKeeper).
  run.files.Log().Hold(true);
  CheckOwnFileNames(run);
  TakeTosserLock(run, locks);
  RecoverInterruptedRun(run);
  CheckMessageRoom(run);
  // The kill queue goes from the queue file through the scan to the
  // closing, which writes it back.
  KillQueue queue;
  ReadKillQueue(run, queue);
  ReadRetiredAreas(run);
  ScanAreasFile(run, queue);
  return CloseRun(run, queue);
}

// A failure that no guarded operation caught. It ends the run with status
// 1, never 0: the calling batch must not read it as "nothing removed".
int UncaughtFailure(Run& run, const RunError& error) {
  run.state.Ending = true;
  run.console.PrintLine("");
  run.console.PrintLine(StandardErrorText(error.number) +
                        " in line 0 of module ECHOREAP at address " + Hex4(error.site) + ":" +
                        Hex4(static_cast<unsigned>(error.number)));
  RollBack(run);
  return 1;
}

}  // namespace

int RunEchoreap(Run& run) {
  int status;
  // Given up only after a rollback is done.
  RunLocks locks;
  try {
    status = RunSequence(run, locks);
    run.state.Ending = true;
  } catch (const FatalExitSignal&) {
    RollBack(run);
    status = 1;
  } catch (const RunError& error) {
    status = UncaughtFailure(run, error);
  } catch (const std::bad_alloc&) {
    // Memory ran out (a line of the areas file too long to hold, say): the
    // run is undone like any other failure.
    status = UncaughtFailure(run, RunError{kOutOfMemory});
  } catch (const std::length_error&) {
    status = UncaughtFailure(run, RunError{kOutOfStringSpace});
  } catch (const std::exception&) {
    status = UncaughtFailure(run, RunError{kInternalError});
  }
  // Every way the run ends comes here: the log lines still held go out.
  WriteHeldLog(run);
  run.files.Log().Hold(false);
  run.console.Flush();
  return status;
}

}  // namespace echoreap

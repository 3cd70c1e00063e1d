#include "app/locks.h"

#include <string>

#include "io/file_system.h"
#include "run/report.h"

namespace echoreap {

int TakeRunLock(Run& run, RunLocks& locks) {
  switch (locks.run.Take(kRunLockName)) {
    case RunLock::kHeld:
      // A dry run removes only a file it created itself.
      locks.run.RemoveOnRelease(!run.files.DryRun() || locks.run.Created());
      return 0;
    case RunLock::kBusy:
      run.console.PrintLine("Error!  Echoreap is already running here");
      return 1;
    case RunLock::kNotRegular:
      run.console.PrintLine(std::string("Error!  ") + kRunLockName +
                            " is not a regular file; remove it");
      return 1;
    case RunLock::kFailed:
      break;
  }
  // A dry run stops here too: the real run could not go on either.
  run.console.PrintLine(std::string("Error!  Could not lock ") + kRunLockName);
  return 1;
}

void TakeTosserLock(Run& run, RunLocks& locks) {
  const Settings& s = run.settings;
  if (s.LockFile.empty() || run.files.DryRun()) return;
  const std::string failure = "Error!  Could not lock " + s.LockFile;
  HostName name;
  if (run.disk.Resolve(s.LockFile, &name) != 0) FatalExit(run, failure);
  int waited = 0;
  int takeovers = 0;
  for (;;) {
    pid_t stale = 0;
    LockFile::Result result = locks.tosser.TryTake(name.path, &stale);
    if (result == LockFile::kTaken) return;
    if (result == LockFile::kFailed) FatalExit(run, failure);
    // A lock file whose owner has ended would keep every program out for
    // good; one that cannot be told stale is waited for. Its removal
    // cannot be taken back: the log lines held go first.
    if (result == LockFile::kStale) WriteHeldLog(run);
    if (result == LockFile::kStale && takeovers < 10 &&
        locks.tosser.RemoveStale(name.path, stale)) {
      ++takeovers;
      Report(run,
             "Warning: Took over " + s.LockFile + ", left by process " + std::to_string(stale) +
                 ", which has ended",
             kWarning);
      continue;
    }
    if (waited >= s.LockFileSeconds) FatalExit(run, failure);
    if (waited == 0) run.console.PrintLine("Waiting for " + s.LockFile);
    WaitOneSecond();
    StopIfAsked(run);
    ++waited;
  }
}

}  // namespace echoreap

#include "app/locks.h"

#include <string>

#include "io/errors.h"
#include "io/file_system.h"
#include "platform/diagnosis.h"
#include "retire/husky_areas.h"
#include "run/report.h"

namespace echoreap {

int TakeRunLock(Run& run, RunLocks& locks) {
  switch (locks.run.Take(kRunLockName)) {
    case RunLock::kHeld:
      // A dry run removes only a file it created itself.
      locks.run.RemoveOnRelease(!run.settings.DryRun || locks.run.Created());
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

namespace {

// A fidoconfig as the areas file names the lock of hpt: its LockFile, and
// with AdvisoryLock above 0 the fcntl lock on that file instead of the
// file's existence.
void TakeHuskyLockSetting(Run& run) {
  Settings& s = run.settings;
  std::string lock_file;
  unsigned advisory = 0;
  if (!ReadHuskyLock(run, &lock_file, &advisory) || lock_file.empty()) return;
  s.LockFile = lock_file;
  s.LockFileAdvisory = advisory > 0;
  if (s.DebugMode) {
    run.console.PrintLine("Lock file " + lock_file + " of " + s.AreasFile +
                          (s.LockFileAdvisory ? ", locked as AdvisoryLock asks" : ""));
  }
}

// The fcntl lock on the first byte of the lock file, waited for as the
// lock file is.
void TakeByteLock(Run& run, RunLocks& locks, const std::string& host_path,
                  const std::string& failure) {
  const Settings& s = run.settings;
  for (int waited = 0;; ++waited) {
    ByteLock::Result result = locks.tosser_byte.TryTake(host_path);
    if (result == ByteLock::kTaken) return;
    if (result == ByteLock::kFailed || waited >= s.LockFileSeconds) FatalExit(run, failure);
    if (waited == 0) run.console.PrintLine("Waiting for " + s.LockFile);
    WaitOneSecond();
  }
}

// Why a lock file that stayed is there, and what to do about one left
// behind.
std::string WhyLockStays(const std::string& lock_file) {
  const host::Diagnosis d = host::Diagnose(lock_file, host::Use::kRead);
  if (d.empty_file) {
    return "An empty lock file is a tosser's, held while it runs: " + d.path +
           "; crashmail UNLOCK clears a stale one";
  }
  return "The lock file stays: " + d.path + "; the program that made it removes it when done";
}

}  // namespace

void TakeTosserLock(Run& run, RunLocks& locks) {
  const Settings& s = run.settings;
  if (run.settings.DryRun) return;
  if (s.HuskyAreas && s.LockFile.empty()) TakeHuskyLockSetting(run);
  if (s.LockFile.empty()) return;
  const std::string failure = "Error!  Could not lock " + s.LockFile;
  HostName name;
  if (run.disk.Resolve(s.LockFile, &name) != 0) {
    FatalExit(run, failure, WhyNotUsable(s.LockFile, host::Use::kWrite, kPathNotFound));
  }
  if (s.LockFileAdvisory) {
    TakeByteLock(run, locks, name.path, failure);
    return;
  }
  int waited = 0;
  int takeovers = 0;
  for (;;) {
    pid_t stale = 0;
    LockFile::Result result = locks.tosser.TryTake(name.path, &stale);
    if (result == LockFile::kTaken) return;
    if (result == LockFile::kFailed) {
      FatalExit(run, failure, WhyNotUsable(s.LockFile, host::Use::kWrite, kIllegalFunctionCall));
    }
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
    if (waited >= s.LockFileSeconds) FatalExit(run, failure, WhyLockStays(s.LockFile));
    if (waited == 0) run.console.PrintLine("Waiting for " + s.LockFile);
    WaitOneSecond();
    StopIfAsked(run);
    ++waited;
  }
}

}  // namespace echoreap

// The locks of a run: the run lock that lets one run at a time work in a
// node directory, and the lock file (LOCKFILE) through which the node's
// tosser and robot keep their configuration from other programs.
#ifndef ECHOREAP_APP_LOCKS_H_
#define ECHOREAP_APP_LOCKS_H_

#include "io/file_system.h"
#include "run/context.h"

namespace echoreap {

inline constexpr char kRunLockName[] = "Echoreap.Lck";

// The locks a run holds until it ends; both are given up (and their files
// removed) when the object goes, whatever ended the run.
struct RunLocks {
  RunLock run;
  LockFile tosser;
  ByteLock tosser_byte;  // the tosser's lock when it is an fcntl lock
};

// Takes the run lock, an exclusive flock on "Echoreap.Lck" in the current
// directory, without waiting. Returns 0, or the exit status 1 with its
// message printed when another run holds it or it cannot be taken; a dry
// run stops there too, as the real run would.
int TakeRunLock(Run& run, RunLocks& locks);

// Takes the LOCKFILE of the settings, when one is set (not in a dry run):
// waits for it up to LockFileSeconds, checking each second, and takes over
// one left by a process that no longer exists. Ends the run through
// FatalExit when it cannot be had. A Husky fidoconfig as the areas file
// gives its LockFile when no LOCKFILE is set, and with AdvisoryLock the
// lock is an fcntl lock on the file's first byte, as hpt takes it.
void TakeTosserLock(Run& run, RunLocks& locks);

}  // namespace echoreap

#endif  // ECHOREAP_APP_LOCKS_H_

// Rewriting a small state file of the run's own (the queue file, the file
// of retired areas) so that a crash at any moment leaves either its complete
// old or its complete new contents at its name, the old ones also under the
// backup name.
#ifndef ECHOREAP_RETIRE_STATE_FILE_H_
#define ECHOREAP_RETIRE_STATE_FILE_H_

#include <functional>
#include <string>

#include "run/context.h"

namespace echoreap {

// Keeps the file `name` under `backup` (a missing file needs none), writes
// the new contents under `new_name` through `write_lines` (which writes
// lines into the given slot and returns 0 or a DOS error number), syncs it
// and puts it in the place of `name`. In a dry run nothing is changed. Any
// failure removes the new file and ends the run through FatalExit with
// `error`; so does a backup that cannot be made, when `backup_need` says it
// is required (an optional one only goes without; kTold says so in a
// warning).
enum class BackupNeed { kRequired, kOptional, kTold };
// The same, returning false instead of ending the run: the new file is
// removed and the file at `name` is as it was.
bool TryReplaceStateFile(Run& run, const std::string& name, const std::string& backup,
                         const std::string& new_name,
                         const std::function<int(int slot)>& write_lines, BackupNeed backup_need);
void ReplaceStateFile(Run& run, const std::string& name, const std::string& backup,
                      const std::string& new_name, const std::function<int(int slot)>& write_lines,
                      const std::string& error, BackupNeed backup_need = BackupNeed::kRequired);

// Stops the run through FatalExit, before it changes anything, when a
// symbolic link, a FIFO, a socket or a device stands at the name of a
// file the run makes anew ("Echoreap.$$$", "Echoreap.Qu$", "Echoreap.Jnl",
// "Echoreap.Jn$", "Echoreap.Re$" with QUARANTINE) or of a backup it makes (of the areas
// file, the queue and the quarantine file): "Error!  Echoreap.$$$ is not a
// regular file; remove it". A directory there is told by the step that
// makes the file. A regular file left there is fine: it is replaced.
void CheckOwnFileNames(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_STATE_FILE_H_

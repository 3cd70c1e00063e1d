#include "retire/state_file.h"

#include <string>
#include <vector>

#include "io/errors.h"
#include "retire/backup.h"
#include "retire/journal.h"
#include "retire/quarantine.h"
#include "retire/queue_file.h"
#include "retire/scan.h"
#include "run/report.h"

namespace echoreap {

bool TryReplaceStateFile(Run& run, const std::string& name, const std::string& backup,
                         const std::string& new_name,
                         const std::function<int(int slot)>& write_lines, BackupNeed backup_need) {
  // Without its backup the previous file would be gone once the new one
  // takes its name; unless the backup is optional, the file stays as it is.
  int kept = KeepBackupAs(run, name, backup);
  if (kept != 0 && kept != kFileNotFound) {
    if (backup_need == BackupNeed::kRequired) return false;
    if (backup_need == BackupNeed::kTold) {
      Report(
          run,
          "Warning: Could not make the backup " + backup + "; " + name + " is replaced without one",
          kWarning);
    }
  }
  if (run.settings.DebugMode) run.console.PrintLine("Writing new " + name + " file");
  OpenOptions own;
  own.own_file = true;
  if (!Guarded(run, run.files.OpenFile(new_name, OpenKind::kPlainWrite, kReadSlot, own))) {
    return false;
  }
  std::string new_path = run.files.HostPath(kReadSlot);
  int rc = write_lines(kReadSlot);
  if (rc == 0) rc = run.files.SyncFile(kReadSlot);
  int close_rc = run.files.CloseFile(kReadSlot);
  if (rc == 0) rc = close_rc;
  if (rc == 0 && !run.settings.DryRun) {
    WriteHeldLog(run);
    rc = ReplaceByNewFile(run.disk, name, new_path);
  }
  if (!Guarded(run, rc)) {
    run.disk.RemoveQuietly(new_path);
    return false;
  }
  return true;
}

void ReplaceStateFile(Run& run, const std::string& name, const std::string& backup,
                      const std::string& new_name, const std::function<int(int slot)>& write_lines,
                      const std::string& error, BackupNeed backup_need) {
  if (!TryReplaceStateFile(run, name, backup, new_name, write_lines, backup_need)) {
    FatalExit(run, error);
  }
}

void CheckOwnFileNames(Run& run) {
  std::vector<std::string> names = {kTempFileName,
                                    kNewQueueName,
                                    kJournalName,
                                    kNewJournalName,
                                    RunBackupName(run.disk, run.settings.AreasFile),
                                    BackupName(kQueueFileName)};
  if (run.settings.Hub.QuarantineDays != 0) {
    names.push_back(kNewRetiredName);
    names.push_back(kRetiredBackupName);
  }
  for (const std::string& name : names) {
    HostName found;
    if (run.disk.Resolve(name, &found) != 0 || !found.exists) continue;
    if (run.disk.IsRegularEntry(found.path)) continue;
    // A directory can neither be written through nor hold the run up: the
    // step that makes the file tells of it, as of any file it cannot make.
    FileFacts facts;
    if (!run.disk.IsSymbolicLink(found.path) && run.disk.FactsOf(found.path, &facts) &&
        facts.directory) {
      continue;
    }
    FatalExit(run, "Error!  " + name + " is not a regular file; remove it");
  }
}

}  // namespace echoreap

#include "retire/state_file.h"

#include "io/errors.h"
#include "retire/backup.h"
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
  if (!Guarded(run, run.files.OpenFile(new_name, OpenKind::kPlainWrite, kReadSlot))) return false;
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

}  // namespace echoreap

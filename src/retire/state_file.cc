#include "retire/state_file.h"

#include <sys/stat.h>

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

void ReplaceStateFile(Run& run, const std::string& name, const std::string& backup,
                      const std::string& new_name, const std::function<int(int slot)>& write_lines,
                      const std::string& error, BackupNeed backup_need) {
  // Without its backup the previous file would be gone once the new one
  // takes its name; unless the backup is optional, the run stops instead,
  // the previous file at its name.
  int kept = KeepBackupAs(run, name, backup);
  if (kept != 0 && kept != kFileNotFound && backup_need == BackupNeed::kRequired) {
    FatalExit(run, error);
  }
  if (run.settings.DebugMode) run.console.PrintLine("Writing new " + name + " file");
  OpenOptions own;
  own.own_file = true;
  if (!Guarded(run, run.files.OpenFile(new_name, OpenKind::kPlainWrite, kReadSlot, own))) {
    FatalExit(run, error);
  }
  std::string new_path = run.files.HostPath(kReadSlot);
  int rc = write_lines(kReadSlot);
  if (rc == 0) rc = run.files.SyncFile(kReadSlot);
  int close_rc = run.files.CloseFile(kReadSlot);
  if (rc == 0) rc = close_rc;
  if (rc == 0 && !run.files.DryRun()) {
    WriteHeldLog(run);
    rc = ReplaceByNewFile(run.disk, name, new_path);
  }
  if (!Guarded(run, rc)) {
    run.disk.RemoveQuietly(new_path);
    FatalExit(run, error);
  }
}

void CheckOwnFileNames(Run& run) {
  struct Name {
    std::string name;
    bool backup;
  };
  std::vector<Name> names = {{kTempFileName, false},
                             {kNewQueueName, false},
                             {kJournalName, false},
                             {kNewJournalName, false},
                             {RunBackupName(run.disk, run.settings.AreasFile), true},
                             {BackupName(kQueueFileName), true}};
  if (run.settings.Hub.QuarantineDays != 0) {
    names.push_back({kNewRetiredName, false});
    names.push_back({kRetiredBackupName, true});
  }
  for (const Name& n : names) {
    HostName found;
    if (run.disk.Resolve(n.name, &found) != 0 || !found.exists) continue;
    if (run.disk.IsRegularEntry(found.path)) continue;
    struct stat st;
    if (n.backup && !run.disk.IsSymbolicLink(found.path) && run.disk.StatOf(found.path, &st) &&
        S_ISDIR(st.st_mode)) {
      continue;
    }
    FatalExit(run, "Error!  " + n.name + " is not a regular file; remove it");
  }
}

}  // namespace echoreap

#include "retire/close.h"

#include "app/report.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "platform/host.h"
#include "retire/backup.h"
#include "retire/queue_file.h"
#include "retire/scan.h"

namespace echoreap {

namespace {

void DeleteQuietly(Run& run, const std::string& name) {
  Guarded(run, run.files.DeleteFiles(name));
}

// Replaces the areas file by the temporary areas file, keeping the old one
// under its backup name. Ends the run when it cannot be done.
void ReplaceAreasFile(Run& run, const std::string& temp_path) {
  const std::string& areas = run.settings.AreasFile;
  std::string failure = "Error!  Could not rename echoreap.$$$ to " + areas + "; " + areas +
                        " left unchanged";
  if (!KeepBackup(run, areas)) FatalExit(run, failure);
  if (run.files.DryRun()) return;
  if (!Guarded(run, ReplaceByNewFile(areas, temp_path))) FatalExit(run, failure);
}

}  // namespace

int CloseRun(Run& run) {
  Settings& s = run.settings;
  RunState& st = run.state;
  std::string temp_path = run.files.IsOpen(kTempSlot) ? run.files.HostPath(kTempSlot) : "";
  Guarded(run, run.files.SyncFile(kTempSlot));
  Guarded(run, run.files.CloseFile(kTempSlot));
  Guarded(run, run.files.CloseFile(kReadSlot));
  if (!s.FanaticsDir.empty()) CloseFanaticsReport(run);
  if (st.RemovedCount > 0) {
    // The requests are closed before the areas file is replaced: an area
    // leaves the areas file only once its uplink's request is on disk.
    for (size_t k = 0; k < s.ForwardLinks.size(); ++k) {
      if (s.ForwardLinks[k].RequestOpen) CloseNetmail(run, RequestSlot(static_cast<int>(k) + 1));
    }
    PutBytes(run, kSysopSlot, "\r" + RemovedCountText(st.RemovedCount));
    Guarded(run, run.files.SyncFile(kSysopSlot));
    if (!run.files.FailedWrites().empty()) {
      FatalExit(run, "Error!  Could not write " + run.files.FailedWrites().front() + "; " +
                         s.AreasFile + " left unchanged");
    }
    ReplaceAreasFile(run, temp_path);
    st.Committed = true;
  } else {
    st.Committed = true;  // nothing is replaced
    PutBytes(run, kSysopSlot, RemovedCountText(0));
    DeleteQuietly(run, "echoreap.$$$");
    if (!s.FanaticsDir.empty()) {
      if (s.DebugMode) run.console.PrintLine("Removing " + st.FanaticsName);
      DeleteQuietly(run, st.FanaticsName);
    }
  }
  Report(run, RemovedCountText(st.RemovedCount), kProgress);
  WriteKillQueue(run);
  CloseNetmail(run, kSysopSlot);
  st.SysopOpen = false;
  if (!s.KeepEmptyReport && st.RemovedCount == 0) {
    if (s.DebugMode) run.console.PrintLine("Removing " + st.SysopName);
    DeleteQuietly(run, st.SysopName);
  }
  if (!s.LogFile.empty()) WriteLog(run, "End", kProgress);
  if (st.RemovedCount == 0) return 0;
  return s.FanaticsDir.empty() ? 2 : 3;
}

void RollBack(Run& run) {
  RunState& st = run.state;
  if (st.Committed || run.files.DryRun()) return;
  for (int slot = 1; slot <= FileTable::kSlots; ++slot) run.files.CloseFile(slot);
  if (st.TempCreated) {
    host::HostName temp;
    if (host::Resolve(kTempFileName, &temp) == 0 && temp.exists) host::RemoveQuietly(temp.path);
  }
  for (const std::string& path : st.CreatedMessages) host::RemoveQuietly(path);
}

}  // namespace echoreap

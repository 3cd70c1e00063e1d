#include "retire/close.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/report.h"
#include "io/text.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "platform/host.h"
#include "retire/backup.h"
#include "retire/journal.h"
#include "retire/queue_file.h"
#include "retire/scan.h"

namespace echoreap {

namespace {

void DeleteQuietly(Run& run, const std::string& name) {
  Guarded(run, run.files.DeleteFiles(name));
}

// An advisory lock of the run's own on a file it is about to replace, held
// until the closing ends. Between the end of the scan and the replacement
// another program could take the areas file or the queue file and then
// write its own version over the run's, or read a file that changes under
// it; with the lock held, such a program is refused, and one that got in
// first stops the run before anything is replaced.
class ReplacementLock {
 public:
  ReplacementLock() = default;
  ~ReplacementLock() {
    if (fd_ >= 0) close(fd_);
  }
  ReplacementLock(const ReplacementLock&) = delete;
  ReplacementLock& operator=(const ReplacementLock&) = delete;

  // Opens the file for the lock; a file that cannot be opened (there is
  // none) needs no lock.
  void Open(const std::string& host_path) { fd_ = open(host_path.c_str(), O_RDONLY | O_CLOEXEC); }
  // Takes the lock without waiting: false when another process holds it.
  bool Take() {
    if (fd_ < 0 || flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    return errno != EWOULDBLOCK && errno != EAGAIN;
  }

 private:
  int fd_ = -1;
};

// The first file the new state depends on whose writing failed: the
// temporary areas file, a report or a request. A log line that could not be
// written leaves the node's files sound and stops nothing.
const std::string* FailedDependency(const Run& run) {
  for (const std::string& name : run.files.FailedWrites()) {
    if (run.settings.LogFile.empty() || !EqualsFolded(name, run.settings.LogFile)) return &name;
  }
  return nullptr;
}

// The name the SysOp report was opened under (its pending name).
std::string SysopOpenName(const RunState& st) {
  for (const RunState::PendingMessage& m : st.PendingMessages) {
    if (m.slot == kSysopSlot) return m.open_name;
  }
  return st.SysopName;
}

// The name the run gives the message of `slot`, as the console shows it.
std::string MessageName(const Run& run, int slot) {
  if (slot == kFanaticsSlot) return run.state.FanaticsName;
  if (slot == kSysopSlot) return run.state.SysopName;
  return run.settings.ForwardLinks[static_cast<size_t>(slot - RequestSlot(1))].RequestName;
}

// Replaces the areas file by the temporary areas file, keeping the old one
// under its backup name. Ends the run when it cannot be done.
void ReplaceAreasFile(Run& run, const std::string& temp_path) {
  const std::string& areas = run.settings.AreasFile;
  std::string failure = "Error!  Could not rename echoreap.$$$ to " + areas + "; " + areas +
                        " left unchanged";
  if (!KeepBackup(run, areas)) {
    std::string holder = BackupNameHolder(areas);
    if (!holder.empty()) {
      FatalExit(run, "Error!  Could not make the backup " + RunBackupName(areas) + ": " + holder +
                         " holds that name; " + areas + " left unchanged");
    }
    FatalExit(run, failure);
  }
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
  // The areas file is opened for the closing's own lock before the scan's
  // lock goes, so no other program can slip in unnoticed between the two.
  ReplacementLock areas_lock, queue_lock;
  if (run.files.IsOpen(kReadSlot)) areas_lock.Open(run.files.HostPath(kReadSlot));
  Guarded(run, run.files.CloseFile(kReadSlot));
  if (st.RemovedCount > 0 && !areas_lock.Take()) {
    FatalExit(run, "Error!  Could not read " + s.AreasFile);
  }
  host::HostName queue_name;
  if (host::Resolve(kQueueFileName, &queue_name) == 0 && queue_name.exists) {
    queue_lock.Open(queue_name.path);
  }
  if (!queue_lock.Take()) FatalExit(run, "Error!  Could not read Echoreap.Que");
  if (!s.FanaticsDir.empty()) CloseFanaticsReport(run);
  if (st.RemovedCount > 0) {
    // The requests are closed before the areas file is replaced: an area
    // leaves the areas file only once its uplink's request is on disk.
    for (size_t k = 0; k < s.ForwardLinks.size(); ++k) {
      if (s.ForwardLinks[k].RequestOpen) CloseNetmail(run, RequestSlot(static_cast<int>(k) + 1));
    }
    PutBytes(run, kSysopSlot, "\r" + RemovedCountText(st.RemovedCount));
    Guarded(run, run.files.SyncFile(kSysopSlot));
    if (const std::string* failed = FailedDependency(run)) {
      FatalExit(run, "Error!  Could not write " + *failed + "; " + s.AreasFile + " left unchanged");
    }
    // The new messages' directory entries reach the disk too: after a power
    // loss a request must not be missing while the new areas file is there.
    // A directory that cannot be synced is a write that failed.
    std::string synced;
    for (const RunState::PendingMessage& m : st.PendingMessages) {
      if (m.directory != synced && !Guarded(run, host::SyncDirectoryOf(m.pending))) {
        FatalExit(run, "Error!  Could not write " + MessageName(run, m.slot) + "; " +
                           s.AreasFile + " left unchanged");
      }
      synced = m.directory;
    }
    // The journal lets the next run finish the messages should this one
    // stop between the replacement and the naming of its messages.
    if (!WriteJournal(run)) {
      FatalExit(run, "Error!  Could not write " + std::string(kJournalName) + "; " + s.AreasFile +
                         " left unchanged");
    }
    ReplaceAreasFile(run, temp_path);
    st.Committed = true;
    // Only now do the requests and reports take their own names, so that no
    // tosser sends a request for an area that is still in the areas file.
    if (Guarded(run, PublishMessages(run))) {
      RemoveJournal(run);
    } else {
      Report(run, "Warning: Could not name the messages of this run; the next run finishes them",
             kWarning);
    }
  } else {
    st.Committed = true;  // nothing is replaced
    PutBytes(run, kSysopSlot, RemovedCountText(0));
    DeleteQuietly(run, "echoreap.$$$");
    if (!s.FanaticsDir.empty()) {
      if (s.DebugMode) run.console.PrintLine("Removing " + st.FanaticsName);
      DiscardMessage(run, kFanaticsSlot);
    }
  }
  Report(run, RemovedCountText(st.RemovedCount), kProgress);
  WriteKillQueue(run);
  CloseNetmail(run, kSysopSlot);
  st.SysopOpen = false;
  if (s.KeepEmptyReport || st.RemovedCount > 0) {
    // The areas file is replaced by now; a report whose end could not be
    // written is told about, since the exit status cannot say it.
    for (const std::string& failed : run.files.FailedWrites()) {
      if (EqualsFolded(failed, SysopOpenName(st))) {
        Report(run, "Warning: Could not write " + st.SysopName, kWarning);
        break;
      }
    }
  }
  if (!s.KeepEmptyReport && st.RemovedCount == 0) {
    if (s.DebugMode) run.console.PrintLine("Removing " + st.SysopName);
    DiscardMessage(run, kSysopSlot);
  } else if (st.RemovedCount == 0) {
    Guarded(run, PublishMessage(run, kSysopSlot));  // a kept report of a quiet run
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
  for (const RunState::PendingMessage& m : st.PendingMessages) host::RemoveQuietly(m.pending);
  RemoveJournal(run);
}

}  // namespace echoreap

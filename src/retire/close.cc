#include "retire/close.h"

#include "io/file_system.h"
#include "io/text.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "retire/backup.h"
#include "retire/due_soon.h"
#include "retire/journal.h"
#include "retire/quarantine.h"
#include "retire/queue_file.h"
#include "retire/queue_listing.h"
#include "retire/scan.h"
#include "run/report.h"

namespace echoreap {

namespace {

void DeleteQuietly(Run& run, const std::string& name) { Guarded(run, run.files.DeleteFiles(name)); }

// The locks of the closing (FileLock): the areas file and the queue file
// stay locked by the run from the end of the scan to their replacement.
// Between the two another program could take either file and then write
// its own version over the run's, or read a file that changes under it;
// with the lock held, such a program is refused, and one that got in first
// stops the run before anything is replaced.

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

// True while the areas file is the one the scan read: the file at its name
// and the file the run holds locked both still have the device, inode, size
// and modification time it had when the scan opened it. A program that
// appended a line meanwhile, or put a new file in its place, would lose its
// change to the replacement.
bool AreasFileAsRead(const Run& run, const FileLock& areas_lock) {
  const RunState& st = run.state;
  HostName name;
  FileStamp named, held;
  return st.AreasStampKnown && areas_lock.Stamp(&held) && held == st.AreasStamp &&
         run.disk.Resolve(ReplacedFile(run), &name) == 0 && name.exists &&
         run.disk.StampOf(name.path, &named) && named == st.AreasStamp;
}

// The name the run gives the message of `slot`, as the console shows it.
std::string MessageName(const Run& run, int slot) {
  if (slot == kFanaticsSlot) return run.state.FanaticsName;
  if (slot == kSysopSlot) return run.state.SysopName;
  return run.settings.ForwardLinks[static_cast<size_t>(slot - RequestSlot(1))].RequestName;
}

// Replaces the areas file by the temporary areas file, keeping the old one
// under its backup name. Ends the run when it cannot be done, or when the
// areas file changed since it was read.
void ReplaceAreasFile(Run& run, const std::string& temp_path, const FileLock& areas_lock) {
  const std::string& areas = ReplacedFile(run);
  const std::string backup = ReplacedFileBackup(run);
  std::string failure =
      "Error!  Could not rename echoreap.$$$ to " + areas + "; " + areas + " left unchanged";
  std::string changed =
      "Error!  " + areas + " changed during the run; " + areas + " left unchanged";
  if (!AreasFileAsRead(run, areas_lock)) FatalExit(run, changed);
  if (KeepBackupAs(run, areas, backup) != 0) {
    std::string holder = BackupHolder(run.disk, backup);
    if (!holder.empty()) {
      FatalExit(run, "Error!  Could not make the backup " + backup + ": " + holder +
                         " holds that name; " + areas + " left unchanged");
    }
    FatalExit(run, failure);
  }
  if (run.settings.DryRun) return;
  // Once more at the last moment: making the backup takes its time.
  if (!AreasFileAsRead(run, areas_lock)) FatalExit(run, changed);
  WriteHeldLog(run);
  if (!Guarded(run, ReplaceByNewFile(run.disk, areas, temp_path))) FatalExit(run, failure);
}

// Closes the temporary areas file and takes the locks of the closing: the
// areas file (the scan's opening of it, and with it its lock, lives on in
// the lock, so the file stays locked from its first opening to its
// replacement) and the queue file. Ends the run when either is held by
// another program. Returns the temporary file's host path ("" when it was
// never open).
std::string TakeClosingLocks(Run& run, FileLock& areas_lock, FileLock& queue_lock) {
  std::string temp_path = run.files.IsOpen(kTempSlot) ? run.files.HostPath(kTempSlot) : "";
  Guarded(run, run.files.SyncFile(kTempSlot));
  Guarded(run, run.files.CloseFile(kTempSlot));
  if (!run.state.ReplacedPath.empty()) {
    // The file replaced is an include of the areas file: locked from here.
    areas_lock.Open(run.state.ReplacedPath);
  } else if (run.files.IsOpen(kReadSlot)) {
    int held = run.files.DuplicateDescriptor(kReadSlot);
    if (held >= 0) {
      areas_lock.Adopt(held);
    } else {
      areas_lock.Open(run.files.HostPath(kReadSlot));
    }
  }
  Guarded(run, run.files.CloseFile(kReadSlot));
  if (run.state.RemovedCount > 0 && !areas_lock.Take()) {
    FatalExit(run, "Error!  Could not read " + ReplacedFile(run));
  }
  HostName queue_name;
  if (run.disk.Resolve(kQueueFileName, &queue_name) == 0 && queue_name.exists) {
    queue_lock.Open(queue_name.path);
  }
  if (!queue_lock.Take()) FatalExit(run, "Error!  Could not read Echoreap.Que");
  return temp_path;
}

// Puts every request and report of the run on disk, with its directory
// entry: the requests are closed before the areas file is replaced, since an
// area leaves the areas file only once its uplink's request is on disk.
// Ends the run, the areas file unchanged, when any of them failed.
void SecureMessages(Run& run) {
  Settings& s = run.settings;
  RunState& st = run.state;
  for (size_t k = 0; k < s.ForwardLinks.size(); ++k) {
    if (s.ForwardLinks[k].RequestOpen) CloseNetmail(run, RequestSlot(static_cast<int>(k) + 1));
  }
  PutBytes(run, kSysopSlot, "\r" + RemovedCountText(st.RemovedCount));
  Guarded(run, run.files.SyncFile(kSysopSlot));
  if (const std::string* failed = FailedDependency(run)) {
    FatalExit(run,
              "Error!  Could not write " + *failed + "; " + ReplacedFile(run) + " left unchanged");
  }
  // The new messages' directory entries reach the disk too: after a power
  // loss a request must not be missing while the new areas file is there.
  // A directory that cannot be synced is a write that failed.
  std::string synced;
  for (const RunState::PendingMessage& m : st.PendingMessages) {
    if (m.directory != synced && !Guarded(run, run.disk.SyncDirectoryOf(m.pending))) {
      FatalExit(run, "Error!  Could not write " + MessageName(run, m.slot) + "; " +
                         ReplacedFile(run) + " left unchanged");
    }
    synced = m.directory;
  }
}

// The closing of a run that removed areas: secures the messages, writes the
// journal, replaces the areas file and then names the messages. False when
// the messages could not be named.
bool CommitRemovals(Run& run, const std::string& temp_path, const FileLock& areas_lock) {
  SecureMessages(run);
  // The journal lets the next run finish the messages should this one
  // stop between the replacement and the naming of its messages.
  if (!WriteJournal(run)) {
    FatalExit(run, "Error!  Could not write " + std::string(kJournalName) + "; " +
                       ReplacedFile(run) + " left unchanged");
  }
  ReplaceAreasFile(run, temp_path, areas_lock);
  run.state.Committed = true;
  // Only now do the requests and reports take their own names, so that no
  // tosser sends a request for an area that is still in the areas file.
  // A message that cannot be named stays hidden, listed in the journal,
  // until a later run names it; the run then ends with status 1.
  if (Guarded(run, PublishMessages(run))) {
    RemoveJournal(run);
    return true;
  }
  Report(run, "Warning: Could not name the messages of this run; a later run will try again",
         kWarning);
  return false;
}

// The closing of a run that removed nothing: nothing is replaced, the
// temporary areas file and the fanatics report go.
void CloseQuietRun(Run& run) {
  RunState& st = run.state;
  st.Committed = true;
  PutBytes(run, kSysopSlot, RemovedCountText(0));
  DeleteQuietly(run, "echoreap.$$$");
  if (!run.settings.FanaticsDir.empty()) {
    if (run.settings.DebugMode) run.console.PrintLine("Removing " + st.FanaticsName);
    DiscardMessage(run, kFanaticsSlot);
  }
}

// Closes the SysOp report; keeps it when the run removed areas, when empty
// reports are kept or when it warns of areas about to go (as with BLANK),
// and discards it otherwise.
void FinishSysopReport(Run& run) {
  RunState& st = run.state;
  // The section is written whatever else keeps the report.
  const bool warned = WriteDueSoonSection(run);
  const bool keep_report = run.settings.KeepEmptyReport || warned;
  CloseNetmail(run, kSysopSlot);
  st.SysopOpen = false;
  if (keep_report || st.RemovedCount > 0) {
    // The areas file is replaced by now; a report whose end could not be
    // written is told about, since the exit status cannot say it.
    for (const std::string& failed : run.files.FailedWrites()) {
      if (EqualsFolded(failed, SysopOpenName(st))) {
        Report(run, "Warning: Could not write " + st.SysopName, kWarning);
        break;
      }
    }
  }
  if (!keep_report && st.RemovedCount == 0) {
    if (run.settings.DebugMode) run.console.PrintLine("Removing " + st.SysopName);
    DiscardMessage(run, kSysopSlot);
  } else if (st.RemovedCount == 0) {
    Guarded(run, PublishMessage(run, kSysopSlot));  // a kept report of a quiet run
  }
}

}  // namespace

int CloseRun(Run& run, KillQueue& queue) {
  Settings& s = run.settings;
  RunState& st = run.state;
  FileLock areas_lock, queue_lock;
  const std::string temp_path = TakeClosingLocks(run, areas_lock, queue_lock);
  if (!s.FanaticsDir.empty()) CloseFanaticsReport(run);
  bool named = true;  // every message of the run has its own name
  if (st.RemovedCount > 0) {
    named = CommitRemovals(run, temp_path, areas_lock);
  } else {
    CloseQuietRun(run);
  }
  Report(run, RemovedCountText(st.RemovedCount), kProgress);
  WriteKillQueue(run, queue);
  WriteRetiredAreas(run);
  FinishSysopReport(run);
  ReportNextRetirement(run, queue);
  if (!s.LogFile.empty()) WriteLog(run, "End", kProgress);
  if (!named) return 1;
  if (st.RemovedCount == 0) return 0;
  return s.FanaticsDir.empty() ? 2 : 3;
}

void RollBack(Run& run) {
  WriteHeldLog(run);
  RunState& st = run.state;
  // Once the areas file is replaced the SysOp report may have its own name
  // already, and a tosser may send it: whatever stopped the run, it gets
  // its closing.
  if (st.Committed && st.SysopOpen) {
    CloseNetmail(run, kSysopSlot);
    st.SysopOpen = false;
  }
  if (st.Committed || run.settings.DryRun) return;
  for (int slot = 1; slot <= FileTable::kSlots; ++slot) run.files.CloseFile(slot);
  if (st.TempCreated) {
    HostName temp;
    if (run.disk.Resolve(kTempFileName, &temp) == 0 && temp.exists)
      run.disk.RemoveQuietly(temp.path);
  }
  for (const RunState::PendingMessage& m : st.PendingMessages) run.disk.RemoveQuietly(m.pending);
  // A journal this run did not write is an interrupted run's, and stays.
  if (st.JournalWritten) RemoveJournal(run);
}

}  // namespace echoreap

#include "retire/close.h"

#include <memory>
#include <vector>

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

// True while a file the closing replaces is the one the scan read: the
// file at its name and the file the run holds locked both still have the
// device, inode, size and modification time it had when the scan read it.
// A program that appended a line meanwhile, or put a new file in its place,
// would lose its change to the replacement.
bool FileAsRead(const Run& run, const RunState::Replacement& file, const FileLock& lock) {
  HostName name;
  FileStamp named, held;
  return file.StampKnown && lock.Stamp(&held) && held == file.Stamp &&
         run.disk.Resolve(file.Name, &name) == 0 && name.exists &&
         run.disk.StampOf(name.path, &named) && named == file.Stamp;
}

// The locks of the files the closing replaces, in their order.
using FileLocks = std::vector<std::unique_ptr<FileLock>>;

// The name the run gives the message of `slot`, as the console shows it.
std::string MessageName(const Run& run, int slot) {
  if (slot == kFanaticsSlot) return run.state.FanaticsName;
  if (slot == kSysopSlot) return run.state.SysopName;
  return run.settings.ForwardLinks[static_cast<size_t>(slot - RequestSlot(1))].RequestName;
}

// The name of a new version as the messages give it: "echoreap.$$$" for
// the temporary areas file.
std::string NewFileName(const RunState::Replacement& file, const std::string& temp_path) {
  if (file.NewPath == temp_path) return "echoreap.$$$";
  return file.NewPath.substr(file.NewPath.rfind('/') + 1);
}

// Replaces each file by its new version, keeping the old one under its
// backup name: all backups first, then the replacements. Ends the run when
// it cannot be done, or when a file changed since it was read, with every
// file as it was; a replacement that fails after another succeeded ends
// the run too, and a later run finishes the replacement from the journal.
void ReplaceFiles(Run& run, const std::string& temp_path, const FileLocks& locks) {
  std::vector<RunState::Replacement>& files = run.state.Replacements;
  const std::string unchanged = "; " + ReplacedFiles(run) + " left unchanged";
  auto check_all = [&]() {
    for (size_t k = 0; k < files.size(); ++k) {
      if (!FileAsRead(run, files[k], *locks[k])) {
        FatalExit(run, "Error!  " + files[k].Name + " changed during the run" + unchanged);
      }
    }
  };
  check_all();
  for (const RunState::Replacement& file : files) {
    if (KeepBackupAs(run, file.Name, file.Backup) == 0) continue;
    std::string holder = BackupHolder(run.disk, file.Backup);
    if (!holder.empty()) {
      std::string message = "Error!  Could not make the backup " + file.Backup + ": " + holder;
      message += " holds that name";
      message += unchanged;
      FatalExit(run, message);
    }
    FatalExit(run, "Error!  Could not rename " + NewFileName(file, temp_path) + " to " + file.Name +
                       unchanged);
  }
  if (run.settings.DryRun) return;
  // Once more at the last moment: making the backups takes its time.
  check_all();
  for (RunState::Replacement& file : files) {
    WriteHeldLog(run);
    if (!Guarded(run, ReplaceByNewFile(run.disk, file.Name, file.NewPath))) {
      std::string failure =
          "Error!  Could not rename " + NewFileName(file, temp_path) + " to " + file.Name;
      if (!run.state.Committed) FatalExit(run, failure + unchanged);
      FatalExit(run, failure + "; a later run finishes the replacement");
    }
    file.Done = true;
    // From the first replacement on, the run is not undone: the journal
    // lets the next run finish it.
    run.state.Committed = true;
  }
}

// The replacement of a run whose areas file is no fidoconfig: the areas
// file as the scan read it, by the temporary areas file.
void ListAreasFile(Run& run, const std::string& temp_path, const std::string& read_path) {
  RunState& st = run.state;
  if (!st.Replacements.empty()) return;
  RunState::Replacement file;
  file.Name = run.settings.AreasFile;
  file.HostPath = read_path;
  file.Backup = RunBackupName(run.disk, file.Name);
  file.Stamp = st.AreasStamp;
  file.StampKnown = st.AreasStampKnown;
  st.Replacements.push_back(std::move(file));
  st.Replacements.back().NewPath = temp_path;
}

// Closes the temporary areas file and takes the locks of the closing: each
// file to replace (the scan's opening of the areas file, and with it its
// lock, lives on in its lock, so the file stays locked from its first
// opening to its replacement) and the queue file. Ends the run when any is
// held by another program. Returns the temporary file's host path ("" when
// it was never open).
std::string TakeClosingLocks(Run& run, FileLocks& locks, FileLock& queue_lock) {
  std::string temp_path = run.files.IsOpen(kTempSlot) ? run.files.HostPath(kTempSlot) : "";
  Guarded(run, run.files.SyncFile(kTempSlot));
  Guarded(run, run.files.CloseFile(kTempSlot));
  const bool read_open = run.files.IsOpen(kReadSlot);
  const std::string read_path = read_open ? run.files.HostPath(kReadSlot) : "";
  ListAreasFile(run, temp_path, read_path);
  for (RunState::Replacement& file : run.state.Replacements) {
    if (file.NewPath.empty()) file.NewPath = temp_path;
    auto lock = std::make_unique<FileLock>();
    int held =
        read_open && file.HostPath == read_path ? run.files.DuplicateDescriptor(kReadSlot) : -1;
    if (held >= 0) {
      lock->Adopt(held);
    } else {
      lock->Open(file.HostPath);
    }
    locks.push_back(std::move(lock));
  }
  Guarded(run, run.files.CloseFile(kReadSlot));
  for (size_t k = 0; run.state.RemovedCount > 0 && k < locks.size(); ++k) {
    if (!locks[k]->Take())
      FatalExit(run, "Error!  Could not read " + run.state.Replacements[k].Name);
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
              "Error!  Could not write " + *failed + "; " + ReplacedFiles(run) + " left unchanged");
  }
  // The new messages' directory entries reach the disk too: after a power
  // loss a request must not be missing while the new areas file is there.
  // A directory that cannot be synced is a write that failed.
  std::string synced;
  for (const RunState::PendingMessage& m : st.PendingMessages) {
    if (m.directory != synced && !Guarded(run, run.disk.SyncDirectoryOf(m.pending))) {
      FatalExit(run, "Error!  Could not write " + MessageName(run, m.slot) + "; " +
                         ReplacedFiles(run) + " left unchanged");
    }
    synced = m.directory;
  }
}

// The closing of a run that removed areas: secures the messages, writes the
// journal, replaces the areas file and then names the messages. False when
// the messages could not be named.
bool CommitRemovals(Run& run, const std::string& temp_path, const FileLocks& locks) {
  SecureMessages(run);
  // From the journal to the end of the replacements a stop signal waits:
  // a run stopped there would take back messages whose areas are gone.
  run.state.Committing = true;
  // The journal lets the next run finish the messages should this one
  // stop between the replacement and the naming of its messages.
  if (!WriteJournal(run, temp_path)) {
    FatalExit(run, "Error!  Could not write " + std::string(kJournalName) + "; " +
                       ReplacedFiles(run) + " left unchanged");
  }
  ReplaceFiles(run, temp_path, locks);
  run.state.Committed = true;
  run.state.Committing = false;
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
  FileLocks locks;
  FileLock queue_lock;
  const std::string temp_path = TakeClosingLocks(run, locks, queue_lock);
  if (!s.FanaticsDir.empty()) CloseFanaticsReport(run);
  bool named = true;  // every message of the run has its own name
  if (st.RemovedCount > 0) {
    named = CommitRemovals(run, temp_path, locks);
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
  // Requests finished for an interrupted run wait to be sent as this run's.
  if (st.RemovedCount == 0 && st.RecoveredCount == 0) return 0;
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
  for (const RunState::Replacement& file : st.Replacements) {
    if (!file.NewPath.empty() && file.NewPath != file.HostPath)
      run.disk.RemoveQuietly(file.NewPath);
  }
  // A journal this run did not write is an interrupted run's, and stays.
  if (st.JournalWritten) RemoveJournal(run);
}

}  // namespace echoreap

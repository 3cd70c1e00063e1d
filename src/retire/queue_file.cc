#include "retire/queue_file.h"

#include "io/errors.h"
#include "io/file_system.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/writer.h"
#include "retire/backup.h"
#include "retire/state_file.h"
#include "run/report.h"

namespace echoreap {

namespace {
// The new queue is written under this name and then renamed into place.
}  // namespace

void ReadKillQueue(Run& run, KillQueue& queue) {
  if (run.settings.DebugMode) run.console.PrintLine("Reading Echoreap.Que");
  int rc = run.files.OpenFile(kQueueFileName, OpenKind::kExclusiveRead, kReadSlot);
  if (!Guarded(run, rc)) {
    // "Not found" is taken at its word only when no entry of that name
    // exists: an opening that failed for want of a file handle, or a stat
    // that failed, must not make the queue look empty and so lose its dates.
    HostName queue_name;
    if (rc == kFileNotFound &&
        !(run.disk.Resolve(kQueueFileName, &queue_name) == 0 && queue_name.exists)) {
      return;
    }
    FatalExit(run, "Error!  Could not read Echoreap.Que",
              WhyNotUsable(kQueueFileName, host::Use::kRead, rc));
  }
  FileStamp opened;
  if (run.files.Stamp(kReadSlot, &opened)) queue.Reserve(static_cast<size_t>(opened.size));
  std::string spill;
  std::string_view line;
  while (HasMoreLines(run.files, kReadSlot)) {
    if (int err = run.files.ReadLineView(kReadSlot, &line, &spill)) RaiseError(err);
    if (!line.empty() && line[0] == ';') continue;
    size_t text = line.find_first_not_of(' ');
    queue.AddRead(text == std::string_view::npos ? std::string_view() : line.substr(text));
  }
  Guarded(run, run.files.CloseFile(kReadSlot));
}

void AddQueueEntry(KillQueue& queue, const std::string& tag, const std::string& run_date) {
  queue.AddNew(tag + " " + run_date);
}

void WriteKillQueue(Run& run, KillQueue& queue) {
  size_t kept = 0;
  std::string removing;  // one text for every such line, made in place
  for (size_t slot = 0; slot < queue.size(); ++slot) {
    std::string_view seen = queue.Seen(slot);
    if (!seen.empty()) {
      size_t blank = seen.find(' ');
      std::string_view piece =
          blank == std::string_view::npos ? std::string_view() : seen.substr(0, blank + 1);
      removing.assign("Removing echo ").append(piece).append("from que file");
      Report(run, removing, kWarning);
      queue.Drop(slot);
    }
    if (!queue.WriteBack(slot).empty()) ++kept;
  }
  if (kept == 0) {
    BackupFile(run, kQueueFileName);
    return;
  }
  // A backup that cannot be made (an older one that cannot be removed) is
  // no reason to stop: the areas file may be replaced by now, and a queue
  // left unwritten would bring back the entries of the areas that went.
  ReplaceStateFile(
      run, kQueueFileName, BackupName(kQueueFileName), kNewQueueName,
      [&](int slot) {
        int rc = run.files.WriteLine(slot, "; Format: <area name> <date marked inactive>");
        if (rc == 0) rc = run.files.WriteLine(slot, ";");
        for (size_t i = 0; rc == 0 && i < queue.size(); ++i) {
          if (!queue.WriteBack(i).empty()) rc = run.files.WriteLine(slot, queue.WriteBack(i));
        }
        return rc;
      },
      "Error writing new Echoreap.Que file", BackupNeed::kOptional);
  PutBytes(run, kSysopSlot,
           "\r" + DecimalText(static_cast<long>(kept)) + " area" + (kept > 1 ? "s" : "") +
               " now in que file");
}

}  // namespace echoreap

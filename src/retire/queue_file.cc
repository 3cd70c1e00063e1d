#include "retire/queue_file.h"

#include <filesystem>
#include <system_error>

#include "app/report.h"
#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/writer.h"
#include "platform/host.h"
#include "retire/backup.h"

namespace echoreap {

namespace {
// The new queue is written under this name and then renamed into place.
constexpr char kNewQueueName[] = "Echoreap.Qu$";
}  // namespace

void ReadKillQueue(Run& run) {
  if (run.settings.DebugMode) run.console.PrintLine("Reading Echoreap.Que");
  int rc = run.files.OpenFile(kQueueFileName, OpenKind::kExclusiveRead, kReadSlot);
  if (!Guarded(run, rc)) {
    // "Not found" is taken at its word only when no entry of that name
    // exists: an opening that failed for want of a file handle, or a stat
    // that failed, must not make the queue look empty and so lose its dates.
    host::HostName queue_name;
    if (rc == kFileNotFound &&
        !(host::Resolve(kQueueFileName, &queue_name) == 0 && queue_name.exists)) {
      return;
    }
    FatalExit(run, "Error!  Could not read Echoreap.Que");
  }
  std::error_code unknown;
  std::uintmax_t bytes = std::filesystem::file_size(run.files.HostPath(kReadSlot), unknown);
  if (!unknown) run.state.Queue.Reserve(static_cast<size_t>(bytes));
  std::string spill;
  std::string_view line;
  while (HasMoreLines(run.files, kReadSlot)) {
    if (int err = run.files.ReadLineView(kReadSlot, &line, &spill)) RaiseError(err);
    if (!line.empty() && line[0] == ';') continue;
    size_t text = line.find_first_not_of(' ');
    run.state.Queue.AddRead(text == std::string_view::npos ? std::string_view() : line.substr(text));
  }
  Guarded(run, run.files.CloseFile(kReadSlot));
}

void AddQueueEntry(Run& run, const std::string& tag) {
  run.state.Queue.AddNew(tag + " " + run.state.RunDate);
}

void WriteKillQueue(Run& run) {
  KillQueue& queue = run.state.Queue;
  size_t kept = 0;
  for (size_t slot = 0; slot < queue.size(); ++slot) {
    std::string_view seen = queue.Seen(slot);
    if (!seen.empty()) {
      size_t blank = seen.find(' ');
      std::string_view piece = blank == std::string_view::npos ? std::string_view() : seen.substr(0, blank + 1);
      Report(run, "Removing echo " + std::string(piece) + "from que file", kWarning);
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
  KeepBackup(run, kQueueFileName);
  if (run.settings.DebugMode) run.console.PrintLine("Writing new Echoreap.Que file");
  if (!Guarded(run, run.files.OpenFile(kNewQueueName, OpenKind::kPlainWrite, kReadSlot))) {
    FatalExit(run, "Error writing new Echoreap.Que file");
  }
  std::string new_path = run.files.HostPath(kReadSlot);
  int rc = run.files.WriteLine(kReadSlot, "; Format: <area name> <date marked inactive>");
  if (rc == 0) rc = run.files.WriteLine(kReadSlot, ";");
  for (size_t slot = 0; rc == 0 && slot < queue.size(); ++slot) {
    if (!queue.WriteBack(slot).empty()) rc = run.files.WriteLine(kReadSlot, queue.WriteBack(slot));
  }
  if (rc == 0) rc = run.files.SyncFile(kReadSlot);
  int close_rc = run.files.CloseFile(kReadSlot);
  if (rc == 0) rc = close_rc;
  if (rc == 0 && !run.files.DryRun()) rc = ReplaceByNewFile(kQueueFileName, new_path);
  if (!Guarded(run, rc)) {
    host::RemoveQuietly(new_path);
    FatalExit(run, "Error writing new Echoreap.Que file");
  }
  PutBytes(run, kSysopSlot,
           "\r" + DecimalText(static_cast<long>(kept)) + " area" + (kept > 1 ? "s" : "") +
               " now in que file");
}

}  // namespace echoreap

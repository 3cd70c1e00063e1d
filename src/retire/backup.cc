#include "retire/backup.h"

#include "io/errors.h"
#include "io/file_system.h"
#include "io/text.h"
#include "retire/queue_file.h"
#include "run/report.h"

namespace echoreap {

std::string BackupName(std::string_view name) {
  std::string result(name);
  size_t last = result.find_last_of("\\/");
  size_t start = last == std::string::npos ? 0 : last + 1;
  if (start == 0 && result.size() >= 2 && result[1] == ':') start = 2;
  size_t dot = result.find('.', start);
  if (dot == std::string::npos) return result + ".Bak";
  // The extension rule is sound for a name like NAME.EXT with a three-letter
  // extension that is not already Bak; anything else gets ".Bak" appended.
  bool sound = dot > start && result.size() - dot == 4;
  if (sound) {
    Overwrite(result, static_cast<long>(dot) + 1, 32767, ".Bak");
    if (!EqualsFolded(result, name)) return result;
  }
  return std::string(name) + ".Bak";
}

namespace {

// True when two names lead to one entry, their last components compared
// without case: the entry of either may not exist yet.
bool SameEntryFolded(FileSystem& disk, const std::string& a, const std::string& b) {
  HostName first, second;
  if (disk.Resolve(a, &first) != 0 || disk.Resolve(b, &second) != 0) return EqualsFolded(a, b);
  auto split = [](const std::string& path, std::string* dir, std::string* base) {
    *dir = DirectoryOf(path);
    size_t slash = path.rfind('/');
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
  };
  std::string dir_a, base_a, dir_b, base_b;
  split(first.path, &dir_a, &base_a);
  split(second.path, &dir_b, &base_b);
  if (!EqualsFolded(base_a, base_b)) return false;
  FileId id_a, id_b;
  if (!disk.IdentityOf(dir_a, &id_a) || !disk.IdentityOf(dir_b, &id_b)) return dir_a == dir_b;
  return id_a == id_b;
}

}  // namespace

std::string RunBackupName(FileSystem& disk, const std::string& name) {
  std::string backup = BackupName(name);
  if (EqualsFolded(name, kQueueFileName)) return backup;
  std::string queue_backup = BackupName(kQueueFileName);
  if (!SameEntryFolded(disk, backup, queue_backup)) return backup;
  // A name without an extension gives its whole name + ".Bak" the first
  // time: ".Bak" once more makes it another name.
  backup = name + ".Bak";
  while (SameEntryFolded(disk, backup, queue_backup)) backup += ".Bak";
  return backup;
}

namespace {

void DeleteOldBackup(Run& run, const std::string& backup) {
  if (run.settings.DebugMode) run.console.PrintLine("Removing old " + backup);
  WriteHeldLog(run);
  int rc = run.files.DeleteFiles(backup);
  if (rc == kFileNotFound && !run.settings.DryRun) {
    // The search does not see a hidden backup (".areas.Bak" of ".areas");
    // left in place, it would stop every later backup of that file.
    HostName old;
    if (run.disk.Resolve(backup, &old) == 0 && old.exists) rc = run.disk.Delete(old.path);
  }
  Guarded(run, rc);
}

void AnnounceNaming(Run& run, const std::string& name, const std::string& backup) {
  if (run.settings.DebugMode) run.console.PrintLine("Naming " + name + " to " + backup);
}

// The file a replacement must change: the file itself, or the file a
// symbolic link at its name leads to. Replacing the link instead would
// leave the file the other programs read as it was.
std::string ReplacementTarget(FileSystem& disk, const std::string& host_path) {
  std::string target;
  return disk.LinkTarget(host_path, &target) ? target : host_path;
}

// True when the backup name already holds the file itself as a second name,
// as a run that was stopped between making the backup and replacing the
// file leaves it: deleting that "older backup" first would gain nothing.
bool BackupIsTheFile(FileSystem& disk, const std::string& file_path,
                     const std::string& backup_path) {
  FileId file, backup;
  return disk.IdentityOf(file_path, &file) && disk.IsRegularEntry(backup_path) &&
         disk.IdentityOf(backup_path, &backup) && file == backup;
}

}  // namespace

void BackupFile(Run& run, const std::string& name) {
  BackupFileAs(run, name, RunBackupName(run.disk, name));
}

void BackupFileAs(Run& run, const std::string& name, const std::string& backup) {
  DeleteOldBackup(run, backup);
  AnnounceNaming(run, name, backup);
  if (Guarded(run, run.files.RenameFile(name, backup))) {
    HostName resolved;
    if (run.disk.Resolve(backup, &resolved) == 0) run.disk.SyncDirectoryOf(resolved.path);
  }
}

int KeepBackupAs(Run& run, const std::string& name, const std::string& backup) {
  HostName file, copy;
  if (!run.settings.DryRun && run.disk.Resolve(name, &file) == 0 && file.exists &&
      run.disk.Resolve(backup, &copy) == 0 && copy.exists &&
      BackupIsTheFile(run.disk, ReplacementTarget(run.disk, file.path), copy.path)) {
    if (run.settings.DebugMode) run.console.PrintLine("Removing old " + backup);
    AnnounceNaming(run, name, backup);
    return 0;
  }
  DeleteOldBackup(run, backup);
  AnnounceNaming(run, name, backup);
  // A dry run makes the checks of the steps below and stops where they do.
  if (run.settings.DryRun) {
    int dry = run.files.AddNameDry(name, backup);
    Guarded(run, dry);
    return dry;
  }
  WriteHeldLog(run);
  int rc = run.disk.Resolve(name, &file);
  if (rc == 0 && !file.exists) rc = kFileNotFound;
  if (rc == 0) rc = run.disk.Resolve(backup, &copy);
  if (rc == 0 && copy.exists) rc = kFileAlreadyExists;
  if (rc == 0) {
    std::string target = ReplacementTarget(run.disk, file.path);
    rc = run.disk.Link(target, copy.path);
    if (rc == kRenameAcrossDisks) {
      rc = run.disk.Copy(target, copy.path, run.disk.PermissionBits(target, 0666));
    }
  }
  if (!Guarded(run, rc)) return rc;
  // The backup's directory entry must be on disk before the file is
  // replaced; one that cannot be synced is a backup that failed.
  rc = run.disk.SyncDirectoryOf(copy.path);
  Guarded(run, rc);
  return rc;
}

std::string BackupHolder(FileSystem& disk, const std::string& name) {
  HostName backup;
  if (disk.Resolve(name, &backup) != 0 || !backup.exists) return "";
  FileFacts facts;
  if (!disk.FactsOf(backup.path, &facts)) return "";
  if (facts.directory) return "a directory";
  if (facts.regular && (facts.permissions & 0200) == 0) return "a read-only file";
  return "";
}

std::string ReplacedFiles(const Run& run) {
  const auto& files = run.state.Replacements;
  if (files.empty()) return run.settings.AreasFile;
  std::string text = files.front().Name;
  for (size_t k = 1; k < files.size(); ++k) {
    text += (k + 1 == files.size() ? " and " : ", ") + files[k].Name;
  }
  return text;
}

int ReplaceByNewFile(FileSystem& disk, const std::string& name, const std::string& new_host_path) {
  HostName resolved;
  if (int rc = disk.Resolve(name, &resolved)) return rc;
  std::string target = ReplacementTarget(disk, resolved.path);
  // The new file takes over the old one's permission bits, and is writable
  // by its owner: a read-only file would refuse every later replacement.
  // Its owner and group stay too, whoever runs the program.
  FileFacts old;
  if (disk.FactsOf(target, &old)) {
    disk.KeepOwner(new_host_path, old);
    disk.SetPermissionBits(new_host_path, old.permissions | 0200);
  }
  int rc = disk.Replace(new_host_path, target);
  if (rc == kRenameAcrossDisks) {
    // The new file was written on another file system: copy it beside the
    // target under its own name first, so the last step is still one atomic
    // rename. A copy left there by a run that was stopped goes first.
    size_t slash = target.rfind('/');
    size_t own = new_host_path.rfind('/');
    std::string beside =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
        (own == std::string::npos ? new_host_path : new_host_path.substr(own + 1));
    if (beside != new_host_path) disk.RemoveQuietly(beside);
    rc = disk.Copy(new_host_path, beside, disk.PermissionBits(target, 0666) | 0200);
    if (rc == 0) {
      rc = disk.Replace(beside, target);
      if (rc != 0) disk.RemoveQuietly(beside);
    }
    if (rc == 0) disk.RemoveQuietly(new_host_path);
  }
  if (rc == 0) disk.SyncDirectoryOf(target);
  return rc;
}

}  // namespace echoreap

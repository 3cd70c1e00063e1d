#include "retire/backup.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "app/report.h"
#include "io/errors.h"
#include "io/text.h"
#include "platform/host.h"
#include "retire/queue_file.h"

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
bool SameEntryFolded(const std::string& a, const std::string& b) {
  host::HostName first, second;
  if (host::Resolve(a, &first) != 0 || host::Resolve(b, &second) != 0) return EqualsFolded(a, b);
  auto split = [](const std::string& path, std::string* dir, std::string* base) {
    size_t slash = path.rfind('/');
    *dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    *base = slash == std::string::npos ? path : path.substr(slash + 1);
  };
  std::string dir_a, base_a, dir_b, base_b;
  split(first.path, &dir_a, &base_a);
  split(second.path, &dir_b, &base_b);
  if (!EqualsFolded(base_a, base_b)) return false;
  host::FileId id_a, id_b;
  if (!host::IdentityOf(dir_a, &id_a) || !host::IdentityOf(dir_b, &id_b)) return dir_a == dir_b;
  return id_a == id_b;
}

}  // namespace

std::string RunBackupName(const std::string& name) {
  std::string backup = BackupName(name);
  if (EqualsFolded(name, kQueueFileName)) return backup;
  std::string queue_backup = BackupName(kQueueFileName);
  if (!SameEntryFolded(backup, queue_backup)) return backup;
  // A name without an extension gives its whole name + ".Bak" the first
  // time: ".Bak" once more makes it another name.
  backup = name + ".Bak";
  while (SameEntryFolded(backup, queue_backup)) backup += ".Bak";
  return backup;
}

namespace {

void DeleteOldBackup(Run& run, const std::string& backup) {
  if (run.settings.DebugMode) run.console.PrintLine("Removing old " + backup);
  int rc = run.files.DeleteFiles(backup);
  if (rc == kFileNotFound && !run.files.DryRun()) {
    // The search does not see a hidden backup (".areas.Bak" of ".areas");
    // left in place, it would stop every later backup of that file.
    host::HostName old;
    if (host::Resolve(backup, &old) == 0 && old.exists) rc = host::DeleteFile(old.path);
  }
  Guarded(run, rc);
}

void AnnounceNaming(Run& run, const std::string& name, const std::string& backup) {
  if (run.settings.DebugMode) run.console.PrintLine("Naming " + name + " to " + backup);
}

// The file a replacement must change: the file itself, or the file a
// symbolic link at its name leads to. Replacing the link instead would
// leave the file the other programs read as it was.
std::string ReplacementTarget(const std::string& host_path) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return host_path;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) == nullptr) return host_path;
  return resolved;
}

// True when the backup name already holds the file itself as a second name,
// as a run that was stopped between making the backup and replacing the
// file leaves it: deleting that "older backup" first would gain nothing.
bool BackupIsTheFile(const std::string& file_path, const std::string& backup_path) {
  struct stat file_st, backup_st;
  return stat(file_path.c_str(), &file_st) == 0 && lstat(backup_path.c_str(), &backup_st) == 0 &&
         S_ISREG(backup_st.st_mode) && file_st.st_dev == backup_st.st_dev &&
         file_st.st_ino == backup_st.st_ino;
}

}  // namespace

void BackupFile(Run& run, const std::string& name) {
  std::string backup = RunBackupName(name);
  DeleteOldBackup(run, backup);
  AnnounceNaming(run, name, backup);
  if (Guarded(run, run.files.RenameFile(name, backup))) {
    host::HostName resolved;
    if (host::Resolve(backup, &resolved) == 0) host::SyncDirectoryOf(resolved.path);
  }
}

bool KeepBackup(Run& run, const std::string& name) {
  std::string backup = RunBackupName(name);
  host::HostName file, copy;
  if (host::Resolve(name, &file) == 0 && file.exists &&
      host::Resolve(backup, &copy) == 0 && copy.exists &&
      BackupIsTheFile(ReplacementTarget(file.path), copy.path)) {
    if (run.settings.DebugMode) run.console.PrintLine("Removing old " + backup);
    AnnounceNaming(run, name, backup);
    return true;
  }
  DeleteOldBackup(run, backup);
  AnnounceNaming(run, name, backup);
  // A dry run makes the checks of the steps below and stops where they do.
  if (run.files.DryRun()) return Guarded(run, run.files.AddNameDry(name, backup));
  int rc = host::Resolve(name, &file);
  if (rc == 0 && !file.exists) rc = kFileNotFound;
  if (rc == 0) rc = host::Resolve(backup, &copy);
  if (rc == 0 && copy.exists) rc = kFileAlreadyExists;
  if (rc == 0) {
    std::string target = ReplacementTarget(file.path);
    rc = host::LinkFile(target, copy.path);
    if (rc == kRenameAcrossDisks) {
      struct stat st;
      mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0666;
      rc = host::CopyFile(target, copy.path, mode);
    }
  }
  if (!Guarded(run, rc)) return false;
  // The backup's directory entry must be on disk before the file is
  // replaced; one that cannot be synced is a backup that failed.
  return Guarded(run, host::SyncDirectoryOf(copy.path));
}

std::string BackupNameHolder(const std::string& name) {
  host::HostName backup;
  if (host::Resolve(RunBackupName(name), &backup) != 0 || !backup.exists) return "";
  struct stat st;
  if (stat(backup.path.c_str(), &st) != 0) return "";
  if (S_ISDIR(st.st_mode)) return "a directory";
  if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return "a read-only file";
  return "";
}

int ReplaceByNewFile(const std::string& name, const std::string& new_host_path) {
  host::HostName resolved;
  if (int rc = host::Resolve(name, &resolved)) return rc;
  std::string target = ReplacementTarget(resolved.path);
  // The new file takes over the old one's permission bits, and is writable
  // by its owner: a read-only file would refuse every later replacement.
  // Its owner and group stay too, whoever runs the program.
  struct stat old_st;
  if (stat(target.c_str(), &old_st) == 0) {
    host::KeepOwner(new_host_path, old_st);
    chmod(new_host_path.c_str(), (old_st.st_mode & 07777) | S_IWUSR);
  }
  int rc = host::ReplaceFile(new_host_path, target);
  if (rc == kRenameAcrossDisks) {
    // The new file was written on another file system: copy it beside the
    // target under its own name first, so the last step is still one atomic
    // rename. A copy left there by a run that was stopped goes first.
    size_t slash = target.rfind('/');
    size_t own = new_host_path.rfind('/');
    std::string beside =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
        (own == std::string::npos ? new_host_path : new_host_path.substr(own + 1));
    if (beside != new_host_path) host::RemoveQuietly(beside);
    struct stat st;
    mode_t mode = stat(target.c_str(), &st) == 0 ? ((st.st_mode & 07777) | S_IWUSR) : 0666;
    rc = host::CopyFile(new_host_path, beside, mode);
    if (rc == 0) {
      rc = host::ReplaceFile(beside, target);
      if (rc != 0) host::RemoveQuietly(beside);
    }
    if (rc == 0) host::RemoveQuietly(new_host_path);
  }
  if (rc == 0) host::SyncDirectoryOf(target);
  return rc;
}

}  // namespace echoreap

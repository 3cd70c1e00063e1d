#include "retire/replacement.h"

#include "retire/backup.h"
#include "run/report.h"

namespace echoreap {

std::string IdentityWords(const FileStamp& stamp) {
  return std::to_string(stamp.dev) + " " + std::to_string(stamp.ino) + " " +
         std::to_string(stamp.size);
}

std::string IdentityAt(FileSystem& disk, const std::string& host_path) {
  FileStamp stamp;
  if (host_path.empty() || !disk.StampOf(host_path, &stamp)) return "";
  return IdentityWords(stamp);
}

bool FinishReplacement(Run& run, const JournalFile& file) {
  if (IdentityAt(run.disk, file.Path) != file.OldIdentity ||
      IdentityAt(run.disk, file.NewPath) != file.NewIdentity) {
    return false;
  }
  if (run.settings.DryRun) return true;
  WriteHeldLog(run);
  return KeepBackupAs(run, file.Path, file.Backup) == 0 &&
         Guarded(run, ReplaceByNewFile(run.disk, file.Path, file.NewPath));
}

bool TakeBackReplacement(Run& run, const JournalFile& file) {
  if (IdentityAt(run.disk, file.Path) != file.NewIdentity ||
      IdentityAt(run.disk, file.Backup) != file.OldIdentity) {
    return false;
  }
  if (run.settings.DryRun) return true;
  WriteHeldLog(run);
  // A copy of the backup takes the file's place: the backup stays whole
  // until the old version is back.
  run.disk.RemoveQuietly(file.NewPath);
  if (!Guarded(run, run.disk.Copy(file.Backup, file.NewPath,
                                  run.disk.PermissionBits(file.Backup, 0600)))) {
    return false;
  }
  if (Guarded(run, ReplaceByNewFile(run.disk, file.Path, file.NewPath))) return true;
  run.disk.RemoveQuietly(file.NewPath);
  return false;
}

std::string JournalFileLines(Run& run) {
  const std::vector<RunState::Replacement>& files = run.state.Replacements;
  if (files.size() < 2) return "";
  std::string lines;
  for (const RunState::Replacement& file : files) {
    HostName backup;
    std::string backup_path =
        run.disk.Resolve(file.Backup, &backup) == 0 ? backup.path : file.Backup;
    lines += "PART " + IdentityWords(file.Stamp) + " " + IdentityAt(run.disk, file.NewPath) + "\n";
    lines += "PATH " + run.disk.AbsolutePath(file.HostPath) + "\n";
    lines += "NEW " + run.disk.AbsolutePath(file.NewPath) + "\n";
    lines += "BACKUP " + run.disk.AbsolutePath(backup_path) + "\n";
  }
  return lines;
}

bool IsJournalFileLine(const std::string& line) {
  for (const char* word : {"PART ", "PATH ", "NEW ", "BACKUP "}) {
    if (line.rfind(word, 0) == 0) return true;
  }
  return false;
}

bool ReadJournalFiles(const std::vector<std::string>& lines, std::vector<JournalFile>* files) {
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("PART ", 0) != 0) continue;
    if (k + 3 >= lines.size() || lines[k + 1].rfind("PATH ", 0) != 0 ||
        lines[k + 2].rfind("NEW ", 0) != 0 || lines[k + 3].rfind("BACKUP ", 0) != 0) {
      return false;
    }
    // Six numbers: the old identity, then the new one.
    std::string words = lines[k].substr(5);
    size_t third = 0;
    for (int blanks = 0; blanks < 3 && third != std::string::npos; ++blanks) {
      third = words.find(' ', third == 0 ? 0 : third + 1);
    }
    if (third == std::string::npos) return false;
    JournalFile file;
    file.OldIdentity = words.substr(0, third);
    file.NewIdentity = words.substr(third + 1);
    file.Path = lines[k + 1].substr(5);
    file.NewPath = lines[k + 2].substr(4);
    file.Backup = lines[k + 3].substr(7);
    files->push_back(std::move(file));
  }
  return true;
}

namespace {

// The first two words of identity words: the device and the inode.
std::string DeviceAndInode(const std::string& identity) {
  size_t second = identity.find(' ');
  if (second != std::string::npos) second = identity.find(' ', second + 1);
  return identity.substr(0, second);
}

}  // namespace

bool SettleJournalFiles(Run& run, const std::vector<JournalFile>& files) {
  // A file counts as replaced once its name no longer leads to the file
  // the run read, as the areas file does.
  std::vector<bool> replaced;
  size_t count = 0;
  for (const JournalFile& file : files) {
    bool done = DeviceAndInode(IdentityAt(run.disk, file.Path)) != DeviceAndInode(file.OldIdentity);
    replaced.push_back(done);
    count += done ? 1 : 0;
  }
  if (count == 0 || count == files.size()) return count != 0;
  bool finished = true;
  for (size_t k = 0; k < files.size() && finished; ++k) {
    if (replaced[k]) continue;
    finished = FinishReplacement(run, files[k]);
    if (!finished) break;
    replaced[k] = true;
    Report(run, "Warning: Finished the replacement of " + files[k].Path + " for an interrupted run",
           kWarning);
  }
  if (finished) return true;
  // What cannot be finished is taken back, so that none of the files lose
  // the lines whose requests are withdrawn.
  bool taken_back = true;
  for (size_t k = 0; k < files.size(); ++k) {
    if (!replaced[k]) continue;
    if (TakeBackReplacement(run, files[k])) {
      Report(run,
             "Warning: Took back the replacement of " + files[k].Path + " of an interrupted run",
             kWarning);
    } else {
      taken_back = false;
    }
  }
  if (taken_back) return false;
  // A file that is neither what the run replaced nor what it read: the
  // requests of the areas it lost must still go.
  Report(run, "Warning: An interrupted run replaced only some of its files; its requests are sent",
         kWarning);
  return true;
}

}  // namespace echoreap

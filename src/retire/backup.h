// Backup names and the careful replacement of the areas file and the queue
// file: at every instant the file's name holds its complete old or its
// complete new contents, and the old contents end up under the backup name.
#ifndef ECHOREAP_RETIRE_BACKUP_H_
#define ECHOREAP_RETIRE_BACKUP_H_

#include <string>
#include <string_view>

#include "run/context.h"

namespace echoreap {

// The backup name of a file name: the extension of its last component
// overwritten by ".Bak" ("AREAS.BBS" -> "AREAS.Bak", "AREAS" -> "AREAS.Bak").
// Where that would give the name itself (compared without case) or a broken
// name, ".Bak" is appended to the whole name instead.
std::string BackupName(std::string_view name);

// The backup name a file of the run takes: BackupName, except that a file
// whose backup would be the queue file's own backup (compared after the
// names are resolved, without case: "ECHOREAP.BBS" gives "ECHOREAP.Bak")
// takes its whole name + ".Bak" (".Bak" once more while that is still the
// queue's backup), so that no backup replaces another.
std::string RunBackupName(FileSystem& disk, const std::string& name);

// Gives the file its backup name (RunBackupName) after deleting an older
// backup: the
// rename form, for a file that is not replaced by a new one. Failures are
// trapped but not reported.
void BackupFile(Run& run, const std::string& name);
// The same with a backup name of the caller's.
void BackupFileAs(Run& run, const std::string& name, const std::string& backup);

// The first half of a replacement: deletes an older backup and gives the
// file's contents the backup name as a second name (a copy where the file
// system has no hard links), so the file keeps its own name meanwhile.
// Prints the same debug lines as BackupFile. The backup name `backup` is the
// caller's. Returns 0 when the backup holds the file, else the (trapped)
// number of the step that failed: 53 when the file does not exist.
int KeepBackupAs(Run& run, const std::string& name, const std::string& backup);

// What holds the backup name `backup` so that no backup can be made there:
// "a directory" or "a read-only file" (which the deletion of an older backup
// leaves); empty when it is neither.
std::string BackupHolder(FileSystem& disk, const std::string& backup);

// The files the closing of a run that removed areas replaces, for its
// messages: the areas file, or the files of a Husky fidoconfig that lose
// lines ("config and areas.inc").
std::string ReplacedFiles(const Run& run);

// Puts the complete, synced file at `new_host_path` in the place of the
// file `name`, atomically, and syncs the directory. The file keeps its
// name's spelling and its permission bits, with the owner's write bit set,
// and its owner and group. Returns a DOS error number; on failure the file
// `name` is as it was.
int ReplaceByNewFile(FileSystem& disk, const std::string& name, const std::string& new_host_path);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_BACKUP_H_

// The host layer: DOS file services on a POSIX host.
//
// Names are DOS names: "\" or "/" separate directories, a leading drive
// letter ("C:") is taken relative to the host directory named by the
// variable ECHOREAP_DRIVE_C, and every component is looked up without regard
// to the case of a-z (an exact spelling wins, else the first case-folded
// match in byte order). Every operation returns a DOS error number, 0 for
// success; errno is turned into those numbers here and nowhere else.
#ifndef ECHOREAP_PLATFORM_HOST_H_
#define ECHOREAP_PLATFORM_HOST_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace echoreap::host {

// The kinds of opening. Exclusive kinds, plain write, append and binary take
// an exclusive advisory lock; shared read and plain read a shared one.
enum class OpenKind {
  kSharedRead,
  kPlainRead,
  kExclusiveRead,
  kExclusiveWrite,
  kPlainWrite,
  kAppend,
  kBinary,
};

bool IsReadKind(OpenKind kind);

// A DOS name turned into a host path.
struct HostName {
  std::string path;     // the host path
  bool exists = false;  // an entry of that name exists (any type)
  // The lookup's lstat(2) of an entry that is no symbolic link, which is
  // what stat(2) of the path gives: callers use it instead of asking again.
  bool stat_known = false;
  struct stat st {};
};

// Checks the name as written: 52 for an empty name, 64 for a bad character
// or a colon anywhere but after a leading drive letter; 0 otherwise.
int CheckName(std::string_view dos_name);

// Resolves a DOS name: 52/64 as CheckName, 64 for a component or a path
// longer than the host allows, 76 when a drive is not mapped (or its
// directory is missing) or a directory component matches nothing. A missing
// last component resolves to its spelling as written. With `exact_last`, the
// last component is taken only as spelled: no other letter case of it is
// looked for, which saves reading its directory.
int Resolve(std::string_view dos_name, HostName* out, bool exact_last = false);

// Identity of a file (device and inode).
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
};

// Options of an opening beyond its kind.
struct OpenOptions {
  bool create_new = false;  // the file must not exist yet (58 when it does)
  mode_t mode = 0666;       // permission bits of a file created anew (less the umask)
  // The run holds the file open already. Its lock there keeps other
  // processes out; a second lock would only collide with the run's own, so
  // the opening takes none.
  bool held_by_run = false;
  // stat(2) of the path as the caller has just read it, or null: the
  // opening then does not read it again.
  const struct stat* path_stat = nullptr;
  // The name is one of the run's own, used only in this spelling (a hidden
  // working file): other letter cases of it are not looked for.
  bool exact_name = false;
};

// Opens a resolved name in a kind: the access and sharing rules, the lock,
// creation, truncation for the write kinds and the append position. A file
// that a process running as root creates takes the owner and group of its
// directory, so that the node's own programs can use it. On
// success *fd is open, *readable / *writable tell the access obtained and
// *character_device (when given) whether the file is a character device.
int Open(const HostName& name, OpenKind kind, const OpenOptions& options, int* fd, FileId* id,
         bool* readable, bool* writable, bool* character_device = nullptr);

// The identity of an existing file; false when it cannot be read.
bool IdentityOf(const std::string& host_path, FileId* id);

// Maps a failed read (errno) to its number: 70 for a lock, 75 otherwise.
int ReadErrorNumber(int err);
// Maps a failed write (errno): 57 for any failure on a character device;
// otherwise 61 for a full disk (or a file at its size limit), 70 for a lock,
// 75 for any other refusal.
int WriteErrorNumber(int err, bool character_device);

// A directory search: ordinary files only (no directories, hidden names,
// devices), matched case-folded against the wildcard in the last component,
// in byte order of their names; in the order the directory gives them when
// `sorted` is false (for a caller to whom the order is of no concern).
struct SearchResult {
  bool directory_missing = false;
  std::string directory;            // host path of the directory searched
  std::vector<std::string> names;  // the matching names, sorted
};
int Search(std::string_view dos_pattern, SearchResult* out, bool sorted = true);

// True when `name` matches the DOS wildcard `pattern`, case folded.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Deletes one file found by a search: 75 when it is read-only or refused,
// 53 for any other failure. `known` is stat(2) of the path when the caller
// has just read it.
int DeleteFile(const std::string& host_path, const struct stat* known = nullptr);

// Renames without ever replacing: 53 old missing, 76 directory missing, 58
// new name exists, 74 other file system, 5 any other refusal.
int Rename(std::string_view old_dos, std::string_view new_dos);

// Renames host paths without replacing: 58 when `to` exists.
int RenameNoReplace(const std::string& from, const std::string& to);

// Removes an empty directory: 75 when it still holds entries, 76 otherwise.
int RemoveDirectory(std::string_view dos_path);

// Atomic replacement of `to` by `from` (host paths): rename(2) that replaces.
// 74 when the two lie on different file systems.
int ReplaceFile(const std::string& from, const std::string& to);
// A second name for an existing file (hard link); 58 when `to` exists, 74
// when the file system has no hard links.
int LinkFile(const std::string& from, const std::string& to);
// Copies a file's bytes into a new file `to` (which must not exist) and
// syncs it; it takes the owner and group of `from`. Errors as for writing.
int CopyFile(const std::string& from, const std::string& to, mode_t mode);
// Flushes the directory that holds `host_path` to disk: 0, or the number of
// a write that failed (the directory could not be opened or synced).
int SyncDirectoryOf(const std::string& host_path);
// Gives the file at `host_path` the owner and group of `like` (a stat(2)
// of another file) where they differ; a refusal is ignored.
void KeepOwner(const std::string& host_path, const struct stat& like);

// True when this process may create and remove entries in the directory
// that holds `host_path` (its permissions, a read-only file system).
bool DirectoryWritableFor(const std::string& host_path);
// Deletes the files of a host directory whose names begin with `prefix` and
// end with `suffix`, ignoring failures.
void RemoveMatching(const std::string& directory, std::string_view prefix,
                    std::string_view suffix);
// Deletes a host path, ignoring failure.
void RemoveQuietly(const std::string& host_path);

// The host's local clock as the DOS clock gives it.
struct ClockReading {
  int year, month, day, hour, minute, second, hundredths;
};
ClockReading ReadClock();

// The value of an environment variable, empty when not set.
std::string Environment(const std::string& name);

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_HOST_H_

// File operations of the host layer on host paths and DOS names: searches,
// deletion, renaming, durable replacement, links, directory syncs and the
// identities of files.
#ifndef ECHOREAP_PLATFORM_FILE_OPS_H_
#define ECHOREAP_PLATFORM_FILE_OPS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/names.h"

namespace echoreap::host {

// What stat(2) of a path tells (links followed), as the steps above the
// host layer use it.
struct FileFacts {
  FileId id;
  bool directory = false;
  bool regular = false;
  unsigned permissions = 0;  // the permission bits of the mode (07777)
  unsigned owner = 0;
  unsigned group = 0;
  unsigned links = 0;  // its names (hard links)
};
// False when the path cannot be read.
bool FactsOf(const std::string& host_path, FileFacts* facts);
// Keeps stat(2) of the name's path in the name (stat_known, links
// followed); false when it cannot be read.
bool StatName(HostName* name);
// The identity of an existing file; false when it cannot be read.
bool IdentityOf(const std::string& host_path, FileId* id);
// Adds the identities of a directory and of every directory above it, up to
// the host root, to *ids. Links are resolved first, so these are the
// directories the path really leads through. Adds nothing for a path that
// cannot be resolved.
void AddDirectoryAndAncestors(const std::string& host_path, std::vector<FileId>* ids);
// The host path a symbolic link finally leads to; false when the path is no
// link or its target cannot be resolved.
bool LinkTarget(const std::string& host_path, std::string* target);
// The absolute host path, links resolved; the path as given when it cannot
// be resolved.
std::string AbsolutePath(const std::string& host_path);
// True when the entry a host path names is itself a symbolic link (trailing
// "." components name the entry before them).
bool IsSymbolicLink(const std::string& host_path);
// True when the entry a host path names is itself a regular file (no link,
// directory or device).
bool IsRegularEntry(const std::string& host_path);
// True when nothing at all is found at the path (links followed).
bool IsMissing(const std::string& host_path);
// The permission bits of the file a path leads to; `fallback` when it
// cannot be read.
mode_t PermissionBits(const std::string& host_path, mode_t fallback);
// Gives the file the permission bits, ignoring failure.
void SetPermissionBits(const std::string& host_path, mode_t mode);

// A directory search: ordinary files only (no directories, hidden names,
// devices), matched case-folded against the wildcard in the last component,
// in byte order of their names; in the order the directory gives them when
// `sorted` is false (for a caller to whom the order is of no concern).
struct SearchResult {
  bool directory_missing = false;
  std::string directory;           // host path of the directory searched
  std::vector<std::string> names;  // the matching names, sorted
};
int Search(std::string_view dos_pattern, SearchResult* out, bool sorted = true,
           DirectoryCache* cache = nullptr);
// The same search in a directory already resolved (the DOS name of the
// directory with a separator after it): the regular files whose names
// match `pattern`, a name without directories.
int SearchIn(const HostName& dir, std::string_view pattern, SearchResult* out, bool sorted);
// The names of a host directory but "." and ".."; false when it cannot be
// read.
bool ListDirectory(const std::string& directory, std::vector<std::string>* names);

// Deletes one file found by a search: 75 when it is read-only or refused,
// 53 for any other failure. The stat a name keeps (stat_known, see
// StatName) serves instead of a new one.
int DeleteFile(const HostName& name);
int DeleteFile(const std::string& host_path);
// Deletes a file this program created a moment ago and wrote nothing into:
// only a regular file that is still empty goes.
void RemoveIfEmpty(const std::string& host_path);
// Deletes the files of a host directory whose names begin with `prefix` and
// end with `suffix`, ignoring failures.
void RemoveMatching(const std::string& directory, std::string_view prefix, std::string_view suffix);
// Deletes a host path, ignoring failure.
void RemoveQuietly(const std::string& host_path);

// Renames without ever replacing: 53 old missing, 76 directory missing, 58
// new name exists, 74 other file system, 5 any other refusal.
int Rename(std::string_view old_dos, std::string_view new_dos);
// Renames host paths without replacing: 58 when `to` exists.
int RenameNoReplace(const std::string& from, const std::string& to);
// 0 when a resolved name is a directory a run may remove (any but the
// current one), 76 otherwise.
int DirectoryToRemove(const HostName& dir);
// Removes an empty directory: 75 when it still holds entries, 76 otherwise.
int RemoveDirectory(std::string_view dos_path);
// The same for a name already resolved.
int RemoveResolvedDirectory(const HostName& dir);

// Atomic replacement of `to` by `from` (host paths): rename(2) that replaces.
// 74 when the two lie on different file systems.
int ReplaceFile(const std::string& from, const std::string& to);
// A second name for an existing file (hard link); 58 when `to` exists, 74
// when the file system has no hard links.
int LinkFile(const std::string& from, const std::string& to);
// Copies a file's bytes into a new file `to` (which must not exist) and
// syncs it; it takes the owner and group of `from`. Errors as for writing.
int CopyFile(const std::string& from, const std::string& to, mode_t mode);
// Writes `bytes` as the whole new contents of `host_path` (created with
// `mode` when missing) and syncs it: 0, or the failure's number, the
// partial file then removed.
int WriteFileDurably(const std::string& host_path, const std::string& bytes, mode_t mode);
// The whole contents of a small file: 0, 53 when there is no such file, 75
// when it cannot be read.
int ReadWholeFile(const std::string& host_path, std::string* text);
// Flushes the directory that holds `host_path` to disk: 0, or the number of
// a write that failed (the directory could not be opened or synced).
int SyncDirectoryOf(const std::string& host_path);
// Gives the file at `host_path` the owner and group of `like` (the facts
// of another file) where they differ; a refusal is ignored.
void KeepOwner(const std::string& host_path, const FileFacts& like);

// True when this process may create and remove entries in the directory
// that holds `host_path` (its permissions, a read-only file system).
bool DirectoryWritableFor(const std::string& host_path);

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_FILE_OPS_H_

// The file system as the subsystems above the io layer see it: the DOS
// names, the identities and stamps of files, and the careful operations
// that retirement and messages need beyond the run's open files (durable
// replacement, links, directory syncs). One implementation serves the host
// (HostFileSystem); the run reaches it through its context.
#ifndef ECHOREAP_IO_FILE_SYSTEM_H_
#define ECHOREAP_IO_FILE_SYSTEM_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_ops.h"
#include "platform/locks.h"
#include "platform/names.h"

namespace echoreap {

using host::ByteLock;      // an fcntl lock on a lock file's first byte
using host::FileFacts;     // what the host tells of a file: kind, permissions, owner
using host::FileId;        // the identity of a file (device and inode)
using host::FileLock;      // a lock of the run's own on a file it will replace
using host::FileStamp;     // what identifies a file's contents without reading them
using host::HostName;      // a DOS name resolved to a host path
using host::LockFile;      // the lock file of the node's tosser and robot
using host::RunLock;       // the lock that keeps two runs out of one node directory
using host::SearchResult;  // the files a DOS wildcard finds
using host::WaitOneSecond;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Names. Resolve: a DOS name as a host path (host::Resolve); 0 or the
  // DOS error number.
  virtual int Resolve(std::string_view dos_name, HostName* out) = 0;
  // A search of the host as it is (without the run's dry-run view).
  virtual int Search(std::string_view dos_pattern, SearchResult* out, bool sorted) = 0;
  // The names of a host directory but "." and ".."; false when unreadable.
  virtual bool ListDirectory(const std::string& directory, std::vector<std::string>* names) = 0;

  // Identities. False when the path cannot be read.
  virtual bool IdentityOf(const std::string& host_path, FileId* id) = 0;
  virtual bool StampOf(const std::string& host_path, FileStamp* stamp) = 0;
  // The directory and every directory above it, links resolved.
  virtual void AddDirectoryAndAncestors(const std::string& host_path, std::vector<FileId>* ids) = 0;
  // Where a symbolic link finally leads; false for no link.
  virtual bool LinkTarget(const std::string& host_path, std::string* target) = 0;
  virtual std::string AbsolutePath(const std::string& host_path) = 0;
  virtual bool IsSymbolicLink(const std::string& host_path) = 0;
  virtual bool IsRegularEntry(const std::string& host_path) = 0;
  virtual bool IsMissing(const std::string& host_path) = 0;
  virtual unsigned PermissionBits(const std::string& host_path, unsigned fallback) = 0;
  virtual void SetPermissionBits(const std::string& host_path, unsigned mode) = 0;

  // Durable replacement and links; each returns 0 or a DOS error number.
  // Replace: rename(2) that replaces (74 across file systems).
  virtual int Replace(const std::string& from, const std::string& to) = 0;
  // A rename that never replaces (58 when `to` exists).
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // A second name (58 when `to` exists, 74 where there are no hard links).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // A synced copy in a new file `to`.
  virtual int Copy(const std::string& from, const std::string& to, unsigned mode) = 0;
  // The whole file written and synced; nothing left of it on failure.
  virtual int WriteDurably(const std::string& host_path, const std::string& bytes,
                           unsigned mode) = 0;
  // A small file's contents: 0, 53 when missing, 75 when unreadable.
  virtual int ReadWhole(const std::string& host_path, std::string* text) = 0;
  // Flushes the directory that holds `host_path`.
  virtual int SyncDirectoryOf(const std::string& host_path) = 0;
  // Owners: gives a file the owner and group of `like` (a refusal is
  // ignored); whether this process may create entries in a file's directory.
  virtual bool FactsOf(const std::string& host_path, FileFacts* facts) = 0;  // links followed
  virtual void KeepOwner(const std::string& host_path, const FileFacts& like) = 0;
  virtual bool DirectoryWritableFor(const std::string& host_path) = 0;
  // Deletions: one file found by a search (75 read-only or refused, 53
  // otherwise), one path quietly, the files of a directory by prefix and
  // suffix quietly.
  virtual int Delete(const std::string& host_path) = 0;
  virtual void RemoveQuietly(const std::string& host_path) = 0;
  virtual void RemoveMatching(const std::string& directory, std::string_view prefix,
                              std::string_view suffix) = 0;

  // The environment: a variable's value (empty when unset) and the host
  // directories of the mapped drives.
  virtual std::string Environment(const std::string& name) = 0;
  virtual std::vector<std::string> DriveDirectories() = 0;
};

// The host's file system, through the host layer.
FileSystem& HostFileSystem();

// The directory part of a host path ("." when it has none).
std::string DirectoryOf(const std::string& host_path);

}  // namespace echoreap

#endif  // ECHOREAP_IO_FILE_SYSTEM_H_

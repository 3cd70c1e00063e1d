/*
 * Carries out file and directory work on the host (facts, searches, deletion, renaming, copying,
 * syncing) through POSIX calls and reports failures as DOS error numbers, errno being read before
 * another call can change it. Functions given DOS names resolve them first; those given host paths
 * act on them directly. A HostName may carry its stat result: with stat_known set, SearchIn,
 * DeleteFile and DirectoryToRemove rely on it instead of asking again, so it must still be
 * current. The choice between stat, which follows symbolic links, and lstat, which does not,
 * decides whether a link counts as its target or as itself.
 */
#include "platform/file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos_errors.h"
#include "platform/wildcard.h"

namespace echoreap::host {

namespace {

// True when an opening made without waiting holds a regular file; it then
// waits again on its reads like any other.
bool OpenedRegular(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // F_SETFL replaces the whole set of status flags, so the present ones are fetched first and only
  // O_NONBLOCK is taken out.
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

// Only the owner's write bit counts, whoever runs the program: mode 0444 is read-only, and so is
// 0464 although the group may write.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

}  // namespace

// Judges the stat data already held in the name without asking the host, so st must have been
// filled before, as StatName does.
bool HostName::ReadOnly() const { return IsReadOnly(st); }

// Describes what a link leads to, not the link. On failure `facts` is left untouched; the mask
// 07777 keeps the set-id and sticky bits beside the nine access bits.
bool FactsOf(const std::string& host_path, FileFacts* facts) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  facts->id = FileId{st.st_dev, st.st_ino};
  facts->directory = S_ISDIR(st.st_mode);
  facts->regular = S_ISREG(st.st_mode);
  facts->permissions = st.st_mode & 07777;
  facts->owner = st.st_uid;
  facts->group = st.st_gid;
  facts->links = static_cast<unsigned>(st.st_nlink);
  return true;
}

// On failure stat_known becomes false, so later users of the name do not take the contents of st
// for facts.
bool StatName(HostName* name) {
  name->stat_known = stat(name->path.c_str(), &name->st) == 0;
  return name->stat_known;
}

// The device belongs to the identity because inode numbers are unique only within one file system.
bool IdentityOf(const std::string& host_path, FileId* id) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  return true;
}

// The path is made real first, so that cutting off its last component gives the true parent even
// where the name led through a link. A path that cannot be resolved adds nothing.
void AddDirectoryAndAncestors(const std::string& host_path, std::vector<FileId>* ids) {
  char* real = realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return;
  std::string path = real;
  std::free(real);
  for (;;) {
    FileId id;
    if (IdentityOf(path, &id)) ids->push_back(id);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") break;
    // "/srv/in" is cut to "/srv"; there the slash stands at 0, so one character is kept and "/" is
    // looked at before the loop ends.
    path.resize(slash == 0 ? 1 : slash);
  }
}

// Follows a chain of links to its end. A dangling link gives false like an entry that is no link,
// and `target` stays as it was.
bool LinkTarget(const std::string& host_path, std::string* target) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  char* real = realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return false;
  *target = real;
  std::free(real);
  return true;
}

// A path that cannot be resolved comes back unchanged, so the result may still be relative.
std::string AbsolutePath(const std::string& host_path) {
  char* real = realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return host_path;
  std::string absolute(real);
  std::free(real);
  return absolute;
}

bool IsSymbolicLink(const std::string& host_path) {
  std::string path = host_path;
  // lstat on "link/." would look at the directory behind the link, so each trailing "/." goes
  // first: "link/./." becomes "link". The size test keeps a bare "/." from becoming empty.
  while (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
    path.resize(path.size() - 2);
  }
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegularEntry(const std::string& host_path) {
  struct stat st;
  return lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only ENOENT counts: a path that cannot be reached for want of permission is not reported
// missing. A dangling link is, since access follows links.
bool IsMissing(const std::string& host_path) {
  return access(host_path.c_str(), F_OK) != 0 && errno == ENOENT;
}

mode_t PermissionBits(const std::string& host_path, mode_t fallback) {
  struct stat st;
  return stat(host_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : fallback;
}

void SetPermissionBits(const std::string& host_path, mode_t mode) {
  chmod(host_path.c_str(), mode);
}

namespace {

// The regular files of `out->directory` whose names match the pattern.
int ListMatching(std::string_view pattern, SearchResult* out, bool sorted) {
  DIR* d = opendir(out->directory.c_str());
  if (d == nullptr) {
    out->directory_missing = true;
    return kPathNotFound;
  }
  while (struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    // Leaves out "." and ".." and also hidden names, among them the ".echoreap-N.tmp" files of
    // messages not yet published.
    if (entry.empty() || entry[0] == '.') continue;
    if (!WildcardMatch(pattern, entry)) continue;
    // d_type saves a stat for the common case; links and unknown types are
    // looked at through stat, so a link to a directory or device is left out.
    if (e->d_type != DT_REG) {
      struct stat st;
      if (stat(Join(out->directory, entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    out->names.emplace_back(entry);
  }
  closedir(d);
  // readdir promises no order. The sort compares bytes, so "10.msg" comes before "9.msg".
  if (sorted) std::sort(out->names.begin(), out->names.end());
  return 0;
}

}  // namespace

int Search(std::string_view dos_pattern, SearchResult* out, bool sorted, DirectoryCache* cache) {
  if (int rc = CheckName(dos_pattern)) return rc;
  std::string base;
  std::vector<std::string_view> parts;
  if (int rc = SplitName(dos_pattern, &base, &parts)) {
    out->directory_missing = true;
    return rc;
  }
  // The last part is the pattern and those before it name the directory: the parts MAIL and *.Msg
  // leave dir_parts at 1. Without parts, the base directory itself is searched for "*.*".
  std::string_view pattern = parts.empty() ? std::string_view("*.*") : parts.back();
  size_t dir_parts = parts.empty() ? 0 : parts.size() - 1;
  if (ResolveDirectory(base, parts, dir_parts, &out->directory, cache) != 0) {
    out->directory_missing = true;
    return kPathNotFound;
  }
  return ListMatching(pattern, out, sorted);
}

int SearchIn(const HostName& dir, std::string_view pattern, SearchResult* out, bool sorted) {
  out->directory = dir.path;
  // Stat data the name already carries saves a second look at the host.
  if (!dir.exists || !(dir.stat_known ? S_ISDIR(dir.st.st_mode) : IsDirectory(dir.path))) {
    out->directory_missing = true;
    return kPathNotFound;
  }
  return ListMatching(pattern, out, sorted);
}

// Unlike the searches, this gives hidden names and entries of any type, in the order the host
// returns them.
bool ListDirectory(const std::string& directory, std::vector<std::string>* names) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return false;
  while (struct dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name != "." && name != "..") names->emplace_back(name);
  }
  closedir(d);
  return true;
}

int DeleteFile(const HostName& name) {
  struct stat st;
  if (name.stat_known) {
    st = name.st;
  } else if (stat(name.path.c_str(), &st) != 0) {
    return kFileNotFound;
  }
  // unlink asks for rights on the directory, not on the file, so the host would delete a read-only
  // file; this test makes the refusal. For a link the target's mode is tested, while unlink
  // removes the link itself.
  if (IsReadOnly(st)) return kPathFileAccessError;
  if (unlink(name.path.c_str()) != 0) return DeleteErrorNumber(errno);
  return 0;
}

int DeleteFile(const std::string& host_path) {
  HostName name;
  name.path = host_path;
  return DeleteFile(name);
}

// lstat keeps a link to an empty file from being taken for one.
void RemoveIfEmpty(const std::string& host_path) {
  struct stat st;
  if (lstat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    unlink(host_path.c_str());
  }
}

void RemoveMatching(const std::string& directory, std::string_view prefix,
                    std::string_view suffix) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    // The length test keeps prefix and suffix from sharing characters: "ab" and "bc" do not match
    // "abc", whose 3 characters are fewer than 4.
    if (name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
        name.substr(name.size() - suffix.size()) == suffix) {
      names.emplace_back(name);
    }
  }
  closedir(d);
  // Deleting starts only after the scan is closed, so the directory does not change under readdir.
  for (const std::string& name : names) unlink(Join(directory, name).c_str());
}

void RemoveQuietly(const std::string& host_path) { unlink(host_path.c_str()); }

int Rename(std::string_view old_dos, std::string_view new_dos) {
  HostName from, to;
  if (int rc = Resolve(old_dos, &from)) return rc;
  if (!from.exists) return kFileNotFound;
  if (int rc = Resolve(new_dos, &to)) return rc;
  if (to.exists) {
    // The new name may be another spelling of the old one's entry (the
    // lookup folds case): that is no other file, and the entry takes the
    // new spelling. Anything else that exists is never replaced.
    if (!SameEntry(from.path, to.path)) return kFileAlreadyExists;
    std::string base;
    std::vector<std::string_view> parts;
    if (SplitName(new_dos, &base, &parts) != 0 || parts.empty()) return kFileAlreadyExists;
    // The resolved path carries the spelling found on disk; its directory is kept and the last
    // part replaced by the spelling asked for.
    to.path = to.path.substr(0, to.path.rfind('/') + 1) + std::string(parts.back());
    if (to.path == from.path) return 0;
  }
  // The flag makes the host check and rename in one step, so a file created at the new name since
  // the lookup is not replaced.
  if (renameat2(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without the no-replace flag: a link refuses an existing
    // name just as well.
    if (link(from.path.c_str(), to.path.c_str()) == 0) {
      unlink(from.path.c_str());
      return 0;
    }
  }
  // errno is saved before access can overwrite it. ENOENT while the old name still stands means
  // that the new name's directory is missing: 76 instead of 53.
  int err = errno;
  return RenameErrorNumber(err, err == ENOENT && access(from.path.c_str(), F_OK) == 0);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EINVAL || errno == ENOSYS) {
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return 0;
    }
  }
  // Where the link was tried as well, errno is now the link's, so an existing name gives 58 by
  // either way.
  return RenameNoReplaceErrorNumber(errno);
}

int DirectoryToRemove(const HostName& dir) {
  struct stat st, here;
  if (dir.stat_known) {
    st = dir.st;
  } else if (stat(dir.path.c_str(), &st) != 0) {
    return kPathNotFound;
  }
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  // Comparing device and inode recognises the current directory under any spelling; rmdir itself
  // would accept it when named by its path.
  if (stat(".", &here) == 0 && here.st_dev == st.st_dev && here.st_ino == st.st_ino) {
    return kPathNotFound;
  }
  return 0;
}

int RemoveDirectory(std::string_view dos_path) {
  HostName dir;
  if (Resolve(dos_path, &dir) != 0) return kPathNotFound;
  return RemoveResolvedDirectory(dir);
}

int RemoveResolvedDirectory(const HostName& dir) {
  if (!dir.exists) return kPathNotFound;
  if (int rc = DirectoryToRemove(dir)) return rc;
  if (rmdir(dir.path.c_str()) == 0) return 0;
  return RemoveDirectoryErrorNumber(errno);
}

// An existing `to` is replaced in one step: another process opening that name finds either the old
// file or the new one.
int ReplaceFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  return ReplaceErrorNumber(errno);
}

int LinkFile(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return 0;
  return LinkErrorNumber(errno);
}

int CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before OpenedRegular could
  // turn it away.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return kFileNotFound;
  if (!OpenedRegular(in)) {
    close(in);
    return kPathFileAccessError;
  }
  // O_EXCL ensures that the file is this call's own, so the unlink after a failure cannot remove
  // somebody else's.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) {
    int rc = errno == EEXIST ? kFileAlreadyExists : kPathFileAccessError;
    close(in);
    return rc;
  }
  struct stat from_st;
  if (fstat(in, &from_st) == 0) {
    FileFacts like;
    like.owner = from_st.st_uid;
    like.group = from_st.st_gid;
    KeepOwner(to, like);
    // This also undoes the umask: 0664 created under umask 022 starts as 0644 and becomes 0664
    // here.
    fchmod(out, mode);  // a change of owner clears the set-id bits
  }
  std::vector<char> buffer(1 << 20);
  int rc = 0;
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      rc = kPathFileAccessError;
      break;
    }
    if (got == 0) break;
    // write may take less than it was given: of 1000 bytes it may store 600, and the next turn
    // offers the remaining 400.
    ssize_t done = 0;
    while (done < got) {
      ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        rc = WriteErrorNumber(errno, false);
        break;
      }
      done += put;
    }
    if (rc) break;
  }
  // Writes can succeed in memory and fail only on the way to the disk; fsync and close bring such
  // errors out before the copy counts as done.
  if (rc == 0 && fsync(out) != 0) rc = WriteErrorNumber(errno, false);
  if (close(out) != 0 && rc == 0) rc = WriteErrorNumber(errno, false);
  close(in);
  if (rc) unlink(to.c_str());
  return rc;
}

int WriteFileDurably(const std::string& host_path, const std::string& bytes, mode_t mode) {
  // Made anew, never through a link or into a FIFO or device at the name:
  // only a regular file left there goes first.
  struct stat st;
  if (lstat(host_path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kPathFileAccessError;
    if (unlink(host_path.c_str()) != 0) return DeleteErrorNumber(errno);
  }
  // Should the name be taken again after the unlink, O_EXCL fails with EEXIST and the caller gets
  // 58.
  int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return CreateErrorNumber(errno, false);
  bool ok =
      write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && fsync(fd) == 0;
  int err = ok ? 0 : errno;
  // An error of close counts only if nothing failed earlier, so the first cause is the one
  // reported.
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return 0;
  unlink(host_path.c_str());
  return WriteErrorNumber(err, false);
}

int ReadWholeFile(const std::string& host_path, std::string* text) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? kFileNotFound : kPathFileAccessError;
  if (!OpenedRegular(fd)) {
    close(fd);
    return kPathFileAccessError;
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text->append(buffer, static_cast<size_t>(got));
  close(fd);
  // The loop ends with 0 at the end of the file and -1 on an error. Text is appended, so after a
  // failure the part already read remains in `text`.
  return got == 0 ? 0 : kPathFileAccessError;
}

// Syncing a file does not secure its entry in the directory; after a creation or rename the
// directory needs an fsync of its own.
int SyncDirectoryOf(const std::string& host_path) {
  const std::string dir = DirectoryOf(host_path);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return kPathFileAccessError;
  int rc = fsync(fd) == 0 ? 0 : WriteErrorNumber(errno, false);
  close(fd);
  return rc;
}

void KeepOwner(const std::string& host_path, const FileFacts& like) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return;
  // Skipping a needless chown also spares the set-id bits, which a chown may clear.
  if (st.st_uid == like.owner && st.st_gid == like.group) return;
  if (chown(host_path.c_str(), like.owner, like.group) != 0) {
    // Not allowed to this account: the file keeps the run's owner.
  }
}

bool DirectoryWritableFor(const std::string& host_path) {
  const std::string dir = DirectoryOf(host_path);
  // AT_EACCESS tests with the effective user and group, as a real creation would; plain access
  // uses the real ones. Changing entries takes both write and search permission.
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace echoreap::host

#include "platform/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io/text.h"

namespace echoreap::host {

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0]);
}

std::string Join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

// Splits a DOS name into the host directory it starts from and its
// components. Returns 76 for an unmapped drive and 64 for a name longer than
// the host allows (a component beyond NAME_MAX, a path beyond PATH_MAX): a
// lookup of such a name would otherwise read as a missing file or directory.
int Split(std::string_view dos_name, std::string* base, std::vector<std::string_view>* parts) {
  std::string_view rest = dos_name;
  if (HasDrive(dos_name)) {
    std::string variable = "ECHOREAP_DRIVE_";
    variable += Fold(dos_name[0]);
    const char* root = std::getenv(variable.c_str());
    if (root == nullptr || *root == '\0') return 76;
    *base = root;
    rest = dos_name.substr(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    *base = "/";
  } else {
    *base = ".";
  }
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    if (j > i) parts->push_back(rest.substr(i, j - i));
    i = j;
  }
  size_t length = base->size();
  for (std::string_view part : *parts) {
    if (part.size() > NAME_MAX) return 64;
    length += 1 + part.size();
  }
  return length >= PATH_MAX ? 64 : 0;
}

// Finds the entry of `dir` spelled exactly as `component`. The lstat that
// finds it is kept in *known (when given) unless the entry is a link.
bool LookUpExact(const std::string& dir, std::string_view component, std::string* found,
                 HostName* known) {
  std::string exact = Join(dir, component);
  struct stat st;
  if (lstat(exact.c_str(), &st) != 0) return false;
  if (known != nullptr && !S_ISLNK(st.st_mode)) {
    known->stat_known = true;
    known->st = st;
  }
  *found = std::move(exact);
  return true;
}

// Finds the entry of `dir` that `component` names: the exact spelling when it
// exists, else the first case-folded match in byte order. False when none.
bool LookUp(const std::string& dir, std::string_view component, std::string* found,
            HostName* known = nullptr) {
  if (LookUpExact(dir, component, found, known)) return true;
  if (component == "." || component == "..") return false;
  struct stat st;
  // A name with few letters has few other spellings: looking each of them
  // up costs less than reading a directory of any size. A message name
  // such as 123.msg has eight.
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  size_t letters = 0;
  for (char c : component) letters += is_letter(c) ? 1 : 0;
  if (letters <= 4) {
    std::string best;
    bool have = false;
    for (unsigned mask = 0; mask < (1u << letters); ++mask) {
      std::string variant(component);
      unsigned bit = 0;
      for (char& c : variant) {
        if (is_letter(c)) {
          c = static_cast<char>((mask >> bit++) & 1 ? (c & ~0x20) : (c | 0x20));
        }
      }
      if (variant == component) continue;  // the spelling as written is missing
      if (lstat(Join(dir, variant).c_str(), &st) == 0 && (!have || variant < best)) {
        best = std::move(variant);
        have = true;
      }
    }
    if (!have) return false;
    *found = Join(dir, best);
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  std::string best;
  bool have = false;
  while (struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (FoldEqual(entry, component) && (!have || entry < best)) {
      best = std::string(entry);
      have = true;
    }
  }
  closedir(d);
  if (!have) return false;
  *found = Join(dir, best);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when two resolved host paths name one entry of one directory (the
// same name in the same directory, however the directory was reached).
bool SameEntry(const std::string& a, const std::string& b) {
  size_t sa = a.rfind('/'), sb = b.rfind('/');
  if (sa == std::string::npos || sb == std::string::npos) return false;
  if (a.compare(sa + 1, std::string::npos, b, sb + 1, std::string::npos) != 0) return false;
  struct stat da, db;
  return stat(sa == 0 ? "/" : a.substr(0, sa).c_str(), &da) == 0 &&
         stat(sb == 0 ? "/" : b.substr(0, sb).c_str(), &db) == 0 && da.st_dev == db.st_dev &&
         da.st_ino == db.st_ino;
}

// Resolves every component but the last; the directory it leads to.
int ResolveDirectory(const std::string& base, const std::vector<std::string_view>& parts,
                     size_t count, std::string* dir) {
  // A drive mapped to a directory that does not exist is a missing directory.
  // The current and the root directory are always there.
  if (base != "." && base != "/" && !IsDirectory(base)) return 76;
  std::string current = base;
  for (size_t k = 0; k < count; ++k) {
    std::string next;
    HostName seen;
    if (!LookUp(current, parts[k], &next, &seen)) return 76;
    if (!(seen.stat_known ? S_ISDIR(seen.st.st_mode) : IsDirectory(next))) return 76;
    current = next;
  }
  *dir = current;
  return 0;
}

int LockNow(int fd, bool exclusive) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
  return (errno == EWOULDBLOCK || errno == EAGAIN) ? 70 : 0;
}

bool ExclusiveLock(OpenKind kind) {
  return kind != OpenKind::kSharedRead && kind != OpenKind::kPlainRead;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// An open(2) refused for want of permission: the file's mode, a read-only
// file system, an immutable file, a program being run.
bool IsRefusal(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY; }

// A file a process running as root has just created takes the owner and
// group of its directory: a run as root on a node whose files belong to
// the node's account leaves no file that account cannot change.
void OwnLikeDirectory(int fd, const std::string& path) {
  if (geteuid() != 0) return;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0) return;
  if (fchown(fd, dir_st.st_uid, dir_st.st_gid) != 0) {
    // Left to root: the file is usable, only by fewer programs.
  }
}

// A write kind of opening that failed for a reason other than a missing
// directory or a refused access (too many open files, an I/O error): 67 for
// plain and exclusive write, 75 for append and binary.
int OtherOpenFailure(int err, OpenKind kind) {
  if (err == ENOENT || err == ENOTDIR) return 76;
  if (err == ENAMETOOLONG) return 64;
  return (kind == OpenKind::kAppend || kind == OpenKind::kBinary) ? 75 : 67;
}

// An append opening writes at the end of the file, where the host puts
// every write by itself; only a Ctrl-Z near the end moves the start back.
int AppendFlag(OpenKind kind) { return kind == OpenKind::kAppend ? O_APPEND : 0; }

// Opens an existing, writable file in a write kind. A refused access is
// tried again with less: binary with write access only and then with read
// access only; append with write access only, which, when it succeeds,
// still fails the opening with 75 (an append needs to read the file's end).
int OpenExisting(const char* path, OpenKind kind, int* f, bool* readable, bool* writable) {
  bool both = kind == OpenKind::kAppend || kind == OpenKind::kBinary;
  *f = open(path, (both ? O_RDWR : O_WRONLY) | AppendFlag(kind) | O_CLOEXEC);
  if (*f >= 0) {
    *readable = both;
    *writable = true;
    return 0;
  }
  if (!IsRefusal(errno)) return OtherOpenFailure(errno, kind);
  if (kind == OpenKind::kBinary) {
    *f = open(path, O_WRONLY | O_CLOEXEC);
    if (*f >= 0) {
      *readable = false;
      *writable = true;
      return 0;
    }
    if (IsRefusal(errno)) *f = open(path, O_RDONLY | O_CLOEXEC);
    if (*f >= 0) {
      *readable = true;
      *writable = false;
      return 0;
    }
  } else if (kind == OpenKind::kAppend) {
    int g = open(path, O_WRONLY | O_CLOEXEC);
    if (g >= 0) {
      close(g);
      return 75;
    }
  }
  return IsRefusal(errno) ? 75 : OtherOpenFailure(errno, kind);
}

}  // namespace

bool IsReadKind(OpenKind kind) {
  return kind == OpenKind::kSharedRead || kind == OpenKind::kPlainRead ||
         kind == OpenKind::kExclusiveRead;
}

int CheckName(std::string_view dos_name) {
  if (dos_name.empty()) return 52;
  for (size_t i = 0; i < dos_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(dos_name[i]);
    if (c < 0x20 || c == 0x7F) return 64;
    switch (c) {
      case '"': case '+': case ',': case ';': case '<': case '=': case '>': case '[': case ']':
      case '|':
        return 64;
      case ':':
        if (i != 1 || !IsDriveLetter(dos_name[0])) return 64;
        break;
      default:
        break;
    }
  }
  return 0;
}

int Resolve(std::string_view dos_name, HostName* out, bool exact_last) {
  out->stat_known = false;
  if (int rc = CheckName(dos_name)) return rc;
  std::string base;
  std::vector<std::string_view> parts;
  if (int rc = Split(dos_name, &base, &parts)) return rc;
  if (parts.empty()) {
    out->path = base;
    out->exists = IsDirectory(base);
    return out->exists ? 0 : 76;
  }
  std::string dir;
  if (int rc = ResolveDirectory(base, parts, parts.size() - 1, &dir)) return rc;
  std::string found;
  if (exact_last ? LookUpExact(dir, parts.back(), &found, out)
                 : LookUp(dir, parts.back(), &found, out)) {
    out->path = found;
    out->exists = true;
  } else {
    out->path = Join(dir, parts.back());
    out->exists = false;
  }
  return 0;
}

int Open(const HostName& name, OpenKind kind, const OpenOptions& options, int* fd, FileId* id,
         bool* readable, bool* writable, bool* character_device) {
  const char* path = name.path.c_str();
  struct stat st;
  bool exists = true;
  int stat_error = 0;
  if (options.path_stat != nullptr) {
    st = *options.path_stat;
  } else {
    exists = stat(path, &st) == 0;
    stat_error = exists ? 0 : errno;
  }
  if (exists && S_ISDIR(st.st_mode)) return 75;
  if (!exists && stat_error == ENOTDIR) return 76;
  int f = -1;
  if (IsReadKind(kind)) {
    if (!exists) return stat_error == EACCES ? 75 : 53;
    f = open(path, O_RDONLY | O_CLOEXEC);
    if (f < 0) {
      if (errno == ENOTDIR) return 76;
      if (IsRefusal(errno)) return 75;
      return 53;
    }
    *readable = true;
    *writable = false;
  } else {
    if (exists && options.create_new) return 58;
    bool both = kind == OpenKind::kAppend || kind == OpenKind::kBinary;
    if (exists) {
      if (IsReadOnly(st)) {
        // The layer's own check, since open(2) lets root write anything: a
        // read-only file refuses write access, so only the binary kind, which
        // falls back to read access, opens it.
        if (kind != OpenKind::kBinary) return 75;
        f = open(path, O_RDONLY | O_CLOEXEC);
        if (f < 0) return IsRefusal(errno) ? 75 : OtherOpenFailure(errno, kind);
        *readable = true;
        *writable = false;
      } else if (int rc = OpenExisting(path, kind, &f, readable, writable)) {
        return rc;
      }
    } else {
      int flags = (both ? O_RDWR : O_WRONLY) | AppendFlag(kind) | O_CREAT | O_CLOEXEC;
      if (options.create_new) flags |= O_EXCL;
      f = open(path, flags, options.mode);
      if (f < 0) {
        if (errno == EEXIST) return 58;
        if (errno == ENOENT || errno == ENOTDIR) return 76;
        if (errno == ENAMETOOLONG) return 64;
        if (errno == ENOSPC || errno == EDQUOT) return 67;  // no room for the entry
        if (IsRefusal(errno)) return 75;
        return OtherOpenFailure(errno, kind);
      }
      *readable = both;
      *writable = true;
      OwnLikeDirectory(f, name.path);
    }
  }
  if (!options.held_by_run) {
    if (int rc = LockNow(f, ExclusiveLock(kind))) {
      close(f);
      return rc;
    }
  }
  struct stat now;
  bool known = fstat(f, &now) == 0;
  bool regular = known && S_ISREG(now.st_mode);
  // The old contents go only once the lock is held: an opening refused by
  // another process's lock leaves the file as it was. Devices have no
  // contents to discard.
  if ((kind == OpenKind::kExclusiveWrite || kind == OpenKind::kPlainWrite) && regular &&
      ftruncate(f, 0) != 0) {
    int err = errno;
    close(f);
    return IsRefusal(err) ? 75 : 67;
  }
  if (kind == OpenKind::kAppend && regular) {
    // Writing starts at the first Ctrl-Z within the last 128 bytes, or at the
    // end: old DOS editors end a text file with that mark. The size is the
    // one fstat just gave.
    off_t size = now.st_size;
    off_t position = size;
    if (size > 0) {
      off_t from = size > 128 ? size - 128 : 0;
      char tail[128];
      ssize_t got = pread(f, tail, static_cast<size_t>(size - from), from);
      for (ssize_t i = 0; i < got; ++i) {
        if (tail[i] == 0x1A) {
          position = from + i;
          break;
        }
      }
    }
    if (position != size) {
      // Writing starts at the mark, over it: no longer at the end.
      int flags = fcntl(f, F_GETFL);
      if (flags != -1) fcntl(f, F_SETFL, flags & ~O_APPEND);
      lseek(f, position, SEEK_SET);
    }
  }
  if (known) {
    id->dev = now.st_dev;
    id->ino = now.st_ino;
  }
  if (character_device != nullptr) *character_device = known && S_ISCHR(now.st_mode);
  *fd = f;
  return 0;
}

bool IdentityOf(const std::string& host_path, FileId* id) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  id->dev = st.st_dev;
  id->ino = st.st_ino;
  return true;
}

// A read of a regular file is refused with EAGAIN only by a mandatory lock
// another process holds; every other refusal is 75.
int ReadErrorNumber(int err) { return (err == EWOULDBLOCK || err == EAGAIN) ? 70 : 75; }

int WriteErrorNumber(int err, bool character_device) {
  if (character_device) return 57;  // even /dev/full's ENOSPC: the device failed
  // A full disk or a file at its size limit (EFBIG) stores fewer bytes than
  // it was given.
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return 61;
  // A write on a regular file is refused this way only by a mandatory lock.
  if (err == EWOULDBLOCK || err == EAGAIN) return 70;
  return 75;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (PatternMatch(pattern, name)) return true;
  // "NAME.*" also matches NAME without an extension, as DOS does.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*") {
    return WildcardMatch(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

int Search(std::string_view dos_pattern, SearchResult* out, bool sorted) {
  if (int rc = CheckName(dos_pattern)) return rc;
  std::string base;
  std::vector<std::string_view> parts;
  if (int rc = Split(dos_pattern, &base, &parts)) {
    out->directory_missing = true;
    return rc;
  }
  std::string_view pattern = parts.empty() ? std::string_view("*.*") : parts.back();
  size_t dir_parts = parts.empty() ? 0 : parts.size() - 1;
  if (ResolveDirectory(base, parts, dir_parts, &out->directory) != 0) {
    out->directory_missing = true;
    return 76;
  }
  DIR* d = opendir(out->directory.c_str());
  if (d == nullptr) {
    out->directory_missing = true;
    return 76;
  }
  while (struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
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
  if (sorted) std::sort(out->names.begin(), out->names.end());
  return 0;
}

int DeleteFile(const std::string& host_path, const struct stat* known) {
  struct stat st;
  if (known != nullptr) {
    st = *known;
  } else if (stat(host_path.c_str(), &st) != 0) {
    return 53;
  }
  if (IsReadOnly(st)) return 75;
  if (unlink(host_path.c_str()) != 0) {
    return (errno == EACCES || errno == EPERM || errno == EROFS) ? 75 : 53;
  }
  return 0;
}

int Rename(std::string_view old_dos, std::string_view new_dos) {
  HostName from, to;
  if (int rc = Resolve(old_dos, &from)) return rc == 76 ? 76 : rc;
  if (!from.exists) return 53;
  if (int rc = Resolve(new_dos, &to)) return rc;
  if (to.exists) {
    // The new name may be another spelling of the old one's entry (the
    // lookup folds case): that is no other file, and the entry takes the
    // new spelling. Anything else that exists is never replaced.
    if (!SameEntry(from.path, to.path)) return 58;
    std::string base;
    std::vector<std::string_view> parts;
    if (Split(new_dos, &base, &parts) != 0 || parts.empty()) return 58;
    to.path = to.path.substr(0, to.path.rfind('/') + 1) + std::string(parts.back());
    if (to.path == from.path) return 0;
  }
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
  switch (errno) {
    case EEXIST: case ENOTEMPTY: return 58;
    case EXDEV: return 74;
    case ENOENT: return access(from.path.c_str(), F_OK) == 0 ? 76 : 53;
    case ENOTDIR: return 76;
    default: return 5;
  }
}

int RemoveDirectory(std::string_view dos_path) {
  HostName dir;
  if (Resolve(dos_path, &dir) != 0 || !dir.exists) return 76;
  struct stat st, here;
  if (dir.stat_known) {
    st = dir.st;
  } else if (stat(dir.path.c_str(), &st) != 0) {
    return 76;
  }
  if (!S_ISDIR(st.st_mode)) return 76;
  if (stat(".", &here) == 0 && here.st_dev == st.st_dev && here.st_ino == st.st_ino) return 76;
  if (rmdir(dir.path.c_str()) == 0) return 0;
  return (errno == ENOTEMPTY || errno == EEXIST) ? 75 : 76;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EINVAL || errno == ENOSYS) {
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return 0;
    }
  }
  if (errno == EEXIST) return 58;
  if (errno == EXDEV) return 74;
  if (errno == ENOENT) return 53;
  return 5;
}

int ReplaceFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  if (errno == EXDEV) return 74;
  if (errno == ENOENT || errno == ENOTDIR) return 76;
  return 5;
}

int LinkFile(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return 0;
  if (errno == EEXIST) return 58;
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) return 74;
  if (errno == ENOENT) return 53;
  return 5;
}

int CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 53;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    int rc = errno == EEXIST ? 58 : 75;
    close(in);
    return rc;
  }
  struct stat from_st;
  if (fstat(in, &from_st) == 0) {
    KeepOwner(to, from_st);
    fchmod(out, mode);  // a change of owner clears the set-id bits
  }
  std::vector<char> buffer(1 << 20);
  int rc = 0;
  for (;;) {
    ssize_t got = read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      rc = 75;
      break;
    }
    if (got == 0) break;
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
  if (rc == 0 && fsync(out) != 0) rc = WriteErrorNumber(errno, false);
  if (close(out) != 0 && rc == 0) rc = WriteErrorNumber(errno, false);
  close(in);
  if (rc) unlink(to.c_str());
  return rc;
}

int SyncDirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 75;
  int rc = fsync(fd) == 0 ? 0 : WriteErrorNumber(errno, false);
  close(fd);
  return rc;
}

void KeepOwner(const std::string& host_path, const struct stat& like) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return;
  if (st.st_uid == like.st_uid && st.st_gid == like.st_gid) return;
  if (chown(host_path.c_str(), like.st_uid, like.st_gid) != 0) {
    // Not allowed to this account: the file keeps the run's owner.
  }
}

bool DirectoryWritableFor(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash == 0 ? 1 : slash);
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void RemoveMatching(const std::string& directory, std::string_view prefix,
                    std::string_view suffix) {
  DIR* d = opendir(directory.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
        name.substr(name.size() - suffix.size()) == suffix) {
      names.emplace_back(name);
    }
  }
  closedir(d);
  for (const std::string& name : names) unlink(Join(directory, name).c_str());
}

void RemoveQuietly(const std::string& host_path) { unlink(host_path.c_str()); }

ClockReading ReadClock() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min,         local.tm_sec,     static_cast<int>(now.tv_nsec / 10000000)};
}

std::string Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace echoreap::host

#include "platform/open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_errors.h"

namespace echoreap::host {

namespace {

// Every opening: closed on exec, and never waiting for a FIFO's peer or a
// device (the flag is cleared again once the file is known to be one the
// run may use).
constexpr int kNoWait = O_CLOEXEC | O_NONBLOCK;

bool ExclusiveLock(OpenKind kind) {
  return kind != OpenKind::kSharedRead && kind != OpenKind::kPlainRead;
}

// The kinds that open a file for reading and writing at once.
bool ReadsToo(OpenKind kind) { return kind == OpenKind::kAppend || kind == OpenKind::kBinary; }

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A file a process running as root has just created takes the owner and
// group of its directory: a run as root on a node whose files belong to
// the node's account leaves no file that account cannot change.
void OwnLikeDirectory(int fd, const std::string& path) {
  if (geteuid() != 0) return;
  const std::string dir = DirectoryOf(path);
  struct stat dir_st;
  if (stat(dir.c_str(), &dir_st) != 0) return;
  if (fchown(fd, dir_st.st_uid, dir_st.st_gid) != 0) {
    // Left to root: the file is usable, only by fewer programs.
  }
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
  *f = open(path, (both ? O_RDWR : O_WRONLY) | AppendFlag(kind) | kNoWait);
  if (*f >= 0) {
    *readable = both;
    *writable = true;
    return 0;
  }
  if (!IsRefusal(errno)) return WriteOpenErrorNumber(errno, both);
  if (kind == OpenKind::kBinary) {
    *f = open(path, O_WRONLY | kNoWait);
    if (*f >= 0) {
      *readable = false;
      *writable = true;
      return 0;
    }
    if (IsRefusal(errno)) *f = open(path, O_RDONLY | kNoWait);
    if (*f >= 0) {
      *readable = true;
      *writable = false;
      return 0;
    }
  } else if (kind == OpenKind::kAppend) {
    int g = open(path, O_WRONLY | kNoWait);
    if (g >= 0) {
      close(g);
      return kPathFileAccessError;
    }
  }
  return IsRefusal(errno) ? kPathFileAccessError : WriteOpenErrorNumber(errno, both);
}

// The path as the opening finds it: *exists, and *st of an existing path
// (the stat the name keeps, when it keeps one).
// Returns 0, or the number that ends the opening here: 75 for a directory,
// 76 for a path through something that is no directory.
int LookAtPath(const HostName& name, struct stat* st, bool* exists, int* stat_error) {
  *exists = true;
  *stat_error = 0;
  if (name.stat_known) {
    *st = name.st;
  } else {
    *exists = stat(name.path.c_str(), st) == 0;
    *stat_error = *exists ? 0 : errno;
  }
  if (*exists && S_ISDIR(st->st_mode)) return kPathFileAccessError;
  if (!*exists && *stat_error == ENOTDIR) return kPathNotFound;
  return 0;
}

int OpenToRead(const char* path, bool exists, int stat_error, Opened* out) {
  if (!exists) return stat_error == EACCES ? kPathFileAccessError : kFileNotFound;
  out->fd = open(path, O_RDONLY | kNoWait);
  if (out->fd < 0) return ReadOpenErrorNumber(errno);
  out->readable = true;
  out->writable = false;
  return 0;
}

int CreateToWrite(const char* path, OpenKind kind, const OpenOptions& options, Opened* out) {
  int flags = (ReadsToo(kind) ? O_RDWR : O_WRONLY) | AppendFlag(kind) | O_CREAT | kNoWait;
  if (options.create_new || options.own_file) flags |= O_EXCL | O_NOFOLLOW;
  out->fd = open(path, flags, options.mode);
  if (out->fd < 0) return CreateErrorNumber(errno, ReadsToo(kind));
  out->readable = ReadsToo(kind);
  out->writable = true;
  OwnLikeDirectory(out->fd, path);
  return 0;
}

// A file of the run's own is made anew: a stale one of its name, a
// regular file that no other process holds locked and that is not
// read-only, is removed first; anything else at the name (a link, a FIFO, a
// device, a directory) is never opened (75).
int RemoveStaleOwnFile(const char* path, const struct stat& st) {
  struct stat entry;
  if (lstat(path, &entry) != 0) return errno == ENOENT ? 0 : kPathFileAccessError;
  if (!S_ISREG(entry.st_mode) || entry.st_ino != st.st_ino) return kPathFileAccessError;
  if (IsReadOnly(entry)) return kPathFileAccessError;
  int f = open(path, O_RDONLY | O_NOFOLLOW | kNoWait);
  if (f < 0) return IsRefusal(errno) ? kPathFileAccessError : kTooManyFiles;
  int rc = TryLock(f, true);
  if (rc == 0 && unlink(path) != 0 && errno != ENOENT) rc = kPathFileAccessError;
  close(f);
  return rc == kIllegalFunctionCall ? kPathFileAccessError : rc;
}

int OpenToWrite(const char* path, OpenKind kind, const OpenOptions& options, const struct stat& st,
                bool exists, Opened* out) {
  if (exists && options.own_file && !options.create_new) {
    if (int rc = RemoveStaleOwnFile(path, st)) return rc;
    exists = false;
  }
  if (!exists) return CreateToWrite(path, kind, options, out);
  if (options.create_new) return kFileAlreadyExists;
  if (!IsReadOnly(st)) return OpenExisting(path, kind, &out->fd, &out->readable, &out->writable);
  // The layer's own check, since open(2) lets root write anything: a
  // read-only file refuses write access, so only the binary kind, which
  // falls back to read access, opens it.
  if (kind != OpenKind::kBinary) return kPathFileAccessError;
  out->fd = open(path, O_RDONLY | kNoWait);
  if (out->fd < 0) {
    return IsRefusal(errno) ? kPathFileAccessError : WriteOpenErrorNumber(errno, true);
  }
  out->readable = true;
  out->writable = false;
  return 0;
}

// Writing starts at the first Ctrl-Z within the last 128 bytes, or at the
// end: old DOS editors end a text file with that mark.
bool PlaceAppendPosition(int f, off_t size) {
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
  return position != size;
}

// The steps after the file is open: the lock, the truncation of the write
// kinds, the append position and the identity.
int FinishOpening(OpenKind kind, const OpenOptions& options, Opened* out) {
  int f = out->fd;
  if (!options.held_by_run && TryLock(f, ExclusiveLock(kind)) == kPermissionDenied) {
    close(f);
    return kPermissionDenied;
  }
  struct stat now;
  bool known = fstat(f, &now) == 0;
  bool regular = known && S_ISREG(now.st_mode);
  // Nothing the run opens may hold it up: a FIFO, a socket or a device
  // would wait for a peer or never end. Files are read only when they are
  // regular; a character device takes written lines (a log to a terminal).
  bool device = known && S_ISCHR(now.st_mode);
  if (!regular && (IsReadKind(kind) || !device || options.own_file || options.create_new)) {
    close(f);
    return kPathFileAccessError;
  }
  int flags = fcntl(f, F_GETFL);
  if (flags != -1) fcntl(f, F_SETFL, flags & ~O_NONBLOCK);
  // The old contents go only once the lock is held: an opening refused by
  // another process's lock leaves the file as it was. Devices have no
  // contents to discard.
  if ((kind == OpenKind::kExclusiveWrite || kind == OpenKind::kPlainWrite) && regular &&
      ftruncate(f, 0) != 0) {
    int err = errno;
    close(f);
    return IsRefusal(err) ? kPathFileAccessError : kTooManyFiles;
  }
  // The size is the one fstat just gave.
  if (kind == OpenKind::kAppend && regular) out->append_moved = PlaceAppendPosition(f, now.st_size);
  out->regular = regular;
  if (known) {
    out->id.dev = now.st_dev;
    out->id.ino = now.st_ino;
  }
  out->character_device = known && S_ISCHR(now.st_mode);
  return 0;
}

}  // namespace

bool IsReadKind(OpenKind kind) {
  return kind == OpenKind::kSharedRead || kind == OpenKind::kPlainRead ||
         kind == OpenKind::kExclusiveRead;
}

int Open(const HostName& name, OpenKind kind, const OpenOptions& options, Opened* out) {
  struct stat st;
  bool exists;
  int stat_error;
  if (int rc = LookAtPath(name, &st, &exists, &stat_error)) return rc;
  Opened opened;
  int rc = IsReadKind(kind) ? OpenToRead(name.path.c_str(), exists, stat_error, &opened)
                            : OpenToWrite(name.path.c_str(), kind, options, st, exists, &opened);
  if (rc != 0) return rc;
  if (int finished = FinishOpening(kind, options, &opened)) return finished;
  *out = opened;
  return 0;
}

int OpenForCheck(const std::string& host_path, OpenKind kind, bool lock, int* fd, FileId* id) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return kPathFileAccessError;
  if (S_ISDIR(st.st_mode)) return kPathFileAccessError;
  if (IsReadOnly(st) && kind != OpenKind::kBinary) return kPathFileAccessError;
  // Held read-only, but locked as the real opening would lock it.
  int f = open(host_path.c_str(), O_RDONLY | kNoWait);
  if (f < 0) return kPathFileAccessError;
  struct stat opened;
  if (fstat(f, &opened) != 0 || !(S_ISREG(opened.st_mode) || S_ISCHR(opened.st_mode))) {
    close(f);
    return kPathFileAccessError;
  }
  if (lock && TryLock(f, true) == kPermissionDenied) {
    close(f);
    return kPermissionDenied;
  }
  struct stat again;
  if (stat(host_path.c_str(), &again) == 0) {
    id->dev = again.st_dev;
    id->ino = again.st_ino;
  }
  *fd = f;
  return 0;
}

int TryLock(int fd, bool exclusive) {
  for (;;) {
    if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    return IsLockBusy(errno) ? kPermissionDenied : kIllegalFunctionCall;
  }
}

int ReadInto(int fd, char* into, size_t count, size_t* got) {
  for (;;) {
    ssize_t n = read(fd, into, count);
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return ReadErrorNumber(errno);
  }
}

int ReadAt(int fd, std::uint64_t offset, char* into, size_t count, size_t* got) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadErrorNumber(errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  *got = done;
  return 0;
}

std::uint64_t PositionOf(int fd) {
  off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<std::uint64_t>(at);
}

int WriteAll(int fd, const char* data, size_t size, bool character_device) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = write(fd, data + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return WriteErrorNumber(errno, character_device);
    }
    if (put == 0) return kDiskFull;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int SyncDescriptor(int fd, bool character_device) {
  if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return WriteErrorNumber(errno, character_device);
}

void StartWriteBack(int fd) { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

int SeekTo(int fd, long offset) {
  return lseek(fd, offset, SEEK_SET) < 0 ? kPathFileAccessError : 0;
}

int CloseDescriptor(int fd, bool character_device) {
  if (close(fd) == 0) return 0;
  return WriteErrorNumber(errno, character_device);
}

void Unlock(int fd) { flock(fd, LOCK_UN); }

int DuplicateDescriptor(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

}  // namespace echoreap::host

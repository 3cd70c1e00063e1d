#include "platform/locks.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/dos_errors.h"
#include "platform/open.h"

namespace echoreap::host {

namespace {

void FillStamp(const struct stat& st, FileStamp* stamp) {
  stamp->dev = st.st_dev;
  stamp->ino = st.st_ino;
  stamp->size = st.st_size;
  stamp->mtime = st.st_mtim;
}

// True when an opening made without waiting holds a regular file; its
// reads then wait as usual.
bool IsRegular(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

bool SameFile(const FileStamp& a, const FileStamp& b) { return a.dev == b.dev && a.ino == b.ino; }

// The first bytes of an open file: a lock file holds a process id at most.
std::string ReadSmall(int fd) {
  std::string text;
  char buffer[256];
  ssize_t got;
  while (text.size() < 4096 && (got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// True when no process of that id can be holding a lock file: none runs
// under it, or this process does, which never left a lock file to itself
// (a process in a container may get the id its killed predecessor had).
bool ProcessGone(pid_t pid) {
  return pid > 0 && (pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH));
}

}  // namespace

bool StampOfDescriptor(int fd, FileStamp* stamp) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  FillStamp(st, stamp);
  return true;
}

bool StampOfPath(const std::string& host_path, FileStamp* stamp) {
  struct stat st;
  if (stat(host_path.c_str(), &st) != 0) return false;
  FillStamp(st, stamp);
  return true;
}

RunLock::Result RunLock::Take(const std::string& host_path) {
  Release();
  // A run that ends removes the file while it holds the lock; a run that
  // opened the file just before may then lock a file that has no name any
  // more, and must open the name again. A few rounds settle any such race.
  for (int round = 0; round < 50; ++round) {
    bool created = true;
    int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      // Never through a link, nor a FIFO or device that would wait.
      fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0 && errno == ELOOP) return kNotRegular;
      if (fd >= 0 && !IsRegular(fd)) {
        close(fd);
        return kNotRegular;
      }
    }
    if (fd < 0) return kFailed;
    if (int rc = TryLock(fd, true)) {
      // Even a file created just now may be locked by another run already:
      // it stays, since that run holds it.
      close(fd);
      return rc == kPermissionDenied ? kBusy : kFailed;
    }
    FileStamp locked, named;
    if (StampOfDescriptor(fd, &locked) && StampOfPath(host_path, &named) &&
        SameFile(locked, named)) {
      fd_ = fd;
      created_ = created;
      path_ = host_path;
      return kHeld;
    }
    close(fd);
  }
  return kFailed;
}

void RunLock::Release() {
  if (fd_ < 0) return;
  if (remove_) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
  created_ = false;
}

pid_t LockFileOwner(const std::string& text) {
  size_t at = 0;
  auto blank = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (at < text.size() && blank(text[at])) ++at;
  long long pid = 0;
  size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 10) {
    pid = pid * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  while (at < text.size() && blank(text[at])) ++at;
  if (digits == 0 || at != text.size() || pid <= 0 || pid > 0x7FFFFFFF) return 0;
  return static_cast<pid_t>(pid);
}

LockFile::Result LockFile::TryTake(const std::string& host_path, pid_t* stale_pid) {
  int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    std::string id = std::to_string(getpid()) + "\n";
    bool ok = write(fd, id.data(), id.size()) == static_cast<ssize_t>(id.size()) &&
              StampOfDescriptor(fd, &created_);
    ok = close(fd) == 0 && ok;
    if (!ok) {
      unlink(host_path.c_str());
      return kFailed;
    }
    path_ = host_path;
    return kTaken;
  }
  if (errno != EEXIST) return kFailed;
  fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? kLive : kFailed;  // gone meanwhile: try again
  // A FIFO or device is no lock file any program wrote: never read.
  if (!IsRegular(fd)) {
    close(fd);
    return kFailed;
  }
  pid_t owner = LockFileOwner(ReadSmall(fd));
  close(fd);
  if (!ProcessGone(owner)) return kLive;
  *stale_pid = owner;
  return kStale;
}

bool LockFile::RemoveStale(const std::string& host_path, pid_t stale_pid) {
  int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;
  if (!IsRegular(fd)) {
    close(fd);
    return false;
  }
  FileStamp found, named;
  bool stale = StampOfDescriptor(fd, &found) && LockFileOwner(ReadSmall(fd)) == stale_pid &&
               ProcessGone(stale_pid);
  close(fd);
  // Only the file that was read goes: one that another program created
  // under the name meanwhile stays.
  if (!stale || !StampOfPath(host_path, &named) || !SameFile(found, named)) return false;
  return unlink(host_path.c_str()) == 0 || errno == ENOENT;
}

void LockFile::Release() {
  if (path_.empty()) return;
  FileStamp named;
  if (StampOfPath(path_, &named) && SameFile(named, created_)) unlink(path_.c_str());
  path_.clear();
}

ByteLock::Result ByteLock::TryTake(const std::string& host_path) {
  Release();
  bool created = false;
  int fd = open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    created = true;
  } else if (errno == EEXIST) {
    fd = open(host_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) return kFailed;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return kFailed;
  }
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  if (fcntl(fd, F_SETLK, &range) != 0) {
    int error = errno;
    if (created) unlink(host_path.c_str());
    close(fd);
    return error == EACCES || error == EAGAIN ? kBusy : kFailed;
  }
  fd_ = fd;
  created_ = created;
  path_ = host_path;
  return kTaken;
}

void ByteLock::Release() {
  if (fd_ < 0) return;
  if (created_) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  created_ = false;
  path_.clear();
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

void FileLock::Open(const std::string& host_path) {
  fd_ = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

bool FileLock::Stamp(FileStamp* stamp) const { return fd_ >= 0 && StampOfDescriptor(fd_, stamp); }

bool FileLock::Take() { return fd_ < 0 || TryLock(fd_, true) != kPermissionDenied; }

void WaitOneSecond() {
  struct timespec second {
    1, 0
  };
  while (nanosleep(&second, &second) != 0 && errno == EINTR) {
  }
}

}  // namespace echoreap::host

// Locks between programs on the node: the run lock that keeps two runs out
// of one node directory, the lock file that the node's tosser and robot use
// for their configuration, and the stamp that tells whether a file changed.
#ifndef ECHOREAP_PLATFORM_LOCKS_H_
#define ECHOREAP_PLATFORM_LOCKS_H_

#include <sys/types.h>

#include <ctime>
#include <string>

namespace echoreap::host {

// What identifies a file's contents without reading them: device, inode,
// size and modification time.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime {};
  bool operator==(const FileStamp& other) const {
    return dev == other.dev && ino == other.ino && size == other.size &&
           mtime.tv_sec == other.mtime.tv_sec && mtime.tv_nsec == other.mtime.tv_nsec;
  }
};
// The stamp of an open file; false when it cannot be read.
bool StampOfDescriptor(int fd, FileStamp* stamp);
// The stamp of the file a path leads to (links followed).
bool StampOfPath(const std::string& host_path, FileStamp* stamp);

// An exclusive flock(2) on a file that exists only for the lock, taken
// without waiting and held while the object lives.
class RunLock {
 public:
  enum Result { kHeld, kBusy, kFailed, kNotRegular };

  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Creates the file when it is missing and locks it: kBusy when another
  // process holds the lock, kNotRegular when a link or anything but a
  // regular file stands at the name, kFailed when it cannot be opened.
  Result Take(const std::string& host_path);
  // With `remove`, the file goes when the lock is given up (see Release).
  void RemoveOnRelease(bool remove) { remove_ = remove; }
  // True when Take created the file.
  bool Created() const { return created_; }
  // Gives the lock up. The file is removed first, while the lock is still
  // held: a process that opened it meanwhile finds, once it has the lock,
  // that the name no longer leads to its file, and opens the name again.
  void Release();

 private:
  int fd_ = -1;
  bool created_ = false;
  bool remove_ = false;
  std::string path_;
};

// A lock file that exists while its owner works: created with O_EXCL, the
// owner's process id written into it, removed when the owner is done.
class LockFile {
 public:
  enum Result {
    kTaken,   // created; this process owns it
    kLive,    // it exists and its owner may be at work
    kStale,   // it holds the id of a process that no longer exists
    kFailed,  // it cannot be created for another reason
  };

  LockFile() = default;
  ~LockFile() { Release(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // One try. For kStale, *stale_pid is the dead owner's id. A lock file that
  // is empty or holds no readable id is live: a program that creates an
  // empty lock file holds it for as long as it exists.
  Result TryTake(const std::string& host_path, pid_t* stale_pid);
  // Removes a stale lock file, once it is still the file that was found
  // stale (same inode, same dead id). True when it is gone.
  bool RemoveStale(const std::string& host_path, pid_t stale_pid);
  bool Held() const { return !path_.empty(); }
  // Removes the lock file when this process created it.
  void Release();

 private:
  std::string path_;
  FileStamp created_{};
};

// An fcntl(2) write lock on the first byte of a lock file, the way the
// Husky programs lock their LockFile with AdvisoryLock: there the file's
// existence means nothing, the lock everything. Held while the object
// lives.
class ByteLock {
 public:
  enum Result { kTaken, kBusy, kFailed };

  ByteLock() = default;
  ~ByteLock() { Release(); }
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

  // One try: opens the file (created when missing; never through a
  // symbolic link, never anything but a regular file) and locks its first
  // byte. kBusy when another process holds that lock.
  Result TryTake(const std::string& host_path);
  bool Held() const { return fd_ >= 0; }
  // Gives the lock up; a file that TryTake created is removed first.
  void Release();

 private:
  int fd_ = -1;
  bool created_ = false;
  std::string path_;
};

// An advisory lock of the run's own on a file it is about to replace, held
// while the object lives: a program that takes the file meanwhile is
// refused, and one that got in first is told.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens the file for the lock; a file that cannot be opened (there is
  // none) needs no lock.
  void Open(const std::string& host_path);
  // Holds a descriptor of an opening that has the lock already.
  void Adopt(int fd) { fd_ = fd; }
  // The stamp of the locked file; false when there is none.
  bool Stamp(FileStamp* stamp) const;
  // Takes an exclusive lock without waiting: false when another process
  // holds it.
  bool Take();

 private:
  int fd_ = -1;
};

// The process id held in the text of a lock file: decimal digits with
// optional blanks and line ends around them; 0 when there is none.
pid_t LockFileOwner(const std::string& text);

// Waits about one second.
void WaitOneSecond();

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_LOCKS_H_

// Opening files the DOS way, their locks, and the operations on an open
// descriptor.
#ifndef ECHOREAP_PLATFORM_OPEN_H_
#define ECHOREAP_PLATFORM_OPEN_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "platform/names.h"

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

// Options of an opening beyond its kind.
struct OpenOptions {
  bool create_new = false;  // the file must not exist yet (58 when it does)
  mode_t mode = 0666;       // permission bits of a file created anew (less the umask)
  // The run holds the file open already. Its lock there keeps other
  // processes out; a second lock would only collide with the run's own, so
  // the opening takes none.
  bool held_by_run = false;
  // The name is one of the run's own, used only in this spelling (a hidden
  // working file): other letter cases of it are not looked for.
  bool exact_name = false;
  // A file of the run's own (the temporary areas file, a new state file):
  // created with O_EXCL and O_NOFOLLOW, a stale regular file of its name
  // removed first; a link or anything but a regular file at the name
  // refuses the opening (75).
  bool own_file = false;
};

// What an opening gives: the descriptor and what it allows.
struct Opened {
  int fd = -1;
  FileId id;
  bool readable = false;
  bool writable = false;
  bool character_device = false;
  bool regular = false;  // a regular file
  // An append opening that writes from a Ctrl-Z before the end, not at
  // the end of the file.
  bool append_moved = false;
};

// Opens a resolved name in a kind: the access and sharing rules, the lock,
// creation, truncation for the write kinds and the append position.
int Open(const HostName& name, OpenKind kind, const OpenOptions& options, Opened* out);

// What a write kind of opening would meet, without creating, truncating or
// writing anything: 75 for a directory, a file that cannot be read or a
// read-only file (unless `kind` is binary), 70 when another process holds
// its lock (looked at only with `lock`). On success *fd holds the file open
// to read, its lock taken, and *id its identity.
int OpenForCheck(const std::string& host_path, OpenKind kind, bool lock, int* fd, FileId* id);

// Takes a lock on an open file without waiting: 0, 70 when another process
// holds it, 5 when the lock cannot be taken for another reason.
int TryLock(int fd, bool exclusive);

// Reads up to `count` bytes; *got tells how many (0 at the end). Returns 0
// or the number of the failure.
int ReadInto(int fd, char* into, size_t count, size_t* got);
// Reads up to `count` bytes from `offset` on, without moving the position;
// fewer only at the end of the file.
int ReadAt(int fd, std::uint64_t offset, char* into, size_t count, size_t* got);
// The position of the descriptor in its file (0 when it has none).
std::uint64_t PositionOf(int fd);
// Writes all the bytes, or returns the number of the failure (61 when the
// host takes none).
int WriteAll(int fd, const char* data, size_t size, bool character_device);
// Makes what was written durable: 0 also where the file cannot be synced
// (a device, a read-only file system).
int SyncDescriptor(int fd, bool character_device);
// Starts writing what was written to disk, without waiting.
void StartWriteBack(int fd);
// Moves the position to `offset` bytes from the start: 0 or 75.
int SeekTo(int fd, long offset);
// Closes the descriptor; the number of a write that failed on the way.
int CloseDescriptor(int fd, bool character_device);
// Gives up the lock of the opening (a lock the run holds for nothing).
void Unlock(int fd);
// A second descriptor of the same opening (its lock shared); -1 when none.
int DuplicateDescriptor(int fd);

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_OPEN_H_

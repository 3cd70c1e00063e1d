// The writing of one open file: the bytes buffered, and a long file's
// megabytes handed to the work queue, which writes them while the run goes
// on and starts their way to disk.
//
// The writer owns what it writes: bytes are copied into its buffer when
// they are handed to it. A file that stays below a megabyte is written in
// place when it is flushed; once a megabyte is full, that one and every
// later piece go to the queue, in the lane of the file, so they reach the
// file in order. A failed write is kept: later pieces are not written, and
// the failure is given by the next TakeFailure or Flush, which is where a
// failed write shows (at the next write or at the closing of the file).
#ifndef ECHOREAP_IO_FILE_WRITER_H_
#define ECHOREAP_IO_FILE_WRITER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "io/mutex.h"
#include "io/thread_annotations.h"
#include "io/work_queue.h"

namespace echoreap {

class FileWriter {
 public:
  explicit FileWriter(WorkQueue* work) : work_(work) {}
  ~FileWriter() { Stop(); }
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Writes to `fd` from here on (a character device in place, always).
  void Start(int fd, bool character_device);
  // Waits for the pieces handed over and forgets the file and what is
  // buffered for it; the descriptor stays the caller's.
  void Stop();
  // Takes a copy of the bytes; a full megabyte goes on its way. Without a
  // file started (a dry run) the bytes go nowhere.
  void Append(std::string_view bytes);
  // The number of a write that failed since the last call, 0 when none.
  int TakeFailure() EXCLUDES(mutex_);
  // Writes everything buffered and waits until every piece is written;
  // the number of a write that failed, as TakeFailure gives it.
  int Flush();
  // Forgets what is buffered (a dry run writes nothing).
  void Discard();

 private:
  // The buffers go round: a fresh megabyte costs its pages' first touches.
  static constexpr size_t kPiece = size_t{1024} * 1024;
  static constexpr size_t kBuffers = 3;

  // Writes the current buffer, in place or by the queue, and makes the next
  // one current once its earlier piece is written.
  void HandOver();
  // Writes the bytes to the file, unless a write failed before, and with
  // `write_back` starts them on their way to disk; in the thread of the
  // job it is, which takes nothing else of the writer but the failure.
  void WritePiece(std::string* bytes, int fd, bool character_device, bool write_back)
      EXCLUDES(mutex_);

  // Main side only.
  WorkQueue* const work_;
  int fd_ = -1;
  bool character_device_ = false;
  bool queued_ = false;  // a piece went to the queue: every later one goes too
  // A buffer handed to the queue belongs to its job until its ticket is
  // waited for.
  std::array<std::string, kBuffers> buffers_;
  std::array<WorkQueue::Ticket, kBuffers> tickets_ = {};
  size_t current_ = 0;
  Mutex mutex_;
  int failure_ GUARDED_BY(mutex_) = 0;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_FILE_WRITER_H_

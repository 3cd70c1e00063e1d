// Writes of long files done by a thread of their own, in the order they
// were handed over, while the run goes on reading and deciding.
//
// The new areas file is as long as the old one; writing it, and starting
// to write it to disk, costs about as much as reading and looking at every
// line. Handed to this writer in pieces of a megabyte, it is written while
// the next lines are read.
//
// A piece is a list of spans, written in one go: each either lies in the
// buffer the piece owns (moved in) or points at bytes that stay in place
// until the piece is done (a read-ahead block, which is not filled again
// before WaitFor the piece returns). A failed write is kept
// for its descriptor, and every later piece for that descriptor is left
// unwritten; the owner of the descriptor takes the failure with
// TakeFailure, after WaitForAll, before it closes it.
#ifndef ECHOREAP_IO_BACKGROUND_WRITER_H_
#define ECHOREAP_IO_BACKGROUND_WRITER_H_

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace echoreap {

class BackgroundWriter {
 public:
  BackgroundWriter();
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Bytes of a piece: `size` bytes at `data`, or, with `data` null, at
  // `offset` in the buffer the piece owns.
  struct Span {
    const char* data;
    size_t offset;
    size_t size;
  };
  // Hands over bytes to write at the descriptor's position, then starts
  // writing the file out to disk. Returns the number of the piece (from 1).
  std::uint64_t Write(int fd, std::string&& owned, std::vector<Span>&& spans);
  // Waits until the piece of this number, and every one before it, is done.
  void WaitFor(std::uint64_t piece);
  void WaitForAll() { WaitFor(handed_); }
  // The DOS number of the first failed write at the descriptor since the
  // last call, 0 when none; the descriptor's pieces are written again.
  int TakeFailure(int fd);
  // A buffer for the next piece: one a finished piece owned, emptied, with
  // its room kept, or a new one (empty, without room) while there are fewer
  // than a few; else it waits for a piece to finish.
  std::string Spare();

 private:
  struct Piece {
    int fd = -1;
    std::string owned;
    std::vector<Span> spans;
  };
  void Work();
  static int WritePiece(const Piece& piece);
  // Writes a piece and records what came of it; with the lock not held.
  void Finish(Piece& piece, bool failed_before);
  int FailureOf(int fd) const;  // with the lock held

  std::mutex mutex_;
  std::condition_variable work_;  // a piece was handed over, or the end
  std::condition_variable done_;  // a piece is done
  std::deque<Piece> pieces_;
  // The descriptors whose writing failed, with the DOS numbers: room for
  // a few, kept from the start, so that the thread never asks for memory.
  std::array<std::pair<int, int>, 8> failures_ = {};
  size_t failed_ = 0;
  // No thread could be started: the pieces are written as they come.
  bool in_place_ = false;
  std::vector<std::string> spares_;
  size_t buffers_ = 0;        // buffers handed out by Spare and not yet back
  std::uint64_t handed_ = 0;  // main side only
  std::uint64_t finished_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_BACKGROUND_WRITER_H_

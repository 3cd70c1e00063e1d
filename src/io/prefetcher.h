// The next part of a file read, and its lines looked at, by a thread of
// its own while the run works through the part before.
//
// The scan of a large areas file reads every byte and looks at every line;
// most lines are only copied. With the next part read and its lines sorted
// out here, the scan finds the lines it must look at itself listed, and
// copies the others in one step.
#ifndef ECHOREAP_IO_PREFETCHER_H_
#define ECHOREAP_IO_PREFETCHER_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "io/line_marks.h"
#include "io/read_ahead.h"

namespace echoreap {

// The lines of a part read ahead, after its first line end: each is ended
// by CR LF and copied as it is, save those listed. Positions count from the
// first byte read.
struct AheadLines {
  struct Line {
    size_t begin;  // its first byte
    size_t cr;     // the CR that ends it
    size_t next;   // where the line after it begins
    bool tab;
  };
  size_t begin = 0;          // the first line looked at
  size_t end = 0;            // the first line not looked at: lines from here on are
                             // read the usual way
  std::vector<Line> listed;  // the lines not copied as they are, in order
  // The lines looked at end at a NUL or Ctrl-Z, not at the end of the part.
  bool stopped = false;
  // The first NUL or Ctrl-Z of the part; its size when there is none.
  size_t stop = 0;
  bool stop_known = false;
};

class Prefetcher {
 public:
  // Tells whether a line with no tab, ended by CR LF, is copied as it is.
  using Copied = std::function<bool(const LineWords&)>;

  Prefetcher() = default;
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Starts reading `count` bytes from `fd` into the block at
  // ReadAhead::kHead, a block of at least kHead + count + 1 bytes (one
  // without memory gets some), and looking at their lines with `copied`.
  void Start(int fd, ReadAhead::Block block, size_t count, const Copied* copied);
  bool Busy() const { return busy_; }
  // Waits for the part started: the DOS number of a failed read or 0, the
  // bytes read, the block and its lines.
  int Finish(size_t* got, ReadAhead::Block* block, AheadLines* lines);

 private:
  void Work();
  void ReadPart();
  void LookAtLines();

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;     // main side: a part was started and not finished
  bool started_ = false;  // a part waits to be read
  bool done_ = false;     // the part is read
  bool stopping_ = false;
  // The part: what Start gave, and what the reading found.
  int fd_ = -1;
  size_t count_ = 0;
  const Copied* copied_ = nullptr;
  ReadAhead::Block block_;
  size_t got_ = 0;
  int failure_ = 0;
  LineMarks marks_;
  AheadLines lines_;
  std::thread thread_;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_PREFETCHER_H_

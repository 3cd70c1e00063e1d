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
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "io/line_marks.h"
#include "io/read_ahead.h"

namespace echoreap {

// The lines of a part read ahead, after its first line end: each is copied
// as it is, line end and all, save those listed. Positions count from the
// first byte read.
struct AheadLines {
  struct Line {
    size_t begin;  // its first byte
    size_t cr;     // the first byte of its line end (a CR or an LF)
    size_t next;   // where the line after it begins
    bool tab;
    std::uint32_t key;  // what the test gave for it (0 for a line with a tab)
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
  // Tells whether a line with no tab is copied as it is;
  // for a line that is not, it may give a key of the caller's for it
  // (which the reader of the lines can use to get ready for it).
  using Copied = std::function<bool(const LineWords&, std::uint32_t* key)>;
  // The parts it is given at once, and the threads that read them.
  static constexpr size_t kDepth = 2;
  static constexpr size_t kThreads = 2;

  Prefetcher() = default;
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Starts reading `count` bytes of `fd` from `offset` on into the block
  // at ReadAhead::kHead, a block of at least kHead + count + 1 bytes (one
  // without memory gets some), and looking at their lines with `copied`.
  // Parts are finished in the order started.
  void Start(int fd, std::uint64_t offset, ReadAhead::Block block, size_t count,
             const Copied* copied);
  // True while a part started is not yet finished.
  bool Busy() const { return started_ > 0; }
  // Waits for the first part started: the DOS number of a failed read or
  // 0, the bytes read, the block and its lines.
  int Finish(size_t* got, ReadAhead::Block* block, AheadLines* lines);

 private:
  struct Part {
    int fd = -1;
    std::uint64_t offset = 0;
    size_t count = 0;
    const Copied* copied = nullptr;
    ReadAhead::Block block;
    size_t got = 0;
    int failure = 0;
    AheadLines lines;
    bool taken = false;  // a thread works on it
    bool done = false;
  };
  void Work();
  static void ReadPart(Part& part, LineMarks& marks);
  static void LookAtLines(Part& part, LineMarks& marks);

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t started_ = 0;  // main side
  bool stopping_ = false;
  // The parts in the order started; a part taken belongs to its thread
  // until it is marked done.
  std::deque<Part> parts_;
  std::vector<std::thread> threads_;
  bool no_threads_ = false;  // a thread could not be started
  LineMarks marks_;          // for the parts Start reads itself
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_PREFETCHER_H_

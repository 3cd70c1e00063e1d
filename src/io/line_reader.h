// The reading of one open file as DOS text: its lines, and the bytes as
// they are.
//
// A line ends at CR LF, at CR alone and at LF alone (io/line_end.h), NUL
// bytes are dropped, and Ctrl-Z ends the file. The file is read in parts
// of 256 KiB. Each part is sorted out once, in one pass: the marks of its
// line ends, tabs and blanks (LineMarks), its first NUL or Ctrl-Z, and, when the
// reader has a line test, the test's answer for each line that lies whole
// in it. Once a file is longer than one part, the parts after it are read
// and sorted out ahead by the work queue while the run works through the
// one before; without a thread the queue does the same in place.
//
// Every line is read one way (Next): a line the sorting listed is taken
// from the list, one that lies whole in the part is found with its marks,
// and any other (one that runs past the part, or holds a NUL or Ctrl-Z) is
// put together byte by byte. Given a writer, Next copies every line the
// test passes to it as it lies in the file, line end and all, runs of them
// in one step, and hands out the others.
#ifndef ECHOREAP_IO_LINE_READER_H_
#define ECHOREAP_IO_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_writer.h"
#include "io/line_marks.h"
#include "io/work_queue.h"

namespace echoreap {

// Tells whether a line without a tab is copied as it is (its bytes as they
// lie in the file, line end and all). For a line it refuses it may give a key of the caller's,
// which UpcomingKey hands back before the line comes.
using LineTest = std::function<bool(const LineWords& line, std::uint32_t* key)>;

class LineReader {
 public:
  explicit LineReader(WorkQueue* work) : work_(work) {}
  ~LineReader() { Stop(); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads `fd` from its position on, which is the start of a line; with
  // `ahead`, parts after the first may be read ahead (by pread, which moves
  // no position).
  void Start(int fd, bool ahead);
  // Waits for the parts read ahead and forgets the file; the descriptor
  // stays the caller's.
  void Stop();
  // The test of the lines, from the next part on (given once, before the
  // first read).
  void SetTest(LineTest test) { test_ = std::move(test); }

  // The next line without its line end, in *line: a view of the part when
  // the line lies whole in it, else put together in *spill. The view holds
  // until the next read. *has_tab tells whether the line holds a tab. With
  // `to`, every line without a tab that the test passes is copied to it
  // first: every line without a tab handed out was refused. 62 when no
  // line is left; the number of a host read failure.
  int Next(FileWriter* to, std::string_view* line, std::string* spill, bool* has_tab);
  // True when no further character can be read (at a Ctrl-Z, or past the
  // last byte).
  int AtEnd(bool* at_end);
  // The bytes of the line Next handed out last exactly as they lie in the
  // file: its line end (CR LF, CR, LF, or none for a last line without
  // one), tabs and NULs. They hold until the next read.
  std::string_view LastLineAsRead() const { return as_read_; }
  // Appends every byte not yet read, as it is in the file, up to its
  // physical end.
  int ReadRest(std::string* bytes);
  // The bytes not yet read of the current part, then of each part after
  // it, one part a call; empty at the physical end. They hold until the
  // next read.
  int TakeRest(std::string_view* bytes);
  // The key the test gave the line Next hands out `later` lines after the
  // next one it hands out from the list of the current part; false when
  // there is none.
  bool UpcomingKey(size_t later, std::uint32_t* key) const;

 private:
  static constexpr size_t kPart = size_t{256} * 1024;
  static constexpr size_t kDepth = 2;  // parts read ahead at once

  // A line the sorting lists: one the test refused, or one with a tab.
  // Positions in its part.
  struct Line {
    size_t begin;
    size_t cr;    // the first byte of its line end (a CR or an LF)
    size_t next;  // where the line after it begins
    std::uint32_t key;
    bool tab;
  };
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  // One read of the file, and how it is sorted out. A part being read
  // ahead belongs to its job until its ticket is waited for.
  struct Part {
    std::unique_ptr<char, Free> memory;  // kPart bytes and a NUL after the last read
    size_t got = 0;
    int failure = 0;
    LineMarks marks;
    size_t stop = 0;  // the first NUL or Ctrl-Z; got when there is none
    // With a test: the lines from `begin` to `end` were put to it, and
    // those it did not pass as they are, in order, are listed.
    bool tested = false;
    bool sort_failed = false;  // no memory to sort it out in its job
    size_t begin = 0;
    size_t end = 0;
    std::vector<Line> listed;
    WorkQueue::Ticket ticket = 0;
    const char* data() const { return memory.get(); }
  };

  // Reads a part (at `offset`, or at the position when it is negative)
  // and sorts it out; `starts_line`: its first byte begins a line.
  static void Read(Part* part, int fd, long long offset, const LineTest* test, bool starts_line);
  static void Sort(Part* part, const LineTest* test, bool starts_line);
  // The next part, read ahead or here; *more is false at the physical end.
  int Refill(bool* more);
  void ReadAhead();
  Part Spare();
  void Recycle(Part&& part);
  // With the read position among the lines sorted out (true): copies
  // those the test passed to `to`, up to the next listed one, which it
  // hands out (*handed).
  bool FromSorted(FileWriter* to, std::string_view* line, bool* has_tab, bool* handed);
  // The line at the read position, when it lies whole in the part before
  // any NUL or Ctrl-Z and the byte after its line end's first byte was
  // read too.
  bool LineInView(size_t* cr);
  // Any line, put together byte by byte in *line.
  int SpillLine(std::string* line);
  // The test's answer for a line outside the sorted lines.
  bool Passes(const LineMarks& marks, size_t begin, size_t end) const;

  WorkQueue* const work_;
  int fd_ = -1;
  bool ahead_allowed_ = false;
  bool reading_ahead_ = false;
  long long next_offset_ = 0;  // where the next part read ahead starts
  bool first_ = true;          // the next part is the first
  LineTest test_;
  Part current_;
  std::deque<Part> ahead_;  // in the order of the file
  std::vector<Part> spares_;
  size_t pos_ = 0;             // the read position in the current part
  size_t stop_ = 0;            // the next NUL or Ctrl-Z from pos_ on (once found)
  size_t listed_next_ = 0;     // the first listed line not handed out
  bool end_mark_ = false;      // a Ctrl-Z was met
  bool physical_end_ = false;  // past the last byte
  LineMarks spill_marks_;      // for the test of a line put together
  std::string spilled_;        // the bytes of the line put together last, as read
  std::string_view as_read_;   // the bytes of the line handed out last, as read
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_LINE_READER_H_

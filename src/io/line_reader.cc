#include "io/line_reader.h"

#include <cstring>
#include <new>
#include <utility>

#include "io/errors.h"
#include "io/line_end.h"
#include "platform/open.h"

namespace echoreap {

namespace {

constexpr char kCtrlZ = 0x1A;

// The first NUL or Ctrl-Z at or after `from`; the NUL after the last byte
// read ends the search.
size_t NextStop(const char* data, size_t from) {
  return static_cast<size_t>(strchrnul(data + from, kCtrlZ) - data);
}

}  // namespace

void LineReader::Start(int fd, bool ahead) {
  Stop();
  fd_ = fd;
  ahead_allowed_ = ahead;
}

void LineReader::Stop() {
  while (!ahead_.empty()) {
    work_->Wait(ahead_.front().ticket);
    Recycle(std::move(ahead_.front()));
    ahead_.pop_front();
  }
  Recycle(std::move(current_));
  current_ = Part();
  fd_ = -1;
  ahead_allowed_ = reading_ahead_ = false;
  next_offset_ = 0;
  first_ = true;
  test_ = nullptr;
  pos_ = stop_ = listed_next_ = 0;
  end_mark_ = physical_end_ = false;
  as_read_ = std::string_view();
}

LineReader::Part LineReader::Spare() {
  if (spares_.empty()) {
    Part part;
    part.memory.reset(static_cast<char*>(std::aligned_alloc(4096, kPart + 4096)));
    if (!part.memory) throw std::bad_alloc();
    return part;
  }
  Part part = std::move(spares_.back());
  spares_.pop_back();
  return part;
}

void LineReader::Recycle(Part&& part) {
  if (!part.memory || spares_.size() > kDepth) return;
  part.got = 0;
  part.ticket = 0;
  spares_.push_back(std::move(part));
}

void LineReader::Read(Part* part, int fd, long long offset, const LineTest* test,
                      bool starts_line) {
  char* into = part->memory.get();
  part->got = 0;
  part->failure =
      offset < 0 ? host::ReadInto(fd, into, kPart, &part->got)
                 : host::ReadAt(fd, static_cast<std::uint64_t>(offset), into, kPart, &part->got);
  if (part->failure != 0) part->got = 0;
  into[part->got] = '\0';
  part->sort_failed = false;
  try {
    Sort(part, test, starts_line);
  } catch (const std::bad_alloc&) {
    part->sort_failed = true;  // sorted out again by the run, which may fail as it fails
  }
}

void LineReader::Sort(Part* part, const LineTest* test, bool starts_line) {
  const char* data = part->data();
  const size_t got = part->got;
  part->listed.clear();
  part->begin = part->end = 0;
  part->marks.Mark(data, got);
  part->stop = NextStop(data, 0);
  part->tested = test != nullptr && *test;
  if (!part->tested) return;
  // A part that begins inside a line begun before it: its lines are those
  // after its first line end. Lines end before its first NUL or Ctrl-Z.
  const LineMarks& marks = part->marks;
  const size_t stop = part->stop;
  size_t at = 0;
  if (!starts_line) {
    size_t first = marks.NextLineEnd(0, stop);
    if (first >= stop || first + 1 >= got) return;
    at = first + LineEndLength(data + first);
  }
  part->begin = at;
  for (;;) {
    size_t cr = marks.NextLineEnd(at, stop);
    if (cr >= stop || cr + 1 >= got) break;
    const bool tab = marks.TabIn(at, cr);
    const size_t next = cr + LineEndLength(data + cr);
    std::uint32_t key = 0;
    if (tab || !(*test)(LineWords(marks, at, cr), &key)) {
      part->listed.push_back(Line{at, cr, next, key, tab});
    }
    at = next;
  }
  part->end = at;
}

void LineReader::ReadAhead() {
  Part part = Spare();
  ahead_.push_back(std::move(part));
  Part* into = &ahead_.back();
  const long long offset = next_offset_;
  next_offset_ += static_cast<long long>(kPart);
  // The deque keeps the part in place while others are added and taken.
  into->ticket = work_->Schedule(
      0, [into, fd = fd_, offset, test = &test_] { Read(into, fd, offset, test, false); });
}

int LineReader::Refill(bool* more) {
  *more = false;
  if (physical_end_) return 0;
  Recycle(std::move(current_));
  current_ = Part();
  pos_ = stop_ = listed_next_ = 0;
  if (reading_ahead_) {
    work_->Wait(ahead_.front().ticket);
    current_ = std::move(ahead_.front());
    ahead_.pop_front();
    if (current_.sort_failed) Sort(&current_, &test_, false);
  } else {
    current_ = Spare();
    Read(&current_, fd_, -1, &test_, first_);
    if (current_.sort_failed) Sort(&current_, &test_, first_);
    first_ = false;
    if (ahead_allowed_ && current_.got == kPart) {
      // A file longer than one part: the parts after it are read ahead, at
      // their places in the file. A file read whole by one part needs no
      // thread.
      reading_ahead_ = true;
      next_offset_ = static_cast<long long>(host::PositionOf(fd_));
      for (size_t k = 0; k < kDepth; ++k) ReadAhead();
    }
  }
  if (current_.failure != 0) return current_.failure;
  stop_ = current_.stop;
  if (current_.got == 0) {
    physical_end_ = true;
    return 0;
  }
  // The part after the last one read ahead; one that came back short is
  // the end of the file, and what was started after it meets the end too.
  if (reading_ahead_ && current_.got == kPart) ReadAhead();
  *more = true;
  return 0;
}

bool LineReader::Passes(const LineMarks& marks, size_t begin, size_t end) const {
  std::uint32_t key = 0;
  return test_(LineWords(marks, begin, end), &key);
}

bool LineReader::LineInView(size_t* cr) {
  const Part& part = current_;
  if (end_mark_ || pos_ >= part.got) return false;
  if (stop_ < pos_) stop_ = NextStop(part.data(), pos_);
  *cr = part.marks.NextLineEnd(pos_, stop_);
  return *cr < stop_ && *cr + 1 < part.got;
}

bool LineReader::FromSorted(FileWriter* to, std::string_view* line, bool* has_tab, bool* handed) {
  const Part& part = current_;
  if (!part.tested || end_mark_ || pos_ < part.begin || pos_ >= part.end) return false;
  const char* data = part.data();
  while (listed_next_ < part.listed.size() && part.listed[listed_next_].begin < pos_) {
    ++listed_next_;
  }
  const bool some = listed_next_ < part.listed.size();
  const size_t until = some ? part.listed[listed_next_].begin : part.end;
  if (until > pos_) {
    to->Append(std::string_view(data + pos_, until - pos_));
    pos_ = until;
    return true;
  }
  const Line& listed = part.listed[listed_next_++];
  const std::string_view text(data + listed.begin, listed.cr - listed.begin);
  pos_ = listed.next;
  as_read_ = std::string_view(text.data(), listed.next - listed.begin);
  *line = text;
  *has_tab = listed.tab;
  *handed = true;
  return true;
}

int LineReader::Next(FileWriter* to, std::string_view* line, std::string* spill, bool* has_tab) {
  const bool copying = to != nullptr && test_;
  for (;;) {
    // The lines sorted out: those the test passed go in one step, up to
    // the next listed one.
    bool handed = false;
    if (copying && FromSorted(to, line, has_tab, &handed)) {
      if (handed) return 0;
      continue;
    }
    // A line that lies whole in the part, found with its marks; else any
    // other line, put together.
    size_t cr;
    const LineMarks* marks = &current_.marks;
    size_t begin = pos_;
    if (LineInView(&cr)) {
      pos_ = cr + LineEndLength(current_.data() + cr);
      *line = std::string_view(current_.data() + begin, cr - begin);
      as_read_ = std::string_view(line->data(), pos_ - begin);
      *has_tab = marks->TabIn(begin, cr);
    } else {
      if (int rc = SpillLine(spill)) return rc;
      as_read_ = spilled_;
      *line = *spill;
      *has_tab = spill->find('\t') != std::string::npos;
      if (copying && !*has_tab) spill_marks_.Mark(spill->data(), spill->size());
      marks = &spill_marks_;
      begin = 0;
    }
    if (copying && !*has_tab && Passes(*marks, begin, begin + line->size())) {
      to->Append(as_read_);
      continue;
    }
    return 0;
  }
}

int LineReader::SpillLine(std::string* line) {
  bool at_end;
  if (int rc = AtEnd(&at_end)) return rc;
  if (at_end) return kInputPastEnd;
  line->clear();
  // The line's bytes as they lie in the file go to spilled_ beside it.
  spilled_.clear();
  for (;;) {
    if (pos_ >= current_.got) {
      bool more;
      if (int rc = Refill(&more)) return rc;
      if (!more) return 0;  // the physical end ends the last line
    }
    const char* data = current_.data();
    if (stop_ < pos_) stop_ = NextStop(data, pos_);
    // The next line end, or the NUL or Ctrl-Z before it, or the end of the
    // part.
    const size_t p = current_.marks.NextLineEnd(pos_, stop_);
    line->append(data + pos_, p - pos_);
    spilled_.append(data + pos_, p - pos_);
    pos_ = p;
    if (p == current_.got) continue;
    const char c = data[p];
    if (c == kCtrlZ) {
      // Ctrl-Z marks the end of a DOS text file; nothing after it is read.
      end_mark_ = true;
      return 0;
    }
    spilled_ += c;
    ++pos_;
    if (c == '\0') continue;
    if (c == '\r') {
      if (pos_ >= current_.got) {
        bool more;
        if (int rc = Refill(&more)) return rc;
      }
      if (pos_ < current_.got && current_.data()[pos_] == '\n') {
        ++pos_;
        spilled_ += '\n';
      }
    }
    return 0;
  }
}

int LineReader::AtEnd(bool* at_end) {
  *at_end = true;
  if (end_mark_) return 0;
  if (pos_ >= current_.got) {
    bool more;
    if (int rc = Refill(&more)) return rc;
    if (!more) return 0;
  }
  *at_end = current_.data()[pos_] == kCtrlZ;
  if (*at_end) end_mark_ = true;
  return 0;
}

int LineReader::TakeRest(std::string_view* bytes) {
  *bytes = std::string_view();
  if (pos_ >= current_.got) {
    bool more;
    if (int rc = Refill(&more)) return rc;
    if (!more) return 0;
  }
  *bytes = std::string_view(current_.data() + pos_, current_.got - pos_);
  pos_ = current_.got;
  return 0;
}

int LineReader::ReadRest(std::string* bytes) {
  for (;;) {
    if (pos_ < current_.got) {
      bytes->append(current_.data() + pos_, current_.got - pos_);
      pos_ = current_.got;
    }
    bool more;
    if (int rc = Refill(&more)) return rc;
    if (!more) return 0;
  }
}

bool LineReader::UpcomingKey(size_t later, std::uint32_t* key) const {
  const Part& part = current_;
  if (!part.tested) return false;
  size_t index = listed_next_;
  while (index < part.listed.size() && part.listed[index].begin < pos_) ++index;
  index += later;
  if (index >= part.listed.size()) return false;
  *key = part.listed[index].key;
  return true;
}

}  // namespace echoreap

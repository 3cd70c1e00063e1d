#include "io/prefetcher.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#include "io/line_end.h"
#include "platform/open.h"

namespace echoreap {

Prefetcher::~Prefetcher() {
  if (threads_.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Prefetcher::Start(int fd, std::uint64_t offset, ReadAhead::Block block, size_t count,
                       const Copied* copied) {
  // A thread that cannot be had leaves the parts to those there are, or,
  // with none, to Start itself.
  while (threads_.size() < kThreads && !no_threads_) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      no_threads_ = true;
    }
  }
  size_t need = ReadAhead::kHead + count + 1;
  if (block.capacity < need || !block.memory) {
    size_t capacity = (need + 4095) / 4096 * 4096;
    block.memory.reset(static_cast<char*>(std::aligned_alloc(4096, capacity)));
    if (!block.memory) throw std::bad_alloc();
    block.capacity = capacity;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Part part;
    part.fd = fd;
    part.offset = offset;
    part.count = count;
    part.copied = copied;
    part.block = std::move(block);
    parts_.push_back(std::move(part));
  }
  ++started_;
  if (threads_.empty()) {
    Part& here = parts_.back();
    here.taken = true;
    ReadPart(here, marks_);
    here.done = true;
    return;
  }
  changed_.notify_all();
}

int Prefetcher::Finish(size_t* got, ReadAhead::Block* block, AheadLines* lines) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return parts_.front().done; });
  Part part = std::move(parts_.front());
  parts_.pop_front();
  --started_;
  *got = part.got;
  *block = std::move(part.block);
  *lines = std::move(part.lines);
  return part.failure;
}

void Prefetcher::Work() {
  LineMarks marks;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Part* next = nullptr;
    changed_.wait(lock, [&] {
      for (Part& part : parts_) {
        if (!part.taken) {
          next = &part;
          return true;
        }
      }
      return stopping_;
    });
    if (next == nullptr) return;
    next->taken = true;
    // A deque keeps the part in place while others are added or taken.
    lock.unlock();
    ReadPart(*next, marks);
    lock.lock();
    next->done = true;
    changed_.notify_all();
  }
}

void Prefetcher::ReadPart(Part& part, LineMarks& marks) {
  char* into = part.block.memory.get() + ReadAhead::kHead;
  part.got = 0;
  part.failure = host::ReadAt(part.fd, part.offset, into, part.count, &part.got);
  if (part.failure != 0) part.got = 0;
  into[part.got] = '\0';
  if (part.copied == nullptr || part.got == 0) return;
  try {
    LookAtLines(part, marks);
  } catch (const std::bad_alloc&) {
    // Without the memory to list them, the part's lines are read the
    // usual way.
    part.lines = AheadLines();
    part.lines.stopped = true;
  }
}

void Prefetcher::LookAtLines(Part& part, LineMarks& marks) {
  const char* data = part.block.memory.get() + ReadAhead::kHead;
  const size_t got = part.got;
  AheadLines& lines = part.lines;
  // Lines end before the first NUL or Ctrl-Z; the NUL after the part ends
  // the search for them.
  size_t stop = static_cast<size_t>(strchrnul(data, '\x1A') - data);
  lines.stop = stop;
  lines.stop_known = true;
  marks.Mark(data, got);
  // The part begins inside a line that began before it: its lines are
  // those after its first line end.
  size_t first = marks.NextLineEnd(0, stop);
  if (first >= stop) {
    lines.stopped = stop < got;
    return;
  }
  if (first + 1 >= got) return;
  size_t at = first + LineEndLength(data + first);
  lines.begin = at;
  size_t tab = 0;
  bool tab_known = false;
  for (;;) {
    size_t cr = marks.NextLineEnd(at, stop);
    if (cr >= stop) {
      lines.stopped = stop < got;
      break;
    }
    if (cr + 1 >= got) break;
    if (!tab_known || tab < at) {
      const void* found = std::memchr(data + at, '\t', got - at);
      tab = found == nullptr ? got : static_cast<size_t>(static_cast<const char*>(found) - data);
      tab_known = true;
    }
    bool has_tab = tab < cr;
    size_t next = cr + LineEndLength(data + cr);
    std::uint32_t key = 0;
    if (has_tab || !(*part.copied)(LineWords(marks, at, cr), &key)) {
      lines.listed.push_back(AheadLines::Line{at, cr, next, has_tab, key});
    }
    at = next;
  }
  lines.end = at;
}

}  // namespace echoreap

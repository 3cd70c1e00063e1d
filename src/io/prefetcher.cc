#include "io/prefetcher.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/open.h"

namespace echoreap {

Prefetcher::~Prefetcher() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Prefetcher::Start(int fd, ReadAhead::Block block, size_t count, const Copied* copied) {
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  size_t need = ReadAhead::kHead + count + 1;
  if (block.capacity < need || !block.memory) {
    block.memory.reset(static_cast<char*>(std::aligned_alloc(4096, (need + 4095) / 4096 * 4096)));
    if (!block.memory) throw std::bad_alloc();
    block.capacity = (need + 4095) / 4096 * 4096;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    count_ = count;
    copied_ = copied;
    block_ = std::move(block);
    started_ = true;
    done_ = false;
  }
  busy_ = true;
  changed_.notify_all();
}

int Prefetcher::Finish(size_t* got, ReadAhead::Block* block, AheadLines* lines) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return done_; });
  busy_ = false;
  done_ = false;
  *got = got_;
  *block = std::move(block_);
  *lines = std::move(lines_);
  lines_ = AheadLines();
  return failure_;
}

void Prefetcher::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return started_ || stopping_; });
    if (!started_) return;
    started_ = false;
    // The part belongs to this thread until it is marked done.
    lock.unlock();
    ReadPart();
    lock.lock();
    done_ = true;
    changed_.notify_all();
  }
}

void Prefetcher::ReadPart() {
  char* into = block_.memory.get() + ReadAhead::kHead;
  got_ = 0;
  failure_ = host::ReadInto(fd_, into, count_, &got_);
  if (failure_ != 0) got_ = 0;
  into[got_] = '\0';
  lines_ = AheadLines();
  if (copied_ != nullptr && got_ > 0) LookAtLines();
}

void Prefetcher::LookAtLines() {
  const char* data = block_.memory.get() + ReadAhead::kHead;
  // Lines end before the first NUL or Ctrl-Z; the NUL after the part ends
  // the search for them.
  size_t stop = static_cast<size_t>(strchrnul(data, '\x1A') - data);
  lines_.stop = stop;
  lines_.stop_known = true;
  marks_.Mark(data, got_);
  // The part begins inside a line that began before it: its lines are
  // those after its first line end.
  size_t first = marks_.NextCr(0, stop);
  if (first >= stop) {
    lines_.stopped = stop < got_;
    return;
  }
  if (first + 1 >= got_) return;
  size_t at = first + (data[first + 1] == '\n' ? 2 : 1);
  lines_.begin = at;
  size_t tab = 0;
  bool tab_known = false;
  for (;;) {
    size_t cr = marks_.NextCr(at, stop);
    if (cr >= stop) {
      lines_.stopped = stop < got_;
      break;
    }
    if (cr + 1 >= got_) break;
    if (!tab_known || tab < at) {
      const void* found = std::memchr(data + at, '\t', got_ - at);
      tab = found == nullptr ? got_ : static_cast<size_t>(static_cast<const char*>(found) - data);
      tab_known = true;
    }
    bool has_tab = tab < cr;
    bool crlf = data[cr + 1] == '\n';
    size_t next = cr + (crlf ? 2 : 1);
    if (has_tab || !crlf || !(*copied_)(LineWords(marks_, at, cr))) {
      lines_.listed.push_back(AheadLines::Line{at, cr, next, has_tab});
    }
    at = next;
  }
  lines_.end = at;
}

}  // namespace echoreap

#include "io/read_ahead.h"

#include <cstring>
#include <new>

namespace echoreap {

char* ReadAhead::Prepare(size_t taken, size_t count) {
  if (taken > size_) taken = size_;
  size_t rest = size_ - taken;
  size_t start = (rest + kPage - 1) / kPage * kPage;  // the page boundary after the rest
  size_t need = start + count + 1;  // and the NUL after the last byte
  const char* from = data() + taken;
  if (need > capacity_) {
    size_t capacity = (need + kPage - 1) / kPage * kPage;
    std::unique_ptr<char, Free> block(static_cast<char*>(std::aligned_alloc(kPage, capacity)));
    if (!block) throw std::bad_alloc();
    if (rest > 0) std::memcpy(block.get() + start - rest, from, rest);
    block_ = std::move(block);
    capacity_ = capacity;
  } else if (rest > 0) {
    std::memmove(block_.get() + start - rest, from, rest);
  }
  base_ = start - rest;
  size_ = rest;
  block_.get()[start] = '\0';
  return block_.get() + start;
}

}  // namespace echoreap

#include "io/read_ahead.h"

#include <cstring>
#include <new>

namespace echoreap {

char* ReadAhead::Prepare(size_t taken, size_t count) {
  if (taken > size_) taken = size_;
  size_t rest = size_ - taken;
  size_t start = (rest + kPage - 1) / kPage * kPage;  // the page boundary after the rest
  size_t need = start + count + 1;                    // and the NUL after the last byte
  size_t next = NextBlock();
  const char* from = data() + taken;
  if (need > capacities_[next]) {
    size_t capacity = (need + kPage - 1) / kPage * kPage;
    std::unique_ptr<char, Free> block(static_cast<char*>(std::aligned_alloc(kPage, capacity)));
    if (!block) throw std::bad_alloc();
    blocks_[next] = std::move(block);
    capacities_[next] = capacity;
  }
  char* block = blocks_[next].get();
  if (rest > 0) std::memcpy(block + start - rest, from, rest);  // the blocks never overlap
  current_ = next;
  ++filling_;
  base_ = start - rest;
  size_ = rest;
  block[start] = '\0';
  return block + start;
}

ReadAhead::Block ReadAhead::Adopt(size_t taken, Block block, size_t count) {
  if (taken > size_) taken = size_;
  size_t rest = size_ - taken;
  size_t next = NextBlock();
  const char* from = data() + taken;
  if (rest > kHead) {
    // A rest longer than the room before: both go to a block of their own,
    // as Prepare would place them.
    char* into = Prepare(taken, count);
    std::memcpy(into, block.memory.get() + kHead, count);
    Commit(count);
    return block;
  }
  char* memory = block.memory.get();
  if (rest > 0) std::memcpy(memory + kHead - rest, from, rest);  // the blocks never overlap
  Block old{std::move(blocks_[next]), capacities_[next]};
  blocks_[next] = std::move(block.memory);
  capacities_[next] = block.capacity;
  current_ = next;
  ++filling_;
  base_ = kHead - rest;
  size_ = rest + count;
  memory[kHead + count] = '\0';
  return old;
}

}  // namespace echoreap

// The read-ahead of an open file: the bytes read from the host and not yet
// taken.
//
// Each read from the host lands on a page boundary: the bytes still unread
// are moved to lie just before one. The kernel copies a page from its cache
// to a page-aligned place much faster than to an arbitrary one on some
// processors, and the copy is most of what reading costs.
//
// Blocks of memory take turns: each read fills the block the oldest
// filling lies in, so the bytes of a filling stay where they were through
// the next kBlocks - 1 fillings. A line copied unchanged to another file can
// thus be written from where it was read, once the lines after it are
// known, and while later lines are read.
#ifndef ECHOREAP_IO_READ_AHEAD_H_
#define ECHOREAP_IO_READ_AHEAD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace echoreap {

class ReadAhead {
 public:
  // The bytes read ahead; positions count from data(). Once a read was
  // prepared, a NUL follows the last byte, so a search for a byte that
  // also stops at NUL needs no length.
  const char* data() const { return blocks_[current_].get() + base_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data()[i]; }

  static constexpr size_t kBlocks = 7;
  // Counts the fillings: bytes of filling g stay in place through filling
  // g + kBlocks - 1 and are overwritten by g + kBlocks.
  std::uint64_t Filling() const { return filling_; }
  // The block the next filling takes.
  size_t NextBlock() const { return (current_ + 1) % kBlocks; }
  // The block of filling `filling`, one of the last kBlocks.
  size_t BlockOf(std::uint64_t filling) const {
    return (current_ + kBlocks - static_cast<size_t>((filling_ - filling) % kBlocks)) % kBlocks;
  }
  // True when [from, from + count) lies in the bytes read ahead.
  bool Holds(const char* from, size_t count) const {
    auto at = reinterpret_cast<std::uintptr_t>(from);
    auto begin = reinterpret_cast<std::uintptr_t>(data());
    return size_ > 0 && at >= begin && count <= size_ && at - begin <= size_ - count;
  }

  // Drops the first `taken` bytes and makes room for `count` more after the
  // rest, starting on a page boundary; returns where they go. Commit tells
  // how many arrived.
  char* Prepare(size_t taken, size_t count);
  // A block of memory, as Adopt takes and gives them.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  struct Block {
    std::unique_ptr<char, Free> memory;
    size_t capacity = 0;
  };
  // Room before the bytes read into a block for Adopt, for the unread ones.
  static constexpr size_t kHead = size_t{16} * 1024;
  // Makes `block`, where `count` bytes were read at kHead, the next
  // filling, as Prepare and Commit would: the first `taken` bytes dropped,
  // the rest moved to lie right before the bytes read. Returns the block it
  // takes the place of.
  Block Adopt(size_t taken, Block block, size_t count);
  void Commit(size_t count) {
    size_ += count;
    blocks_[current_].get()[base_ + size_] = '\0';
  }

 private:
  static constexpr size_t kPage = 4096;

  std::array<std::unique_ptr<char, Free>, kBlocks> blocks_;
  std::array<size_t, kBlocks> capacities_ = {};
  size_t current_ = 0;  // the block data() is in
  std::uint64_t filling_ = 0;
  size_t base_ = 0;  // where data() starts in the current block
  size_t size_ = 0;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_READ_AHEAD_H_

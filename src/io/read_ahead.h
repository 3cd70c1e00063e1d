// The read-ahead of an open file: the bytes read from the host and not yet
// taken, in one block of memory.
//
// Each read from the host lands on a page boundary of the block: the bytes
// still unread are moved to lie just before one. The kernel copies a page
// from its cache to a page-aligned place much faster than to an arbitrary
// one on some processors, and the copy is most of what reading costs.
#ifndef ECHOREAP_IO_READ_AHEAD_H_
#define ECHOREAP_IO_READ_AHEAD_H_

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace echoreap {

class ReadAhead {
 public:
  // The bytes read ahead; positions count from data(). Once a read was
  // prepared, a NUL follows the last byte, so a search for a byte that
  // also stops at NUL needs no length.
  const char* data() const { return block_.get() + base_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](size_t i) const { return data()[i]; }

  // Drops the first `taken` bytes and makes room for `count` more after the
  // rest, starting on a page boundary; returns where they go. Commit tells
  // how many arrived.
  char* Prepare(size_t taken, size_t count);
  void Commit(size_t count) {
    size_ += count;
    block_.get()[base_ + size_] = '\0';
  }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  static constexpr size_t kPage = 4096;

  std::unique_ptr<char, Free> block_;
  size_t capacity_ = 0;
  size_t base_ = 0;  // where data() starts in the block
  size_t size_ = 0;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_READ_AHEAD_H_

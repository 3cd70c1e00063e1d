// Where the line ends (CRs), the tabs and the blanks of a block of text
// lie, one bit per byte, found in one pass over the block: the one scanner
// of line ends and tabs of the line reader.
//
// A large areas file is mostly lines copied as they are, and each of them
// must still be looked at: where it ends, whether it holds a tab, and how
// many words it has. With the bits at hand a line costs a few word
// operations instead of a search through its bytes for each question.
#ifndef ECHOREAP_IO_LINE_MARKS_H_
#define ECHOREAP_IO_LINE_MARKS_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace echoreap {

class LineMarks {
 public:
  // Marks the line ends (their CRs and LFs), tabs and blanks of the `size`
  // bytes at `data`, which must stay where they are while the marks are
  // used.
  void Mark(const char* data, size_t size);
  const char* data() const { return data_; }
  size_t size() const { return size_; }

  // The position of the first byte that begins a line end (io/line_end.h)
  // at or after `from` and before `limit` (at most size()); `limit` when
  // there is none. A CR LF is marked twice: `from` lies past a line end
  // found before.
  size_t NextLineEnd(size_t from, size_t limit) const { return Next(end_, from, limit); }
  // True when a tab lies at or after `from` and before `limit`.
  bool TabIn(size_t from, size_t limit) const { return Next(tab_, from, limit) < limit; }
  // The blanks of the 64 bytes from `from` on, bit i for byte from + i.
  // Bytes past the block count as no blanks.
  std::uint64_t BlanksFrom(size_t from) const {
    size_t k = from / 64;
    unsigned shift = static_cast<unsigned>(from % 64);
    if (k >= blank_.size()) return 0;
    std::uint64_t bits = blank_[k] >> shift;
    if (shift != 0 && k + 1 < blank_.size()) bits |= blank_[k + 1] << (64 - shift);
    return bits;
  }

 private:
  static size_t Next(const std::vector<std::uint64_t>& bits, size_t from, size_t limit) {
    if (from >= limit) return limit;
    size_t k = from / 64;
    std::uint64_t word = bits[k] & (~std::uint64_t{0} << (from % 64));
    while (word == 0) {
      if (++k * 64 >= limit) return limit;
      word = bits[k];
    }
    size_t at = k * 64 + static_cast<size_t>(std::countr_zero(word));
    return at < limit ? at : limit;
  }

  const char* data_ = nullptr;
  size_t size_ = 0;
  std::vector<std::uint64_t> end_;    // bit i of word i / 64: byte i is a CR or an LF
  std::vector<std::uint64_t> tab_;    // the same for a tab
  std::vector<std::uint64_t> blank_;  // the same for a blank
};

// One line of a marked block: its text, and the blanks of its bytes from the
// marks.
class LineWords {
 public:
  LineWords(const LineMarks& marks, size_t begin, size_t end)
      : marks_(&marks), begin_(begin), end_(end) {}
  std::string_view text() const { return std::string_view(marks_->data() + begin_, end_ - begin_); }
  // The blanks of the 64 bytes of the line from position `from` on (bit i
  // for byte from + i); the bits past the line's end are set, as if blanks.
  std::uint64_t BlanksFrom(size_t from) const {
    std::uint64_t bits = marks_->BlanksFrom(begin_ + from);
    size_t left = end_ - begin_ - from;
    if (left < 64) bits |= ~std::uint64_t{0} << left;
    return bits;
  }

 private:
  const LineMarks* marks_;
  size_t begin_;
  size_t end_;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_LINE_MARKS_H_

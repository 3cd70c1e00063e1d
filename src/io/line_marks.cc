/*
 * Turns a block of text into three bit maps, of line-end bytes, tabs and blanks, where byte 64 * k
 * + i of the block is bit i of word k. A CR LF sets two bits in the first map. Mark keeps the
 * pointer and copies no text, so the block must stay in place while the marks are used with it.
 */
#include "io/line_marks.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/line_end.h"

namespace echoreap {

namespace {

// The bits of the bytes of the 64 at `p` that begin line ends (CRs and
// LFs), tabs and blanks.
void Mark64(const char* p, std::uint64_t* ends, std::uint64_t* tabs, std::uint64_t* blanks) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i blank = _mm_set1_epi8(' ');
  std::uint64_t c = 0, t = 0, b = 0;
  for (size_t i = 0; i < 4; ++i) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    auto end_bits = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    auto tab_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tab)));
    auto blank_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
    // Each step fills 16 bits: a tab at byte 37 is bit 5 of the mask for i = 2 and moves up by 32
    // to bit 37.
    c |= static_cast<std::uint64_t>(end_bits) << (16 * i);
    t |= static_cast<std::uint64_t>(tab_bits) << (16 * i);
    b |= static_cast<std::uint64_t>(blank_bits) << (16 * i);
  }
#else
  std::uint64_t c = 0, t = 0, b = 0;
  for (size_t i = 0; i < 64; ++i) {
    if (BeginsLineEnd(p[i])) c |= std::uint64_t{1} << i;
    if (p[i] == '\t') t |= std::uint64_t{1} << i;
    if (p[i] == ' ') b |= std::uint64_t{1} << i;
  }
#endif
  *ends = c;
  *tabs = t;
  *blanks = b;
}

}  // namespace

void LineMarks::Mark(const char* data, size_t size) {
  data_ = data;
  size_ = size;
  size_t words = (size + 63) / 64;
  end_.resize(words);
  tab_.resize(words);
  blank_.resize(words);
  size_t whole = size / 64;
  for (size_t k = 0; k < whole; ++k) Mark64(data + 64 * k, &end_[k], &tab_[k], &blank_[k]);
  if (whole < words) {
    // Mark64 reads 64 bytes whatever is left, so the rest is copied out to avoid reading past the
    // block. With 100 bytes, one word is marked in place and 36 bytes go through the tail.
    char tail[64] = {};  // no line end, tab or blank after the last byte
    std::memcpy(tail, data + 64 * whole, size - 64 * whole);
    Mark64(tail, &end_[whole], &tab_[whole], &blank_[whole]);
  }
}

}  // namespace echoreap

// Where a line of a text file ends: at CR LF, at CR alone and at LF alone.
//
// Every reader of text lines (the line reader, the read-ahead's sorting of
// lines, the marks of a block) ends its lines by this one rule, so that a
// file written on a DOS node (CR LF), on Linux (LF) or by an old editor (CR)
// gives the same lines.
#ifndef ECHOREAP_IO_LINE_END_H_
#define ECHOREAP_IO_LINE_END_H_

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace echoreap {

// True for a byte that begins a line end.
inline bool BeginsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The length of the line end that begins at `at` (a CR or an LF): 2 for CR
// LF, else 1. The byte after it must be readable.
inline size_t LineEndLength(const char* at) { return at[0] == '\r' && at[1] == '\n' ? 2 : 1; }

// The first byte in [begin, end) that begins a line end, or `end`. Sixteen
// bytes are looked at in one step where the processor can.
inline const char* FindLineEnd(const char* begin, const char* end) {
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto found = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
    if (found != 0) return p + std::countr_zero(found);
  }
#endif
  while (p < end && !BeginsLineEnd(*p)) ++p;
  return p;
}

}  // namespace echoreap

#endif  // ECHOREAP_IO_LINE_END_H_

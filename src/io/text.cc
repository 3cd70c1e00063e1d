/*
 * Cuts, searches, pads, trims and folds byte strings, holding no state between calls. The
 * functions that cut or trim return new strings that own their bytes, while Overwrite,
 * UpperCaseInPlace and TabsToBlanks change the caller's string and keep its length. Where a
 * position or count is checked, the check comes before the cast to size_t, which would turn a
 * negative number into a huge one.
 */
#include "io/text.h"

#include <algorithm>
#include <cstring>

#include "io/errors.h"

namespace echoreap {

std::string Substring(std::string_view text, long start, long count) {
  if (start < 1 || count < 0) RaiseError(kIllegalFunctionCall);
  if (static_cast<size_t>(start) > text.size()) return std::string();
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

std::string LeftPart(std::string_view text, long n) {
  if (n < 0) RaiseError(kIllegalFunctionCall);
  return std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string RightPart(std::string_view text, long n) {
  if (n < 0) RaiseError(kIllegalFunctionCall);
  // Capping k at the text's size keeps the subtraction below from wrapping around.
  size_t k = std::min(text.size(), static_cast<size_t>(n));
  return std::string(text.substr(text.size() - k));
}

long FindText(std::string_view text, std::string_view pattern, long start) {
  if (start < 1) RaiseError(kIllegalFunctionCall);
  if (text.empty() || static_cast<size_t>(start) > text.size()) return 0;
  // The search is zero-based: "BC" in "ABCABC" from start 3 is sought from offset 2, found at 4
  // and returned as 5.
  size_t at = text.find(pattern, static_cast<size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<long>(at) + 1;
}

void Overwrite(std::string& target, long start, long count, std::string_view source) {
  if (start < 1 || count < 0 || static_cast<size_t>(start) > target.size()) {
    RaiseError(kIllegalFunctionCall);
  }
  size_t from = static_cast<size_t>(start - 1);
  // For target "ABCDEF", start 5, count 4 and source "xyz", n is min(4, 3, 2) = 2, which gives
  // "ABCDxy".
  size_t n = std::min({static_cast<size_t>(count), source.size(), target.size() - from});
  target.replace(from, n, source.substr(0, n));
}

std::string Repeat(long n, char byte) {
  if (n < 0) RaiseError(kIllegalFunctionCall);
  return std::string(static_cast<size_t>(n), byte);
}

std::string SetField(long width, std::string_view text) {
  std::string field(text.substr(0, static_cast<size_t>(width)));
  field.resize(static_cast<size_t>(width), ' ');
  return field;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  UpperCaseInPlace(out);
  return out;
}

void UpperCaseInPlace(std::string& text) {
  for (char& c : text) c = Upper(c);
}

std::string TrimLeft(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  return i == std::string_view::npos ? std::string() : std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
  size_t i = text.find_last_not_of(' ');
  return i == std::string_view::npos ? std::string() : std::string(text.substr(0, i + 1));
}

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

void TabsToBlanks(std::string& text) {
  // Most lines hold no tab: memchr finds that out fastest.
  char* p = text.data();
  char* end = p + text.size();
  // After a tab in the last byte p equals end, so the search covers zero bytes and ends the loop.
  while ((p = static_cast<char*>(std::memchr(p, '\t', static_cast<size_t>(end - p)))) != nullptr) {
    *p++ = ' ';
  }
}

bool HoldsControlCharacter(std::string_view text) {
  for (char c : text) {
    // Where char is signed, bytes from 80h up would be negative and pass for control characters
    // without this cast.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
  // Equal sizes also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

}  // namespace echoreap

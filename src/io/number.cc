#include "io/number.h"

#include <cmath>
#include <cstdlib>

#include "io/errors.h"

namespace echoreap {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks, tabs, line feeds and CRs inside a decimal number count as absent.
bool IsNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Checks a type mark standing after a number (blanks aside): 13 for one
// that does not suit the number, 0 otherwise. `integral` tells whether the
// number was written without decimal point or exponent.
int CheckTypeMark(std::string_view text, size_t pos, bool integral, double value) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return 0;
  char mark = text[pos];
  if (mark == '%') {
    if (!integral || value < -32768.0 || value > 32767.0) return kTypeMismatch;
  } else if (mark == '&') {
    if (!integral) return kTypeMismatch;
  }
  return 0;
}

// The &H / &O forms; `pos` is just past the ampersand.
int ReadRadixNumber(std::string_view text, size_t pos, double* result) {
  int radix = 8;
  if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h')) {
    radix = 16;
    ++pos;
  } else if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) {
    ++pos;
  }
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    int digit = HexDigitValue(text[pos]);
    if (digit < 0 || digit >= radix) break;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return kOverflow;
  }
  if (value <= 0xFFFF) {
    *result = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  } else {
    *result = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  }
  return CheckTypeMark(text, pos, true, *result);
}

// The common case, a plain run of digits ended by a character that cannot
// continue a number (the "/" of an address, the "-" of a date, the end),
// read directly; false when the text needs the general way.
bool ReadPlainDigits(std::string_view text, size_t pos, double* result) {
  size_t p = pos;
  bool negative = p < text.size() && text[p] == '-';
  if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
  size_t digits_from = p;
  double value = 0;
  while (p < text.size() && IsDigit(text[p]) && p - digits_from < 15) {
    value = value * 10 + (text[p] - '0');
    ++p;
  }
  if (p > digits_from &&
      (p == text.size() ||
       std::string_view("0123456789.EeDd \t\n\r%&#!").find(text[p]) == std::string_view::npos)) {
    *result = negative ? -value : value;
    return true;
  }
  return false;
}

// The characters of a number read from `text` at *pos, without the blanks
// inside it: digits, a fraction and an exponent. *pos ends after what was
// taken, *integral tells whether it had neither fraction nor exponent.
class DecimalReader {
 public:
  DecimalReader(std::string_view text, size_t pos) : text_(text), pos_(pos) {}

  // False when no digit was found.
  bool Read() {
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) number_ += text_[pos_++];
    bool digits = TakeDigits(&number_);
    end_ = pos_;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      std::string part = ".";
      bool fraction = TakeDigits(&part);
      if (digits || fraction) {
        number_ += part;
        digits = true;
        integral_ = false;
        end_ = pos_;
      }
    }
    if (!digits) return false;
    pos_ = end_;
    ReadExponent();
    return true;
  }
  const std::string& number() const { return number_; }
  size_t end() const { return end_; }
  bool integral() const { return integral_; }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && IsNumberSpace(text_[pos_])) ++pos_;
  }
  // Appends the digits from the read position on, blanks inside skipped.
  bool TakeDigits(std::string* into) {
    bool any = false;
    for (;;) {
      SkipSpace();
      if (pos_ >= text_.size() || !IsDigit(text_[pos_])) return any;
      *into += text_[pos_++];
      any = true;
    }
  }
  void ReadExponent() {
    SkipSpace();
    if (pos_ >= text_.size()) return;
    char c = text_[pos_];
    if (c != 'E' && c != 'e' && c != 'D' && c != 'd') return;
    ++pos_;
    integral_ = false;
    std::string exponent;
    SkipSpace();
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      exponent += text_[pos_++];
    }
    if (TakeDigits(&exponent)) number_ += "e" + exponent;
    end_ = pos_;
  }

  std::string_view text_;
  size_t pos_;
  size_t end_ = 0;
  std::string number_;
  bool integral_ = true;
};

}  // namespace

std::string NumberText(long n) {
  std::string text(1, n < 0 ? '-' : ' ');
  text += std::to_string(n < 0 ? -static_cast<long long>(n) : static_cast<long long>(n));
  return text;
}

std::string ConsoleNumber(long n) { return NumberText(n) + " "; }

std::string DecimalText(long n) { return std::to_string(n); }

int TryTextToNumber(std::string_view text, double* value) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  if (pos < text.size() && text[pos] == '&') return ReadRadixNumber(text, pos + 1, value);
  if (ReadPlainDigits(text, pos, value)) return 0;
  // The general way: the number's characters without the blanks inside it,
  // converted by the C library.
  DecimalReader reader(text, pos);
  if (!reader.Read()) {
    *value = 0.0;
    return 0;
  }
  *value = std::strtod(reader.number().c_str(), nullptr);
  if (std::isinf(*value)) return kOverflow;
  return CheckTypeMark(text, reader.end(), reader.integral(), *value);
}

double TextToNumber(std::string_view text) {
  double value = 0;
  if (int rc = TryTextToNumber(text, &value)) RaiseError(rc);
  return value;
}

bool TryToInteger16(double value, std::int16_t* result) {
  double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return false;
  *result = static_cast<std::int16_t>(rounded);
  return true;
}

std::int16_t ToInteger16(double value) {
  std::int16_t result;
  if (!TryToInteger16(value, &result)) RaiseError(kOverflow);
  return result;
}

std::int32_t ToInteger32(double value) {
  double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) RaiseError(kOverflow);
  return static_cast<std::int32_t>(rounded);
}

double Floor(double value) { return std::floor(value); }

std::string HexText(std::int32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::uint32_t v = static_cast<std::uint32_t>(value);
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return out;
}

}  // namespace echoreap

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

// Applies a type mark standing after a number (blanks aside). `integral`
// tells whether the number was written without decimal point or exponent.
void CheckTypeMark(std::string_view text, size_t pos, bool integral, double value) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return;
  char mark = text[pos];
  if (mark == '%') {
    if (!integral || value < -32768.0 || value > 32767.0) RaiseError(kTypeMismatch);
  } else if (mark == '&') {
    if (!integral) RaiseError(kTypeMismatch);
  }
}

double ReadRadixNumber(std::string_view text, size_t pos) {
  // pos is just past the ampersand.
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
    if (value > 0xFFFFFFFFull) RaiseError(kOverflow);
  }
  double result;
  if (value <= 0xFFFF) {
    result = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  } else {
    result = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  }
  CheckTypeMark(text, pos, true, result);
  return result;
}

}  // namespace

std::string NumberText(long n) {
  std::string text(1, n < 0 ? '-' : ' ');
  text += std::to_string(n < 0 ? -static_cast<long long>(n) : static_cast<long long>(n));
  return text;
}

std::string ConsoleNumber(long n) { return NumberText(n) + " "; }

std::string DecimalText(long n) { return std::to_string(n); }

double TextToNumber(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n')) ++pos;
  if (pos < text.size() && text[pos] == '&') return ReadRadixNumber(text, pos + 1);

  // The common case, a plain run of digits ended by a character that cannot
  // continue a number (the "/" of an address, the "-" of a date, the end),
  // is read directly; everything else takes the general way below.
  {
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
      return negative ? -value : value;
    }
  }

  // Gather the number's characters without the blanks inside it, then let
  // the C library convert them.
  std::string number;
  auto skip_space = [&] {
    while (pos < text.size() && IsNumberSpace(text[pos])) ++pos;
  };
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number += text[pos++];
  bool digits = false;
  bool integral = true;
  for (;;) {
    skip_space();
    if (pos < text.size() && IsDigit(text[pos])) {
      number += text[pos++];
      digits = true;
    } else {
      break;
    }
  }
  size_t end = pos;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    bool fraction = false;
    std::string part = ".";
    for (;;) {
      skip_space();
      if (pos < text.size() && IsDigit(text[pos])) {
        part += text[pos++];
        fraction = true;
      } else {
        break;
      }
    }
    if (digits || fraction) {
      number += part;
      digits = true;
      integral = false;
      end = pos;
    }
  }
  if (!digits) return 0.0;
  pos = end;
  skip_space();
  if (pos < text.size() &&
      (text[pos] == 'E' || text[pos] == 'e' || text[pos] == 'D' || text[pos] == 'd')) {
    ++pos;
    integral = false;
    std::string exponent;
    skip_space();
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) exponent += text[pos++];
    bool exponent_digits = false;
    for (;;) {
      skip_space();
      if (pos < text.size() && IsDigit(text[pos])) {
        exponent += text[pos++];
        exponent_digits = true;
      } else {
        break;
      }
    }
    if (exponent_digits) number += "e" + exponent;
    end = pos;
  }
  double value = std::strtod(number.c_str(), nullptr);
  if (std::isinf(value)) RaiseError(kOverflow);
  CheckTypeMark(text, end, integral, value);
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

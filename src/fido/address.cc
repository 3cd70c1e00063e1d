#include "fido/address.h"

#include <charconv>

#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"

namespace echoreap {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when a piece holds nothing but blanks, or begins with a number as
// number reading reads one (blanks, a sign, digits or a point and digits,
// or an &H / &O form). A piece such as "x" is no number: read as 0, it would
// quietly name another node.
bool EmptyOrNumber(std::string_view piece) {
  size_t i = 0;
  auto skip = [&] {
    while (i < piece.size() &&
           (piece[i] == ' ' || piece[i] == '\t' || piece[i] == '\n' || piece[i] == '\r')) {
      ++i;
    }
  };
  skip();
  if (i == piece.size()) return true;
  if (piece[i] == '&') {
    ++i;
    const char* digits = "01234567";
    if (i < piece.size() && (piece[i] == 'H' || piece[i] == 'h')) {
      digits = "0123456789ABCDEFabcdef";
      ++i;
    } else if (i < piece.size() && (piece[i] == 'O' || piece[i] == 'o')) {
      ++i;
    }
    return i < piece.size() && std::string_view(digits).find(piece[i]) != std::string_view::npos;
  }
  if (piece[i] == '+' || piece[i] == '-') {
    ++i;
    skip();
  }
  if (i < piece.size() && piece[i] == '.') {
    ++i;
    skip();
  }
  return i < piece.size() && IsDigit(piece[i]);
}

// Reads one piece of an address; false when it is no 16-bit number.
bool ReadPiece(std::string_view piece, std::int16_t* value) {
  // A piece of one to five digits, as addresses mostly are, is read here.
  if (!piece.empty() && piece.size() <= 5) {
    std::int32_t digits = 0;
    size_t i = 0;
    while (i < piece.size() && IsDigit(piece[i])) digits = digits * 10 + (piece[i++] - '0');
    if (i == piece.size()) {
      if (digits > 32767) return false;
      *value = static_cast<std::int16_t>(digits);
      return true;
    }
  }
  if (!EmptyOrNumber(piece)) return false;
  double read = 0;
  // An unsuitable type mark or a number beyond any range is none.
  return TryTextToNumber(piece, &read) == 0 && TryToInteger16(read, value);
}

// Appends a number in decimal digits, with its sign.
void AppendDecimal(std::string& line, long n) {
  char digits[24];
  auto done = std::to_chars(digits, digits + sizeof digits, n);
  line.append(digits, done.ptr);
}

}  // namespace

bool ParseAddressText(std::string_view text, NodeAddress* address, std::string_view* trimmed) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view left = text.substr(0, slash);
  std::string_view right = text.substr(slash + 1);
  NodeAddress parsed;
  bool ok = true;
  size_t colon = left.find(':');
  if (colon != std::string_view::npos) {
    ok = ReadPiece(left.substr(0, colon), &parsed.zone) &&
         ReadPiece(left.substr(colon + 1), &parsed.net);
  } else {
    parsed.zone = 1;
    ok = ReadPiece(left, &parsed.net);
  }
  size_t dot = right.find('.');
  if (dot != std::string_view::npos) {
    ok = ok && ReadPiece(right.substr(0, dot), &parsed.node) &&
         ReadPiece(right.substr(dot + 1), &parsed.point);
  } else {
    parsed.point = 0;
    ok = ok && ReadPiece(right, &parsed.node);
  }
  if (!ok) return false;
  *address = parsed;
  if (trimmed != nullptr) *trimmed = text;
  return true;
}

void ParseAddress(std::string& text, NodeAddress& address) {
  std::string_view trimmed;
  if (!ParseAddressText(text, &address, &trimmed)) {
    text.clear();
    return;
  }
  size_t first = static_cast<size_t>(trimmed.data() - text.data());
  text.erase(first + trimmed.size());  // the address text, trimmed
  text.erase(0, first);
}

void FormatAddress(std::string& text, const NodeAddress& address) {
  text.clear();
  AppendOriginAddress(text, address);
}

void AppendOriginAddress(std::string& line, const NodeAddress& origin) {
  if (origin.zone != 0) {
    AppendDecimal(line, origin.zone);
    line += ':';
  }
  AppendDecimal(line, origin.net);
  line += '/';
  AppendDecimal(line, origin.node);
  if (origin.point != 0) {
    line += '.';
    AppendDecimal(line, origin.point);
  }
}

}  // namespace echoreap

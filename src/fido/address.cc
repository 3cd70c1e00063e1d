#include "fido/address.h"

#include <charconv>

#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"

namespace echoreap {

namespace {

// Reads one piece of an address; false when it is no 16-bit number.
bool ReadPiece(std::string_view piece, std::int16_t* value) {
  // An unsuitable type mark or a number beyond any range is none.
  double read = 0;
  return TryTextToNumber(piece, &read) == 0 && TryToInteger16(read, value);
}

// Appends a number in decimal digits, with its sign.
void AppendDecimal(std::string& line, long n) {
  char digits[24];
  auto done = std::to_chars(digits, digits + sizeof digits, n);
  line.append(digits, done.ptr);
}

}  // namespace

void ParseAddress(std::string& text, NodeAddress& address) {
  std::string_view trimmed = text;
  size_t first = trimmed.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    text.clear();
    return;
  }
  trimmed = trimmed.substr(first, trimmed.find_last_not_of(' ') + 1 - first);
  size_t slash = trimmed.find('/');
  if (slash == std::string_view::npos) {
    text.clear();
    return;
  }
  std::string_view left = trimmed.substr(0, slash);
  std::string_view right = trimmed.substr(slash + 1);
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
  if (!ok) {
    text.clear();
    return;
  }
  text.erase(first + trimmed.size());  // the address text, trimmed
  text.erase(0, first);
  address = parsed;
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

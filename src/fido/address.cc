#include "fido/address.h"

#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"

namespace echoreap {

namespace {

// Reads one piece of an address; false when it is no 16-bit number.
bool ReadPiece(const std::string& piece, std::int16_t* value) {
  try {
    return TryToInteger16(TextToNumber(piece), value);
  } catch (const RunError&) {
    return false;  // an unsuitable type mark or a number beyond any range
  }
}

}  // namespace

void ParseAddress(std::string& text, NodeAddress& address) {
  text = Trim(text);
  size_t slash = text.find('/');
  if (slash == std::string::npos) {
    text.clear();
    return;
  }
  std::string left = text.substr(0, slash);
  std::string right = text.substr(slash + 1);
  NodeAddress parsed;
  bool ok = true;
  size_t colon = left.find(':');
  if (colon != std::string::npos) {
    ok = ReadPiece(left.substr(0, colon), &parsed.zone) &&
         ReadPiece(left.substr(colon + 1), &parsed.net);
  } else {
    parsed.zone = 1;
    ok = ReadPiece(left, &parsed.net);
  }
  size_t dot = right.find('.');
  if (dot != std::string::npos) {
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
  address = parsed;
}

void FormatAddress(std::string& text, const NodeAddress& address) {
  text.clear();
  AppendOriginAddress(text, address);
}

void AppendOriginAddress(std::string& line, const NodeAddress& origin) {
  if (origin.zone != 0) line += DecimalText(origin.zone) + ":";
  line += DecimalText(origin.net) + "/" + DecimalText(origin.node);
  if (origin.point != 0) line += "." + DecimalText(origin.point);
}

}  // namespace echoreap

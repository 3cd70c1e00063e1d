// FidoNet node addresses: zone:net/node.point as text and as numbers.
#ifndef ECHOREAP_FIDO_ADDRESS_H_
#define ECHOREAP_FIDO_ADDRESS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace echoreap {

struct NodeAddress {
  std::int16_t zone = 0;
  std::int16_t net = 0;
  std::int16_t node = 0;
  std::int16_t point = 0;
};

// Trims `text` of blanks and parses it into `address`. A text without "/",
// with a zone, net, node or point that is not a number (an empty one reads
// as 0), or with a number that does not fit a signed 16-bit integer, is no
// address:
// `text` comes back empty and `address` is left untouched. A missing zone
// reads as zone 1, a missing point as 0.
void ParseAddress(std::string& text, NodeAddress& address);
// The same on a view: false for a text that is no address, leaving
// `address` untouched; otherwise `trimmed`, when given, views the address
// text without its blanks.
bool ParseAddressText(std::string_view text, NodeAddress* address,
                      std::string_view* trimmed = nullptr);
// Replaces `text` by the normal text form of `address`: the zone and ":"
// unless the zone is 0, net "/" node, and "." point unless the point is 0.
void FormatAddress(std::string& text, const NodeAddress& address);
// Appends the text form of `origin` (as FormatAddress gives it) to `line`.
void AppendOriginAddress(std::string& line, const NodeAddress& origin);

}  // namespace echoreap

#endif  // ECHOREAP_FIDO_ADDRESS_H_

// The FTS-0001 stored-message header: 190 bytes at the start of a *.Msg
// file, numbers as 16-bit little-endian words, text fields NUL-padded.
#ifndef ECHOREAP_MSG_HEADER_H_
#define ECHOREAP_MSG_HEADER_H_

#include <cstdint>
#include <string>

#include "fido/address.h"

namespace echoreap {

inline constexpr size_t kHeaderSize = 190;
inline constexpr std::uint16_t kAttrPrivate = 0x0001;
inline constexpr std::uint16_t kAttrKillSent = 0x0080;
inline constexpr std::uint16_t kAttrLocal = 0x0100;

struct MessageHeader {
  std::string fromUserName;  // 36 bytes in the file
  std::string toUserName;    // 36
  std::string subject;       // 72
  std::string DateTime;      // 20
  std::uint16_t timesRead = 0;
  // The addresses as parsed; only net and node reach the file, the zone and
  // point words are always written as 0.
  NodeAddress orig;
  NodeAddress dest;
  std::uint16_t cost = 0;
  std::uint16_t replyTo = 0;
  std::uint16_t Attribute = 0;
  std::uint16_t nextReply = 0;

  // The 190 bytes of the header. Each text is cut to its field's width and
  // padded with NUL bytes.
  std::string Bytes() const;
};

}  // namespace echoreap

#endif  // ECHOREAP_MSG_HEADER_H_

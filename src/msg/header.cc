/*
 * Serialises a message header into its fixed binary layout by appending fields in file order, so
 * the order of the calls in Bytes is the format itself.
 */
#include "msg/header.h"

#include "io/text.h"

namespace echoreap {

namespace {

void PutWord(std::string& out, std::uint16_t value) {
  // Low byte first: 0x0180 is written as 80h 01h.
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void PutField(std::string& out, const std::string& text, long width) {
  // SetField alone would pad with blanks; the appended NULs ensure it only ever has to cut.
  out += SetField(width, text + Repeat(width, '\0'));
}

// Keeps the bit pattern, so -1 is stored as FFh FFh.
std::uint16_t Word(std::int16_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

std::string MessageHeader::Bytes() const {
  std::string out;
  out.reserve(kHeaderSize);
  // The texts take 36 + 36 + 72 + 20 = 164 bytes and the 13 words 26, which makes 190.
  PutField(out, fromUserName, 36);
  PutField(out, toUserName, 36);
  PutField(out, subject, 72);
  PutField(out, DateTime, 20);
  PutWord(out, timesRead);
  PutWord(out, Word(dest.node));
  PutWord(out, Word(orig.node));
  PutWord(out, cost);
  PutWord(out, Word(orig.net));
  PutWord(out, Word(dest.net));
  PutWord(out, 0);  // destZone
  PutWord(out, 0);  // origZone
  PutWord(out, 0);  // destPoint
  PutWord(out, 0);  // origPoint
  PutWord(out, replyTo);
  PutWord(out, Attribute);
  PutWord(out, nextReply);
  return out;
}

}  // namespace echoreap

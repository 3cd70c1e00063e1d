// Node addresses: a text either is no address (it comes back empty and the
// address is untouched) or parses to an address whose normal text form
// parses back to the same address (a zone of 0 is written without a zone,
// which reads as zone 1).
#include <cstdint>
#include <string>

#include "fido/address.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  std::string text = fuzz::Bytes(data, size);
  NodeAddress address{-7, -7, -7, -7};
  ParseAddress(text, address);
  if (text.empty()) {
    if (address.zone != -7 || address.net != -7 || address.node != -7 || address.point != -7) {
      fuzz::Violated("a text that is no address changed the address");
    }
    return 0;
  }
  std::string normal;
  FormatAddress(normal, address);
  NodeAddress again;
  std::string reread = normal;
  ParseAddress(reread, again);
  if (reread.empty()) fuzz::Violated("the normal form does not parse");
  if (again.net != address.net || again.node != address.node || again.point != address.point ||
      again.zone != (address.zone == 0 ? 1 : address.zone)) {
    fuzz::Violated("the normal form parses to another address");
  }
  std::string line = "MSGID: ";
  AppendOriginAddress(line, address);
  if (line != "MSGID: " + normal) fuzz::Violated("the origin form differs from the normal form");
  return 0;
}

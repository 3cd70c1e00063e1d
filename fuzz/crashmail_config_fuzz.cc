// A crashmail configuration read as the areas file: any bytes split into
// lines that together are the bytes again; every record owns its own lines,
// in file order, none owned twice; leaving lines out keeps every other byte
// as it was; each node of a record is an address.
#include <cstdint>
#include <string>
#include <vector>

#include "fido/address.h"
#include "fuzz_support.h"
#include "retire/crashmail_areas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  const std::string bytes = fuzz::Bytes(data, size);
  const CrashmailConfig config = ReadCrashmailConfig(bytes);

  std::string joined;
  for (std::string_view line : config.Lines) joined += line;
  if (joined != bytes) fuzz::Violated("the lines are not the file's bytes");

  std::vector<bool> owned(config.Lines.size(), false);
  for (const CrashmailArea& area : config.Areas) {
    if (area.Lines.empty()) fuzz::Violated("a record without lines");
    for (size_t k = 0; k < area.Lines.size(); ++k) {
      size_t n = area.Lines[k];
      if (n >= config.Lines.size()) fuzz::Violated("a record line beyond the file");
      if (k > 0 && n <= area.Lines[k - 1]) fuzz::Violated("record lines out of order");
      if (owned[n]) fuzz::Violated("a line owned by two records");
      owned[n] = true;
    }
    for (const std::string& node : area.Nodes) {
      NodeAddress address{};
      std::string text = node;
      ParseAddress(text, address);
      if (text.empty()) fuzz::Violated("a node that is no address");
    }
  }

  if (WithoutLines(config, std::vector<bool>(config.Lines.size(), false)) != bytes) {
    fuzz::Violated("leaving no line out changed the bytes");
  }
  std::string kept;
  for (size_t n = 0; n < config.Lines.size(); ++n) {
    if (!owned[n]) kept += config.Lines[n];
  }
  if (WithoutLines(config, owned) != kept)
    fuzz::Violated("leaving records out changed other bytes");
  return 0;
}

// A Husky fidoconfig read as the areas file: any bytes split into lines
// that together are the bytes again, in the main file and in each include;
// every area line owns its own physical lines, in order, none owned twice;
// leaving lines out keeps every other byte as it was; each link of an area
// is an address. An include reads the input's second half under its name.
#include <cstdint>
#include <string>
#include <vector>

#include "fido/address.h"
#include "fuzz_support.h"
#include "retire/husky_areas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  const std::string bytes = fuzz::Bytes(data, size);
  HuskyIncludeLoader load = [&bytes](const std::string& name, std::string* out, std::string* key) {
    *out = bytes.substr(bytes.size() / 2);
    *key = name;
    return true;
  };
  const HuskyConfig config = ReadHuskyConfig("config", "config", bytes, load);
  if (config.Files.empty() || config.Files[0].Bytes != bytes) fuzz::Violated("the main file lost");

  std::vector<std::vector<bool>> owned(config.Files.size());
  for (size_t f = 0; f < config.Files.size(); ++f) {
    const HuskyFile& file = config.Files[f];
    std::string joined;
    for (size_t n = 0; n < file.LineCount(); ++n) {
      std::string_view line = file.Line(n);
      if (line.empty()) fuzz::Violated("an empty line");
      if (n + 1 < file.LineCount() && line.back() != '\n') fuzz::Violated("a line ends early");
      joined += line;
    }
    if (joined != file.Bytes) fuzz::Violated("the lines are not the file's bytes");
    owned[f].assign(file.LineCount(), false);
  }
  size_t last_file = 0, last_end = 0;
  for (const HuskyArea& area : config.Areas) {
    if (area.File >= config.Files.size()) fuzz::Violated("an area of no file");
    if (area.LineCount == 0) fuzz::Violated("an area without lines");
    if (area.FirstLine + area.LineCount > config.Files[area.File].LineCount()) {
      fuzz::Violated("an area line beyond its file");
    }
    if (area.File == last_file && area.FirstLine < last_end) fuzz::Violated("areas out of order");
    last_file = area.File;
    last_end = area.FirstLine + area.LineCount;
    for (size_t n = area.FirstLine; n < area.FirstLine + area.LineCount; ++n) {
      if (owned[area.File][n]) fuzz::Violated("a line owned by two areas");
      owned[area.File][n] = true;
    }
    for (const std::string& link : area.Links) {
      NodeAddress address{};
      std::string text = link;
      ParseAddress(text, address);
      if (text.empty()) fuzz::Violated("a link that is no address");
    }
  }

  for (size_t f = 0; f < config.Files.size(); ++f) {
    const HuskyFile& file = config.Files[f];
    if (WithoutHuskyLines(file, std::vector<bool>(file.LineCount(), false)) != file.Bytes) {
      fuzz::Violated("leaving no line out changed the bytes");
    }
    std::string kept;
    for (size_t n = 0; n < file.LineCount(); ++n) {
      if (!owned[f][n]) kept += file.Line(n);
    }
    if (WithoutHuskyLines(file, owned[f]) != kept)
      fuzz::Violated("leaving areas out changed other bytes");
  }
  return 0;
}

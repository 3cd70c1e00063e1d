// Every include of the program's sources points down the order of its
// folders: a folder uses its own files and those of the folders below it,
// never one above.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first.
constexpr std::array<const char*, 8> kLayers = {"platform", "io",  "fido",   "run",
                                                "config",   "msg", "retire", "app"};

// The position in kLayers is the rank, 0 being the lowest; -1 means the folder is not listed.
int LayerOf(const std::string& folder) {
  auto it = std::find(kLayers.begin(), kLayers.end(), folder);
  return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

TEST(Layers, EveryIncludePointsDown) {
  const fs::path src = fs::path(ECHOREAP_SOURCE_DIR) / "src";
  std::vector<std::string> faults;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc")) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    // Only the topmost folder counts, however deep the file lies. A file directly in src has an
    // empty folder name and is reported as being in no layer.
    const std::string folder = rel.has_parent_path() ? rel.begin()->string() : std::string();
    const int own = LayerOf(folder);
    if (own < 0) {
      faults.push_back(rel.string() + ": folder " + folder + " is in no layer");
      continue;
    }
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string directive = "#include \"";
      // Matches only at the very start of a line, so includes in angle brackets and indented ones
      // are passed over.
      if (line.rfind(directive, 0) != 0) continue;
      const std::string target =
          line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
      // A target without a slash is taken whole as the folder name and so fails; even a file of
      // the same folder has to be included as "io/number.h".
      const std::string target_folder = target.substr(0, target.find('/'));
      const int layer = LayerOf(target_folder);
      // Equal ranks pass. For example, msg (5) may include io (1), but io including msg is a
      // fault.
      if (layer < 0 || layer > own) {
        faults.push_back(rel.string() + ":" + std::to_string(number) + ": includes " + target);
      }
    }
  }
  // Without this, a tree with no matching files would pass with nothing checked.
  EXPECT_GT(files, 0) << "no sources found under " << src;
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace

// Every include of the program's sources points down the order of its
// folders: a folder uses its own files and those of the folders below it,
// never one above. And only the host layer (src/platform) makes system
// calls: no other file includes a system header or calls the C library's
// file functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first.
constexpr std::array<const char*, 8> kLayers = {"platform", "io",  "fido",   "run",
                                                "config",   "msg", "retire", "app"};

int LayerOf(const std::string& folder) {
  auto it = std::find(kLayers.begin(), kLayers.end(), folder);
  return it == kLayers.end() ? -1 : static_cast<int>(it - kLayers.begin());
}

// The headers of the host's system interface, and the C library's file
// functions (a call is the name, then an opening parenthesis). <cstdio>
// itself is allowed for snprintf, which only formats.
const std::regex kSystemHeader(
    R"(^\s*#\s*include\s*<(unistd\.h|fcntl\.h|dirent\.h|sys/[^>]*|fstream|)"
    R"(poll\.h|signal\.h|csignal|termios\.h|pthread\.h|errno\.h|cerrno)>)");
const std::regex kFileFunction(
    R"((^|[^A-Za-z0-9_.>])(std::)?(fopen|fdopen|freopen|fclose|fread|fwrite|fgets|fgetc|getc|)"
    R"(fputs|fputc|putc|puts|putchar|printf|fprintf|vfprintf|fflush|fseek|ftell|rewind|)"
    R"(tmpfile|fileno|perror|remove|rename|open|openat|close|read|write|pread|pwrite|)"
    R"(unlink|rmdir|mkdir|stat|lstat|fstat|fsync|opendir|readdir|closedir|flock|fcntl)\s*\()");

// A line of code without what a comment or a text says.
std::string CodeOf(const std::string& line) {
  std::string code;
  bool text = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (!text && line.compare(i, 2, "//") == 0) break;
    if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) text = !text;
    if (!text) code.push_back(line[i]);
  }
  return code;
}

TEST(Layers, OnlyTheHostLayerCallsTheSystem) {
  const fs::path src = fs::path(ECHOREAP_SOURCE_DIR) / "src";
  std::vector<std::string> faults;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc")) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    if (rel.begin()->string() == "platform") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const std::string where = rel.string() + ":" + std::to_string(number) + ": ";
      if (std::regex_search(line, kSystemHeader)) faults.push_back(where + line);
      if (std::regex_search(CodeOf(line), kFileFunction)) faults.push_back(where + line);
    }
  }
  EXPECT_GT(files, 0) << "no sources found under " << src;
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

TEST(Layers, EveryIncludePointsDown) {
  const fs::path src = fs::path(ECHOREAP_SOURCE_DIR) / "src";
  std::vector<std::string> faults;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cc")) continue;
    const fs::path rel = fs::relative(entry.path(), src);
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
      if (line.rfind(directive, 0) != 0) continue;
      const std::string target =
          line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
      const std::string target_folder = target.substr(0, target.find('/'));
      const int layer = LayerOf(target_folder);
      if (layer < 0 || layer > own) {
        faults.push_back(rel.string() + ":" + std::to_string(number) + ": includes " + target);
      }
    }
  }
  EXPECT_GT(files, 0) << "no sources found under " << src;
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << all;
}

}  // namespace

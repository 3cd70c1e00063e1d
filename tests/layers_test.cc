// Every include of the program's sources points down the order of its
// folders: a folder uses its own files and those of the folders below it,
// never one above. And only the host layer (src/platform) makes system
// calls: no other file includes a system header or calls the C library's
// file functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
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

// The headers of the host's system interface. <cstdio> itself is allowed
// for snprintf, which only formats.
const std::set<std::string> kSystemHeaders = {"unistd.h",  "fcntl.h",  "dirent.h", "fstream",
                                              "poll.h",    "signal.h", "csignal",  "termios.h",
                                              "pthread.h", "errno.h",  "cerrno"};

// The C library's file functions; a call is the name, then an opening
// parenthesis, not a member reached with "." or "->".
const std::set<std::string> kFileFunctions = {
    "fopen",    "fdopen",  "freopen",  "fclose", "fread",  "fwrite",  "fgets",  "fgetc",
    "getc",     "fputs",   "fputc",    "putc",   "puts",   "putchar", "printf", "fprintf",
    "vfprintf", "fflush",  "fseek",    "ftell",  "rewind", "tmpfile", "fileno", "perror",
    "remove",   "rename",  "open",     "openat", "close",  "read",    "write",  "pread",
    "pwrite",   "unlink",  "rmdir",    "mkdir",  "stat",   "lstat",   "fstat",  "fsync",
    "opendir",  "readdir", "closedir", "flock",  "fcntl"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// True when `line` is an #include of a system header named above or of
// one under <sys/...>.
bool IncludesSystemHeader(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != '#') return false;
  ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (line.compare(i, 7, "include") != 0) return false;
  i += 7;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != '<') return false;
  const size_t close = line.find('>', i);
  if (close == std::string::npos) return false;
  const std::string name = line.substr(i + 1, close - i - 1);
  return kSystemHeaders.count(name) > 0 || name.rfind("sys/", 0) == 0;
}

// True when the code `code` calls one of the file functions above.
bool CallsFileFunction(const std::string& code) {
  for (size_t i = 0; i < code.size();) {
    if (!IsWordChar(code[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < code.size() && IsWordChar(code[end])) ++end;
    const bool member = i > 0 && (code[i - 1] == '.' || code[i - 1] == '>');
    size_t next = end;
    while (next < code.size() && IsBlank(code[next])) ++next;
    if (!member && next < code.size() && code[next] == '(' &&
        kFileFunctions.count(code.substr(i, end - i)) > 0) {
      return true;
    }
    i = end;
  }
  return false;
}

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
      if (IncludesSystemHeader(line)) faults.push_back(where + line);
      if (CallsFileFunction(CodeOf(line))) faults.push_back(where + line);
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

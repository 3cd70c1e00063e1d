// Small helpers of the file-table tests.
#ifndef ECHOREAP_TESTS_IO_FILE_SUPPORT_H_
#define ECHOREAP_TESTS_IO_FILE_SUPPORT_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "io/files.h"

namespace echoreap::testing {

inline constexpr OpenKind kEveryKind[] = {
    OpenKind::kSharedRead,     OpenKind::kPlainRead,  OpenKind::kExclusiveRead,
    OpenKind::kExclusiveWrite, OpenKind::kPlainWrite, OpenKind::kAppend,
    OpenKind::kBinary,
};

inline const char* KindName(OpenKind kind) {
  switch (kind) {
    case OpenKind::kSharedRead:
      return "shared read";
    case OpenKind::kPlainRead:
      return "plain read";
    case OpenKind::kExclusiveRead:
      return "exclusive read";
    case OpenKind::kExclusiveWrite:
      return "exclusive write";
    case OpenKind::kPlainWrite:
      return "plain write";
    case OpenKind::kAppend:
      return "append";
    case OpenKind::kBinary:
      return "binary";
  }
  return "?";
}

// The lines of the file open in `slot`, read until ReadLine fails; `last`
// receives the number it failed with.
inline std::vector<std::string> ReadLines(FileTable& files, int slot, int* last) {
  std::vector<std::string> lines;
  std::string line;
  while ((*last = files.ReadLine(slot, &line)) == 0) lines.push_back(line);
  return lines;
}

// The removal of a directory by its name, as the run makes it.
inline int RemoveDirectory(FileTable& files, const std::string& path) {
  host::HostName dir;
  int rc = files.Resolve(path, &dir);
  return files.RemoveResolvedDirectory(rc, dir);
}

inline void MakeReadOnly(const std::string& path) { chmod(path.c_str(), 0444); }

// Sets an environment variable for the length of a test.
class EnvironmentGuard {
 public:
  EnvironmentGuard(std::string name, const std::string& value) : name_(std::move(name)) {
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~EnvironmentGuard() { unsetenv(name_.c_str()); }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  std::string name_;
};

// Changes the current directory for the length of a test.
class CurrentDirectoryGuard {
 public:
  explicit CurrentDirectoryGuard(const std::string& dir) {
    char* old = getcwd(nullptr, 0);
    if (old != nullptr) old_ = old;
    std::free(old);
    changed_ = chdir(dir.c_str()) == 0;
  }
  ~CurrentDirectoryGuard() {
    if (changed_ && chdir(old_.c_str()) != 0) std::abort();
  }
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;
  bool changed() const { return changed_; }

 private:
  std::string old_;
  bool changed_ = false;
};

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_IO_FILE_SUPPORT_H_

#include "platform/diagnosis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/environment.h"
#include "platform/names.h"

namespace echoreap::host {

namespace {

std::string ErrorText(int err) {
  char buffer[256];
  // The GNU strerror_r: the text may be a constant of its own.
  return strerror_r(err, buffer, sizeof buffer);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> cwd(4096);
  if (getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  std::string base(cwd.data());
  if (path == ".") return base;
  std::string rest = path.compare(0, 2, "./") == 0 ? path.substr(2) : path;
  return base == "/" ? "/" + rest : base + "/" + rest;
}

bool HasDriveLetter(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// What UseError gives for an entry that is no regular file (a FIFO, a
// device), which no errno names.
constexpr int kNotRegular = -1;

// The error of a use of an existing or missing entry, 0 when the host
// allows it now.
int UseError(const HostName& name, Use use, bool* empty_file) {
  struct stat st;
  if (!name.exists || stat(name.path.c_str(), &st) != 0) {
    if (use == Use::kRead || use == Use::kDirectory) return name.exists ? errno : ENOENT;
    // A file to be created: its directory must take it.
    return access(DirectoryOf(name.path).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  }
  if (use == Use::kDirectory) {
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return access(name.path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
  }
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return kNotRegular;
  *empty_file = S_ISREG(st.st_mode) && st.st_size == 0;
  int fd = open(name.path.c_str(),
                (use == Use::kRead ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

}  // namespace

Diagnosis Diagnose(std::string_view dos_name, Use use) {
  Diagnosis d;
  if (HasDriveLetter(dos_name)) {
    char letter = dos_name[0] >= 'a' ? static_cast<char>(dos_name[0] - 32) : dos_name[0];
    if (DriveDirectory(letter).empty()) {
      const std::string variable = std::string("ECHOREAP_DRIVE_") + letter;
      d.cause = variable + " is not set";
      d.remedy = "set " + variable + " to the directory that stands for drive " + letter + ":";
      return d;
    }
  }
  HostName name;
  int rc = Resolve(dos_name, &name);
  if (rc != 0) {
    // A directory on the way is missing: the name as written, placed as
    // far as it goes.
    std::string base;
    std::vector<std::string_view> parts;
    if (SplitName(dos_name, &base, &parts) != 0) {
      d.cause = ErrorText(ENAMETOOLONG);
      return d;
    }
    std::string path = base;
    for (std::string_view part : parts) path = Join(path, part);
    d.path = Absolute(path);
    struct stat st;
    d.cause = ErrorText(stat(d.path.c_str(), &st) == 0 ? ENOTDIR : errno);
    return d;
  }
  d.path = Absolute(name.path);
  if (int err = UseError(name, use, &d.empty_file)) {
    d.cause = err == kNotRegular ? "Not a regular file (a FIFO or a device)" : ErrorText(err);
  }
  return d;
}

}  // namespace echoreap::host

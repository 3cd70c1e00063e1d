#include "platform/names.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos_errors.h"
#include "platform/environment.h"

namespace echoreap::host {

namespace {

char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && IsDriveLetter(name[0]);
}

// Finds the entry of `dir` spelled exactly as `component`. The lstat that
// finds it is kept in *known (when given) unless the entry is a link.
bool LookUpExact(const std::string& dir, std::string_view component, std::string* found,
                 HostName* known) {
  std::string exact = Join(dir, component);
  struct stat st;
  if (lstat(exact.c_str(), &st) != 0) return false;
  if (known != nullptr && !S_ISLNK(st.st_mode)) {
    known->stat_known = true;
    known->st = st;
  }
  *found = std::move(exact);
  return true;
}

// Finds the entry of `dir` that `component` names: the exact spelling when it
// exists, else the first case-folded match in byte order. False when none.
bool LookUp(const std::string& dir, std::string_view component, std::string* found,
            HostName* known = nullptr) {
  if (LookUpExact(dir, component, found, known)) return true;
  if (component == "." || component == "..") return false;
  struct stat st;
  // A name with few letters has few other spellings: looking each of them
  // up costs less than reading a directory of any size. A message name
  // such as 123.msg has eight.
  auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  size_t letters = 0;
  for (char c : component) letters += is_letter(c) ? 1 : 0;
  if (letters <= 4) {
    std::string best;
    bool have = false;
    for (unsigned mask = 0; mask < (1u << letters); ++mask) {
      std::string variant(component);
      unsigned bit = 0;
      for (char& c : variant) {
        if (is_letter(c)) {
          c = static_cast<char>((mask >> bit++) & 1 ? (c & ~0x20) : (c | 0x20));
        }
      }
      if (variant == component) continue;  // the spelling as written is missing
      if (lstat(Join(dir, variant).c_str(), &st) == 0 && (!have || variant < best)) {
        best = std::move(variant);
        have = true;
      }
    }
    if (!have) return false;
    *found = Join(dir, best);
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  std::string best;
  bool have = false;
  while (struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (FoldEqual(entry, component) && (!have || entry < best)) {
      best = std::string(entry);
      have = true;
    }
  }
  closedir(d);
  if (!have) return false;
  *found = Join(dir, best);
  return true;
}

}  // namespace

std::string Join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  if (dir.back() == '/') return dir + std::string(component);
  return dir + "/" + std::string(component);
}

// Splits a DOS name into the host directory it starts from and its
// components. Returns 76 for an unmapped drive and 64 for a name longer than
// the host allows (a component beyond NAME_MAX, a path beyond PATH_MAX): a
// lookup of such a name would otherwise read as a missing file or directory.
int SplitName(std::string_view dos_name, std::string* base, std::vector<std::string_view>* parts) {
  std::string_view rest = dos_name;
  if (HasDrive(dos_name)) {
    std::string root = DriveDirectory(dos_name[0]);
    if (root.empty()) return kPathNotFound;
    *base = root;
    rest = dos_name.substr(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    *base = "/";
  } else {
    *base = ".";
  }
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsSeparator(rest[i])) ++i;
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    if (j > i) parts->push_back(rest.substr(i, j - i));
    i = j;
  }
  size_t length = base->size();
  for (std::string_view part : *parts) {
    if (part.size() > NAME_MAX) return kBadFileName;
    length += 1 + part.size();
  }
  return length >= PATH_MAX ? kBadFileName : 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when two resolved host paths name one entry of one directory (the
// same name in the same directory, however the directory was reached).
bool SameEntry(const std::string& a, const std::string& b) {
  size_t sa = a.rfind('/'), sb = b.rfind('/');
  if (sa == std::string::npos || sb == std::string::npos) return false;
  if (a.compare(sa + 1, std::string::npos, b, sb + 1, std::string::npos) != 0) return false;
  struct stat da, db;
  return stat(sa == 0 ? "/" : a.substr(0, sa).c_str(), &da) == 0 &&
         stat(sb == 0 ? "/" : b.substr(0, sb).c_str(), &db) == 0 && da.st_dev == db.st_dev &&
         da.st_ino == db.st_ino;
}

// Resolves every component but the last; the directory it leads to.
int ResolveDirectory(const std::string& base, const std::vector<std::string_view>& parts,
                     size_t count, std::string* dir) {
  // A drive mapped to a directory that does not exist is a missing directory.
  // The current and the root directory are always there.
  if (base != "." && base != "/" && !IsDirectory(base)) return kPathNotFound;
  std::string current = base;
  for (size_t k = 0; k < count; ++k) {
    std::string next;
    HostName seen;
    if (!LookUp(current, parts[k], &next, &seen)) return kPathNotFound;
    if (!(seen.stat_known ? S_ISDIR(seen.st.st_mode) : IsDirectory(next))) return kPathNotFound;
    current = next;
  }
  *dir = current;
  return 0;
}

int CheckName(std::string_view dos_name) {
  if (dos_name.empty()) return kBadFileNameOrNumber;
  for (size_t i = 0; i < dos_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(dos_name[i]);
    if (c < 0x20 || c == 0x7F) return kBadFileName;
    switch (c) {
      case '"': case '+': case ',': case ';': case '<': case '=': case '>': case '[': case ']':
      case '|':
        return kBadFileName;
      case ':':
        if (i != 1 || !IsDriveLetter(dos_name[0])) return kBadFileName;
        break;
      default:
        break;
    }
  }
  return 0;
}

int Resolve(std::string_view dos_name, HostName* out, bool exact_last) {
  out->stat_known = false;
  if (int rc = CheckName(dos_name)) return rc;
  std::string base;
  std::vector<std::string_view> parts;
  if (int rc = SplitName(dos_name, &base, &parts)) return rc;
  if (parts.empty()) {
    out->path = base;
    out->exists = IsDirectory(base);
    return out->exists ? 0 : kPathNotFound;
  }
  std::string dir;
  if (int rc = ResolveDirectory(base, parts, parts.size() - 1, &dir)) return rc;
  std::string found;
  if (exact_last ? LookUpExact(dir, parts.back(), &found, out)
                 : LookUp(dir, parts.back(), &found, out)) {
    out->path = found;
    out->exists = true;
  } else {
    out->path = Join(dir, parts.back());
    out->exists = false;
  }
  return 0;
}

std::string DirectoryOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return host_path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace echoreap::host

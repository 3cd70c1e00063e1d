#include "platform/names.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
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

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A name with few letters has few other spellings: looking each of them up
// costs less than reading a directory of any size. A message name such as
// 123.msg has eight. Finds the first other spelling in byte order that
// exists.
bool LookUpOtherSpellings(const std::string& dir, std::string_view component, size_t letters,
                          std::string* found) {
  struct stat st;
  std::string best;
  bool have = false;
  for (unsigned mask = 0; mask < (1u << letters); ++mask) {
    std::string variant(component);
    unsigned bit = 0;
    for (char& c : variant) {
      if (IsLetter(c)) c = static_cast<char>((mask >> bit++) & 1 ? (c & ~0x20) : (c | 0x20));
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

// Reads the directory for the first case-folded match in byte order.
bool LookUpByReading(const std::string& dir, std::string_view component, std::string* found) {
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

// Finds the entry of `dir` that `component` names: the exact spelling when it
// exists, else the first case-folded match in byte order. False when none.
// `dir_st`, when given, is what stat(2) of `dir` gives (see DirectoryCache).
bool LookUp(const std::string& dir, std::string_view component, std::string* found,
            HostName* known = nullptr, DirectoryCache* cache = nullptr,
            const struct stat* dir_st = nullptr) {
  if (cache != nullptr && component != "." && component != "..") {
    // A directory listed before answers from its listing: a name it does
    // not hold costs no lookup in the directory itself.
    std::string spelling;
    switch (cache->Find(dir, component, &spelling, dir_st)) {
      case DirectoryCache::Answer::kFound:
        return LookUpExact(dir, spelling, found, known);
      case DirectoryCache::Answer::kAbsent:
        return false;
      case DirectoryCache::Answer::kUnknown:
        break;
    }
  }
  if (LookUpExact(dir, component, found, known)) return true;
  if (component == "." || component == "..") return false;
  if (cache != nullptr) {
    std::string other;
    return cache->FindOtherSpelling(dir, component, &other, dir_st) &&
           LookUpExact(dir, other, found, known);
  }
  size_t letters = 0;
  for (char c : component) letters += IsLetter(c) ? 1 : 0;
  if (letters <= 4) return LookUpOtherSpellings(dir, component, letters, found);
  return LookUpByReading(dir, component, found);
}

bool SameChangeTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

size_t DirectoryCache::FoldedHash::operator()(AnyCase name) const {
  // FNV-1a of the folded bytes.
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name.name) {
    hash ^= static_cast<unsigned char>(Fold(c));
    hash *= 1099511628211ull;
  }
  return static_cast<size_t>(hash);
}

bool DirectoryCache::FoldedEqual::operator()(std::string_view folded, AnyCase name) const {
  if (folded.size() != name.name.size()) return false;
  for (size_t i = 0; i < folded.size(); ++i) {
    if (folded[i] != Fold(name.name[i])) return false;
  }
  return true;
}

bool DirectoryCache::Read(const std::string& dir, const struct stat& st, Listing* listing) {
  timespec began{};
  clock_gettime(CLOCK_REALTIME_COARSE, &began);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  listing->by_folded.clear();
  while (struct dirent* e = readdir(d)) {
    std::string_view entry(e->d_name);
    if (entry == "." || entry == "..") continue;
    auto at = listing->by_folded.find(AnyCase{entry});
    if (at == listing->by_folded.end()) {
      std::string folded(entry);
      for (char& c : folded) c = Fold(c);
      at = listing->by_folded.emplace(std::move(folded), std::vector<std::string>()).first;
    }
    at->second.emplace_back(entry);
  }
  closedir(d);
  for (auto& [folded, spellings] : listing->by_folded) {
    std::sort(spellings.begin(), spellings.end());
  }
  listing->dev = st.st_dev;
  listing->ino = st.st_ino;
  listing->ctime = st.st_ctim;
  // A change in the same tick of the clock as the reading could leave the
  // change time as it is: such a listing is not trusted a second time.
  listing->reread = st.st_ctim.tv_sec > began.tv_sec ||
                    (st.st_ctim.tv_sec == began.tv_sec && st.st_ctim.tv_nsec >= began.tv_nsec);
  return true;
}

DirectoryCache::Listing* DirectoryCache::Current(const std::string& dir, const struct stat* dir_st,
                                                 bool listed_only) {
  auto at = listings_.find(dir);
  if (listed_only && at == listings_.end()) return nullptr;
  struct stat st;
  if (dir_st != nullptr) {
    st = *dir_st;
  } else if (stat(dir.c_str(), &st) != 0) {
    st.st_mode = 0;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (at != listings_.end()) listings_.erase(at);
    return nullptr;
  }
  if (at == listings_.end() || at->second.reread || at->second.dev != st.st_dev ||
      at->second.ino != st.st_ino || !SameChangeTime(at->second.ctime, st.st_ctim)) {
    Listing listing;
    if (!Read(dir, st, &listing)) {
      if (at != listings_.end()) listings_.erase(at);
      return nullptr;
    }
    if (at == listings_.end()) {
      at = listings_.emplace(dir, std::move(listing)).first;
    } else {
      at->second = std::move(listing);
    }
  }
  return &at->second;
}

bool DirectoryCache::FindOtherSpelling(const std::string& dir, std::string_view component,
                                       std::string* found, const struct stat* dir_st) {
  Listing* listing = Current(dir, dir_st, false);
  if (listing == nullptr) return false;
  auto spellings = listing->by_folded.find(AnyCase{component});
  if (spellings == listing->by_folded.end()) return false;
  for (const std::string& spelling : spellings->second) {
    if (spelling != component) {
      *found = spelling;
      return true;
    }
  }
  return false;
}

DirectoryCache::Answer DirectoryCache::Find(const std::string& dir, std::string_view component,
                                            std::string* found, const struct stat* dir_st) {
  Listing* listing = Current(dir, dir_st, true);
  if (listing == nullptr) return Answer::kUnknown;
  auto spellings = listing->by_folded.find(AnyCase{component});
  if (spellings == listing->by_folded.end() || spellings->second.empty()) return Answer::kAbsent;
  *found = spellings->second.front();
  for (const std::string& spelling : spellings->second) {
    if (spelling == component) *found = spelling;
  }
  return Answer::kFound;
}

void DirectoryCache::Changed(const std::string& path, bool added) {
  std::string dir = DirectoryOf(path);
  auto at = listings_.find(dir);
  if (at == listings_.end()) return;
  Listing& listing = at->second;
  struct stat st;
  // The change time the change gave the directory is taken as the
  // listing's own, unless something else has come of the directory.
  if (stat(dir.c_str(), &st) != 0 || st.st_dev != listing.dev || st.st_ino != listing.ino) {
    listings_.erase(at);
    return;
  }
  listing.ctime = st.st_ctim;
  std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
  auto entry = listing.by_folded.find(AnyCase{name});
  if (entry == listing.by_folded.end()) {
    if (!added) return;
    std::string folded(name);
    for (char& c : folded) c = Fold(c);
    entry = listing.by_folded.emplace(std::move(folded), std::vector<std::string>()).first;
  }
  std::vector<std::string>& spellings = entry->second;
  auto place = std::lower_bound(spellings.begin(), spellings.end(), name);
  bool present = place != spellings.end() && *place == name;
  if (added && !present) spellings.insert(place, std::string(name));
  if (!added && present) spellings.erase(place);
}

std::string Join(const std::string& dir, std::string_view component) {
  if (dir.empty()) return std::string(component);
  std::string joined;
  joined.reserve(dir.size() + 1 + component.size());
  joined.append(dir);
  if (dir.back() != '/') joined.push_back('/');
  joined.append(component);
  return joined;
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
  // One allocation for the components: as many as there are separators,
  // and one more.
  parts->reserve(parts->size() + 1 +
                 static_cast<size_t>(std::count_if(rest.begin(), rest.end(), IsSeparator)));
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

namespace {

// Resolves the first `count` components below `base`: dir->path is the
// directory they lead to, and dir->st the lookup's lstat of it when it was
// no symbolic link (dir->stat_known).
int ReachDirectory(const std::string& base, const std::vector<std::string_view>& parts,
                   size_t count, HostName* dir, DirectoryCache* cache) {
  // A drive mapped to a directory that does not exist is a missing directory.
  // The current and the root directory are always there.
  if (base != "." && base != "/" && !IsDirectory(base)) return kPathNotFound;
  dir->path = base;
  dir->stat_known = false;
  std::string next;
  for (size_t k = 0; k < count; ++k) {
    HostName seen;
    if (!LookUp(dir->path, parts[k], &next, &seen, cache, dir->stat_known ? &dir->st : nullptr)) {
      return kPathNotFound;
    }
    if (!(seen.stat_known ? S_ISDIR(seen.st.st_mode) : IsDirectory(next))) return kPathNotFound;
    dir->path.swap(next);
    dir->stat_known = seen.stat_known;
    dir->st = seen.st;
  }
  dir->exists = true;
  return 0;
}

}  // namespace

// Resolves every component but the last; the directory it leads to.
int ResolveDirectory(const std::string& base, const std::vector<std::string_view>& parts,
                     size_t count, std::string* dir, DirectoryCache* cache) {
  HostName reached;
  if (int rc = ReachDirectory(base, parts, count, &reached, cache)) return rc;
  *dir = std::move(reached.path);
  return 0;
}

namespace {

// The bytes CheckName looks at more closely: control characters, the ones
// DOS names cannot hold, and the colon.
struct CheckedBytes {
  bool at[256] = {};
  constexpr CheckedBytes() {
    for (int c = 0; c < 0x20; ++c) at[c] = true;
    for (char c : std::string_view("\x7f\"+,;<=>[]|:")) at[static_cast<unsigned char>(c)] = true;
  }
};
constexpr CheckedBytes kCheckedBytes;

}  // namespace

int CheckName(std::string_view dos_name) {
  if (dos_name.empty()) return kBadFileNameOrNumber;
  for (size_t i = 0; i < dos_name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(dos_name[i]);
    if (!kCheckedBytes.at[c]) continue;
    if (c < 0x20 || c == 0x7F) return kBadFileName;
    switch (c) {
      case '"':
      case '+':
      case ',':
      case ';':
      case '<':
      case '=':
      case '>':
      case '[':
      case ']':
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

int Resolve(std::string_view dos_name, HostName* out, bool exact_last, DirectoryCache* cache) {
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
  HostName dir;
  if (int rc = ReachDirectory(base, parts, parts.size() - 1, &dir, cache)) return rc;
  std::string found;
  if (exact_last ? LookUpExact(dir.path, parts.back(), &found, out)
                 : LookUp(dir.path, parts.back(), &found, out, cache,
                          dir.stat_known ? &dir.st : nullptr)) {
    out->path = std::move(found);
    out->exists = true;
  } else {
    out->path = Join(dir.path, parts.back());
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

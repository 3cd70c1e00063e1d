#include "retire/shared_storage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "io/text.h"
#include "platform/open.h"

namespace echoreap {

namespace {

// A DOS storage path taken apart: where it starts ("", "\", "C:" or "C:\")
// and its components as written, "." left out.
struct StorageParts {
  std::string root;
  std::vector<std::string_view> parts;
  bool odd = false;  // a ".." among them: only a lookup tells what it names
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

StorageParts SplitStorage(std::string_view path) {
  StorageParts p;
  size_t at = 0;
  if (path.size() >= 2 && path[1] == ':') {
    p.root = std::string(path.substr(0, 2));
    at = 2;
  }
  if (at < path.size() && IsSeparator(path[at])) p.root += '\\';
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view part = path.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (part == "..") p.odd = true;
      p.parts.push_back(part);
    }
    at = end + 1;
  }
  return p;
}

// The first `count` components of the path, as a DOS name.
std::string Prefix(const StorageParts& p, size_t count) {
  std::string name = p.root;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0) name += '\\';
    name.append(p.parts[k]);
  }
  return name;
}

// FNV-1a (32 bits) of a name in capitals.
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return hash;
}

// The storage a line of an AREAS.BBS-style file names: its first word,
// after the "#" of a passthrough area and the "$" of a Squish base, and the
// word after it, the tag. False for an empty line or a comment.
bool LineStorage(std::string_view line, std::string_view* path, bool* squish,
                 std::string_view* tag) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t at = 0;
  while (at < line.size() && blank(line[at])) ++at;
  if (at == line.size() || line[at] == ';') return false;
  size_t end = at;
  while (end < line.size() && !blank(line[end])) ++end;
  std::string_view word = line.substr(at, end - at);
  if (!word.empty() && word[0] == '#') word.remove_prefix(1);
  *squish = !word.empty() && word[0] == '$';
  if (*squish) word.remove_prefix(1);
  *path = word;
  while (end < line.size() && blank(line[end])) ++end;
  size_t tag_end = end;
  while (tag_end < line.size() && !blank(line[tag_end])) ++tag_end;
  *tag = line.substr(end, tag_end - end);
  return true;
}

// Where the line from `at` on ends: its first CR or LF; npos when the part
// ends first. A CR is looked for first, and an LF only before it: both are
// searches of many bytes at once.
size_t LineEnd(std::string_view part, size_t at) {
  const char* from = part.data() + at;
  size_t left = part.size() - at;
  const void* cr = std::memchr(from, '\r', left);
  size_t limit = cr == nullptr ? left : static_cast<size_t>(static_cast<const char*>(cr) - from);
  const void* lf = std::memchr(from, '\n', limit);
  if (lf != nullptr) return at + static_cast<size_t>(static_cast<const char*>(lf) - from);
  return cr == nullptr ? std::string_view::npos : at + limit;
}

// Hands each line of the areas file the scan holds open to `take`, read
// from the file itself beside the scan's own reading: a CR or an LF ends a
// line (so a line of the scan may come as several), Ctrl-Z ends the file.
// False when the file cannot be read.
template <class Take>
bool ForEachAreasLine(Run& run, Take&& take) {
  int fd = run.files.DuplicateDescriptor(kReadSlot);
  if (fd < 0) return false;
  std::vector<char> buffer(size_t{256} * 1024);
  std::string carried;  // the start of a line the last part ended in
  std::uint64_t offset = 0;
  bool ok = true;
  for (bool ended = false; !ended;) {
    size_t got = 0;
    if (host::ReadAt(fd, offset, buffer.data(), buffer.size(), &got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    offset += got;
    std::string_view part(buffer.data(), got);
    if (size_t mark = part.find('\x1A'); mark != std::string_view::npos) {
      part = part.substr(0, mark);
      ended = true;
    }
    for (size_t at = 0;;) {
      size_t end = LineEnd(part, at);
      if (end == std::string_view::npos) {
        carried.append(part.substr(at));
        break;
      }
      if (carried.empty()) {
        take(part.substr(at, end - at));
      } else {
        carried.append(part.substr(at, end - at));
        take(std::string_view(carried));
        carried.clear();
      }
      at = end + 1;
    }
  }
  if (ok && !carried.empty()) take(std::string_view(carried));
  host::CloseDescriptor(fd, false);
  return ok;
}

void ReadStorageNames(Run& run) {
  RunState& st = run.state;
  st.StorageNamesRead = true;
  std::unordered_set<std::uint32_t> above;
  std::uint32_t above_last = 0;  // the name put in last: most lines repeat it
  bool read = ForEachAreasLine(run, [&](std::string_view line) {
    std::string_view path, tag;
    bool squish;
    if (!LineStorage(line, &path, &squish, &tag)) return;
    // The components as SplitStorage finds them, without keeping them.
    std::uint32_t last = 0;
    bool any = false;
    for (size_t at = path.size() >= 2 && path[1] == ':' ? 2 : 0; at < path.size();) {
      size_t end = at;
      while (end < path.size() && !IsSeparator(path[end])) ++end;
      std::string_view part = path.substr(at, end - at);
      if (!part.empty() && part != ".") {
        if (part == "..") st.StorageOddPaths = true;
        if (any && (above.empty() || last != above_last)) {
          above.insert(last);
          above_last = last;
        }
        last = NameHash(part);
        any = true;
      }
      at = end + 1;
    }
    if (any) st.StorageLastNames.push_back(last);
  });
  // A file that cannot be read tells no names: every line must be looked at.
  if (!read) st.StorageOddPaths = true;
  std::sort(st.StorageLastNames.begin(), st.StorageLastNames.end());
  st.StorageAboveNames.assign(above.begin(), above.end());
  std::sort(st.StorageAboveNames.begin(), st.StorageAboveNames.end());
}

// True when a line that stays names the storage: the lines of the areas
// retired so far are left out. Also true when the file cannot be read.
bool FindStayingLine(Run& run, const FileId& storage, const std::vector<std::uint32_t>& names,
                     bool squish_area) {
  std::unordered_set<std::string> retired(run.state.RetiredTags.begin(),
                                          run.state.RetiredTags.end());
  auto named = [&names](std::string_view part) {
    return std::find(names.begin(), names.end(), NameHash(part)) != names.end();
  };
  auto is_storage = [&](const std::string& dos_name) {
    HostName found;
    FileId id;
    return run.files.Resolve(dos_name, &found) == 0 && found.exists &&
           run.disk.IdentityOf(found.path, &id) && id == storage;
  };
  bool shared = false;
  bool read = ForEachAreasLine(run, [&](std::string_view line) {
    std::string_view path, tag;
    bool squish;
    if (shared || !LineStorage(line, &path, &squish, &tag)) return;
    if (retired.count(UpperCase(tag)) != 0) return;
    StorageParts p = SplitStorage(path);
    if (p.parts.empty()) return;
    if (squish_area) {
      shared = squish && (p.odd || named(p.parts.back())) && is_storage(std::string(path) + ".Sqb");
      return;
    }
    for (size_t k = 0; k < p.parts.size() && !shared; ++k) {
      if (p.odd || named(p.parts[k])) shared = is_storage(Prefix(p, k + 1) + "\\");
    }
  });
  return shared || !read;
}

}  // namespace

std::string StorageDirectoryName(const std::string& storage_path) {
  std::string name = storage_path;
  for (;;) {
    while (name.size() > 1 && IsSeparator(name.back())) name.pop_back();
    if (name.size() > 2 && name.back() == '.' && IsSeparator(name[name.size() - 2])) {
      name.resize(name.size() - 2);
      continue;
    }
    return name.empty() ? storage_path : name;
  }
}

bool StorageSharedWithStayingLine(Run& run, const AreaLine& area, const FileId& storage) {
  RunState& st = run.state;
  if (!st.StorageNamesRead) ReadStorageNames(run);
  const bool squish = area.Kind == StorageKind::SquishBase;
  StorageParts own = SplitStorage(area.StoragePath);
  if (own.parts.empty()) return false;
  // The name as the line writes it, and the name of what it leads to.
  std::vector<std::uint32_t> names = {NameHash(own.parts.back())};
  HostName found;
  std::string dos =
      squish ? area.StoragePath + ".Sqb" : StorageDirectoryName(area.StoragePath) + "\\";
  if (run.files.Resolve(dos, &found) == 0 && found.exists) {
    std::string real = run.disk.AbsolutePath(found.path);
    std::string_view base = std::string_view(real).substr(real.rfind('/') + 1);
    if (squish && base.size() > 4 && EqualsFolded(base.substr(base.size() - 4), ".SQB")) {
      base.remove_suffix(4);
    }
    if (NameHash(base) != names[0]) names.push_back(NameHash(base));
  }
  bool maybe = st.StorageOddPaths;
  for (std::uint32_t name : names) {
    auto [first, last] =
        std::equal_range(st.StorageLastNames.begin(), st.StorageLastNames.end(), name);
    // The line of the area itself is one of them.
    if (last - first > (name == names[0] ? 1 : 0)) maybe = true;
    if (!squish &&
        std::binary_search(st.StorageAboveNames.begin(), st.StorageAboveNames.end(), name)) {
      maybe = true;
    }
  }
  return maybe && FindStayingLine(run, storage, names, squish);
}

}  // namespace echoreap

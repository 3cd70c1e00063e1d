// DOS names on a POSIX host.
//
// "\" or "/" separate directories, a leading drive letter ("C:") is taken
// relative to the host directory named by the variable ECHOREAP_DRIVE_C, and
// every component is looked up without regard to the case of a-z (an exact
// spelling wins, else the first case-folded match in byte order).
#ifndef ECHOREAP_PLATFORM_NAMES_H_
#define ECHOREAP_PLATFORM_NAMES_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace echoreap::host {

// Identity of a file (device and inode).
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& other) const { return dev == other.dev && ino == other.ino; }
};

// A DOS name turned into a host path.
struct HostName {
  std::string path;     // the host path
  bool exists = false;  // an entry of that name exists (any type)
  // The lookup's lstat(2) of an entry that is no symbolic link, which is
  // what stat(2) of the path gives: callers use it instead of asking again.
  bool stat_known = false;
  struct stat st {};
  // The identity of the entry, from the kept stat (with stat_known).
  FileId Id() const { return FileId{st.st_dev, st.st_ino}; }
  // True when the kept stat (with stat_known) refuses writing by the owner.
  bool ReadOnly() const;
};

// The listings of the directories in which a lookup had to look for other
// letter cases of a name, each read once and its names folded once. A
// listing serves while its directory keeps its identity and change time,
// which any change of its entries moves; one read while its directory was
// changing (its change time not before the reading began) is read again at
// its next use. The run's own creations and deletions through the holder
// of the cache update the listing in place (Added, Removed). Only the
// absence of other spellings is taken from a listing: a spelling found in
// it is looked at again before it is used.
class DirectoryCache {
 public:
  // Where given, `dir_st` is what stat(2) of `dir` gives, taken just now
  // (the lookup that reached the directory): it serves as the check of the
  // listing, which then costs no system call.

  // The first spelling in byte order, other than `component` itself, that
  // `dir` holds of `component` folded; false when there is none or the
  // directory cannot be read.
  bool FindOtherSpelling(const std::string& dir, std::string_view component, std::string* found,
                         const struct stat* dir_st = nullptr);
  // From a listing the cache holds of `dir` (read again when the directory
  // has changed): kFound with the spelling that names `component` (the
  // exact one when present), kAbsent when none does; kUnknown when the
  // cache holds no listing of `dir`.
  enum class Answer { kUnknown, kAbsent, kFound };
  Answer Find(const std::string& dir, std::string_view component, std::string* found,
              const struct stat* dir_st = nullptr);
  // An entry the run made or removed in a directory (host path of the entry).
  void Added(const std::string& path) { Changed(path, true); }
  void Removed(const std::string& path) { Changed(path, false); }

 private:
  // A name as a key of its folded spelling: hashed and compared folded, so
  // that a lookup folds nothing into a string of its own.
  struct AnyCase {
    std::string_view name;
  };
  struct FoldedHash {
    using is_transparent = void;
    size_t operator()(std::string_view folded) const { return operator()(AnyCase{folded}); }
    size_t operator()(AnyCase name) const;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    bool operator()(std::string_view folded, AnyCase name) const;
    bool operator()(AnyCase name, std::string_view folded) const {
      return operator()(folded, name);
    }
  };
  struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec ctime{};
    bool reread = false;  // read while its directory was changing
    // Spellings by folded name, each list sorted.
    std::unordered_map<std::string, std::vector<std::string>, FoldedHash, FoldedEqual> by_folded;
  };
  bool Read(const std::string& dir, const struct stat& st, Listing* listing);
  // The listing of `dir`, read again when stale; null when unreadable, and
  // with `listed_only` when the cache holds none of `dir`.
  Listing* Current(const std::string& dir, const struct stat* dir_st, bool listed_only);
  void Changed(const std::string& path, bool added);
  std::unordered_map<std::string, Listing> listings_;
};

// Checks the name as written: 52 for an empty name, 64 for a bad character
// or a colon anywhere but after a leading drive letter; 0 otherwise.
int CheckName(std::string_view dos_name);

// Resolves a DOS name: 52/64 as CheckName, 64 for a component or a path
// longer than the host allows, 76 when a drive is not mapped (or its
// directory is missing) or a directory component matches nothing. A missing
// last component resolves to its spelling as written. With `exact_last`, the
// last component is taken only as spelled: no other letter case of it is
// looked for, which saves reading its directory.
// With a cache, other letter cases are looked for in its listings.
int Resolve(std::string_view dos_name, HostName* out, bool exact_last = false,
            DirectoryCache* cache = nullptr);

// The directory part of a host path ("." when it has none).
std::string DirectoryOf(const std::string& host_path);

// The pieces of name resolution that the other parts of the host layer
// build on.

// `dir` and `component` joined by one "/".
std::string Join(const std::string& dir, std::string_view component);
// Splits a DOS name into the host directory it starts from and its
// components: 76 for an unmapped drive, 64 for a name longer than the host
// allows.
int SplitName(std::string_view dos_name, std::string* base, std::vector<std::string_view>* parts);
// Resolves the first `count` components below `base`; *dir is the directory
// they lead to. 76 when one is missing or no directory.
int ResolveDirectory(const std::string& base, const std::vector<std::string_view>& parts,
                     size_t count, std::string* dir, DirectoryCache* cache = nullptr);
// True when the path leads to a directory.
bool IsDirectory(const std::string& path);
// True when two resolved host paths name one entry of one directory (the
// same name in the same directory, however the directory was reached).
bool SameEntry(const std::string& a, const std::string& b);

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_NAMES_H_

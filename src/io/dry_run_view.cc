/*
 * Lays two sets of host paths, created and deleted, over the real directories, so that a dry run
 * can answer for changes it does not make. The steps read the host only for their checks, then
 * record the outcome in the sets; WouldExist and Search combine the sets with what the host
 * reports. Create, Delete and Rename take a path out of one set as they put it in the other, and a
 * failed check returns before either set changes.
 */
#include "io/dry_run_view.h"

#include <algorithm>
#include <vector>

#include "io/errors.h"
#include "platform/file_ops.h"
#include "platform/wildcard.h"

namespace echoreap {

bool DryRunView::WouldExist(const host::HostName& resolved) const {
  if (created_.count(resolved.path)) return true;
  return resolved.exists && !deleted_.count(resolved.path);
}

int DryRunView::Create(const std::string& host_path) {
  // The real opening creates the file: its directory must take it.
  if (!host::DirectoryWritableFor(host_path)) return kPathFileAccessError;
  created_.insert(host_path);
  deleted_.erase(host_path);
  return 0;
}

// The old name is settled before the new one is resolved, so a missing file is reported even when
// the new name is bad too.
int DryRunView::AddName(std::string_view name, std::string_view new_name) {
  host::HostName from, to;
  if (int rc = host::Resolve(name, &from)) return rc;
  if (!WouldExist(from)) return kFileNotFound;
  if (int rc = host::Resolve(new_name, &to)) return rc;
  if (WouldExist(to)) return kFileAlreadyExists;
  return Create(to.path);
}

int DryRunView::Delete(const host::HostName& found) {
  // The read-only mark belongs to the file on disk, so it does not count for a path the run would
  // have created itself.
  if (!created_.count(found.path) && found.stat_known && found.ReadOnly()) {
    return kPathFileAccessError;
  }
  if (!host::DirectoryWritableFor(found.path)) return kPathFileAccessError;
  created_.erase(found.path);
  deleted_.insert(found.path);
  return 0;
}

int DryRunView::Rename(std::string_view old_name, std::string_view new_name) {
  host::HostName from, to;
  if (int rc = host::Resolve(old_name, &from)) return rc;
  if (!WouldExist(from)) return kFileNotFound;
  if (int rc = host::Resolve(new_name, &to)) return rc;
  if (WouldExist(to) && to.path != from.path) return kFileAlreadyExists;
  if (!host::DirectoryWritableFor(from.path) || !host::DirectoryWritableFor(to.path)) {
    return kIllegalFunctionCall;  // what the host's refusal of a rename gives
  }
  // The order matters when both names resolve to one path: the last two steps undo the deletion,
  // and the file stays visible. With the pairs swapped it would end up deleted.
  created_.erase(from.path);
  deleted_.insert(from.path);
  created_.insert(to.path);
  deleted_.erase(to.path);
  return 0;
}

int DryRunView::RemoveDirectory(int resolved, const host::HostName& dir) {
  if (resolved != 0 || !dir.exists || deleted_.count(dir.path)) return kPathNotFound;
  host::HostName as_found = dir;
  as_found.stat_known = false;  // looked at again, links followed
  if (host::DirectoryToRemove(as_found) != 0) return kPathNotFound;
  // Empty once the deletions the run would have made are made.
  bool empty = true;
  std::vector<std::string> names;
  host::ListDirectory(dir.path, &names);
  for (const std::string& name : names) {
    if (!deleted_.count(dir.path + "/" + name)) empty = false;
  }
  // The closing slash keeps neighbours apart: for "/in/a" the prefix "/in/a/" does not match
  // "/in/ab/x". Files created deeper down count as well.
  std::string prefix = dir.path + "/";
  for (const std::string& created : created_) {
    if (created.compare(0, prefix.size(), prefix) == 0) empty = false;
  }
  if (!empty) return kPathFileAccessError;
  if (!host::DirectoryWritableFor(dir.path)) return kPathNotFound;
  deleted_.insert(dir.path);
  return 0;
}

int DryRunView::Search(int rc, std::string_view last, host::SearchResult* out) const {
  // Only a bad name ends the search here. Other numbers go on, since a search that found nothing
  // on the host may still match a created file.
  if (rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  if (deleted_.count(out->directory)) {
    out->names.clear();
    out->directory_missing = true;
    return kPathNotFound;
  }
  if (out->directory_missing) return rc;
  if (last.empty()) last = "*.*";
  std::vector<std::string> names;
  for (const std::string& name : out->names) {
    if (!deleted_.count(out->directory + "/" + name)) names.push_back(name);
  }
  std::string prefix = out->directory + "/";
  for (const std::string& path : created_) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = path.substr(prefix.size());
    // A slash in the rest means the file lies in a subdirectory, which this search does not cover.
    if (name.find('/') == std::string::npos && host::WildcardMatch(last, name)) {
      names.push_back(name);
    }
  }
  // A file deleted and then created again is both on the host and in created_, so its name comes
  // twice. Sorting first brings the two together, as unique drops only neighbours.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  out->names = std::move(names);
  // The result is 0 even when no name is left, so the caller must look at the names.
  return 0;
}

}  // namespace echoreap

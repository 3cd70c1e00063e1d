// What a dry run would have changed: the files it would have created and
// the files and directories it would have deleted, so that its later
// searches, openings and deletions meet the directory contents a real run
// would meet. Each step makes the checks of the real one (the file is
// there, the name is free, the directory takes a new entry) and gives the
// number the real step would give.
#ifndef ECHOREAP_IO_DRY_RUN_VIEW_H_
#define ECHOREAP_IO_DRY_RUN_VIEW_H_

#include <set>
#include <string>
#include <string_view>

#include "platform/file_ops.h"
#include "platform/names.h"

namespace echoreap {

class DryRunView {
 public:
  // True when an entry of the resolved name exists as the run sees it.
  bool WouldExist(const host::HostName& resolved) const;
  // True when the run would have created the file at `host_path`.
  bool WouldCreate(const std::string& host_path) const { return created_.count(host_path) > 0; }
  // The creation of a file that is not there: 75 when its directory takes
  // no new entry.
  int Create(const std::string& host_path);
  // The second name `new_name` for the existing file `name` (a link): 53
  // when the file is missing, 58 when the new name is taken, 75 when its
  // directory takes no new entry.
  int AddName(std::string_view name, std::string_view new_name);
  // The deletion of a file found (`found` with its stat, when known): 75
  // when it is read-only or its directory refuses.
  int Delete(const host::HostName& found);
  // A rename that never replaces: 53, 58, or 1 when a directory refuses.
  int Rename(std::string_view old_name, std::string_view new_name);
  // The removal of a resolved directory (`resolved` the lookup's number):
  // 3 when it is not there or may not go, 5 when it would not be empty.
  int RemoveDirectory(int resolved, const host::HostName& dir);
  // A search of the host as the run sees it (`last`: its pattern, `rc`
  // what the host's search gave).
  int Search(int rc, std::string_view last, host::SearchResult* out) const;

 private:
  std::set<std::string> created_;  // host paths
  std::set<std::string> deleted_;  // host paths of files and directories
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_DRY_RUN_VIEW_H_

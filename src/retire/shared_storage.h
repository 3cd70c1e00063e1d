// Storage that a staying line of the areas file names is never deleted: a
// retired area's message directory (or Squish dupe file) is compared with
// the storage of every other line, and with the directories above it, by
// identity after resolving the names.
#ifndef ECHOREAP_RETIRE_SHARED_STORAGE_H_
#define ECHOREAP_RETIRE_SHARED_STORAGE_H_

#include <string>

#include "io/file_system.h"
#include "retire/area_line.h"
#include "run/context.h"

namespace echoreap {

// The storage path without the "\." components at its end, which name the
// directory before them ("MSG\DEAD\." is "MSG\DEAD"); the path itself when
// nothing else would be left.
std::string StorageDirectoryName(const std::string& storage_path);

// True when the storage of the retired `area`, the file or directory of
// identity `storage`, is also what a line of the areas file that stays
// names, or a directory above what it names: a line that is not one of the
// areas retired so far in the run. The lines are looked at only where one
// may name it: where a component of their storage path is, in capitals,
// the name of the retired storage (as written or where its links lead).
// For a Squish base, the lines of Squish bases are compared by their
// ".Sqb" files.
bool StorageSharedWithStayingLine(Run& run, const AreaLine& area, const FileId& storage);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_SHARED_STORAGE_H_

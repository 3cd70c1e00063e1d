// The state of a run: what its steps record for the closing and for a
// rollback, and the message numbering shared by every message it writes.
#ifndef ECHOREAP_RUN_RUN_STATE_H_
#define ECHOREAP_RUN_RUN_STATE_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "io/file_system.h"
#include "platform/environment.h"
#include "run/hub_state.h"

namespace echoreap {

struct RunState {
  std::string RunDate;      // MM-DD-YYYY, read once at start
  std::int32_t RunDay = 0;  // its day number, once worked out (0: not yet)
  std::int16_t ErrorFlag = 0;
  int RemovedCount = 0;
  // Message numbering.
  std::int16_t MessageNumberCache = 0;
  // The serial of the last message identifier written: each later one of
  // the run is greater, so no two messages share one.
  bool SerialWritten = false;
  std::uint32_t LastSerial = 0;
  bool FanaticsOpen = false;
  std::string FanaticsName;
  bool SysopOpen = false;
  std::string SysopName;
  // Messages are written under a hidden name that tossers leave alone and
  // given their own name only once the areas file is replaced; a run that
  // fails before that removes them.
  struct PendingMessage {
    int slot = 0;
    std::string open_name;  // the name the file was opened under
    std::string pending;    // host path while it is written
    std::string directory;  // host path of its directory
    int number = 0;         // its message number
    bool done = false;      // given its own name, or removed
  };
  std::vector<PendingMessage> PendingMessages;
  bool TempCreated = false;
  bool Committed = false;  // the areas file was replaced (or nothing to replace)
  // The areas file as the scan opened it: it is replaced only while its
  // name still leads to this file, unchanged.
  FileStamp AreasStamp;
  bool AreasStampKnown = false;
  // A file the closing replaces by its new version.
  struct Replacement {
    std::string Name;      // as configured: AREASFILE, or an include as written
    std::string HostPath;  // where the scan read it
    std::string Backup;    // the backup name the old version takes
    std::string NewPath;   // host path of the new version; empty: the temporary areas file
    FileStamp Stamp;       // the file as the scan read it
    bool StampKnown = false;
    bool Done = false;  // replaced
  };
  // A Husky fidoconfig as the areas file: the files of it that lose lines,
  // in the order they are replaced, all of them or none. Empty: the areas
  // file alone, by the temporary areas file, with AreasStamp.
  std::vector<Replacement> Replacements;
  bool JournalWritten = false;  // this run wrote "Echoreap.Jnl"
  // Messages of an interrupted run that this run gave their names: they
  // count as sent by this run.
  int RecoveredCount = 0;
  // The tags of the areas retired so far, in their order: the journal
  // lists them.
  std::vector<std::string> RetiredTags;
  // The run is ending (a fatal exit, a rollback): stop signals are no
  // longer acted on.
  bool Ending = false;
  // The closing is replacing the areas file: a stop signal is acted on
  // once that is done.
  bool Committing = false;
  // Identities of the directories a retirement never deletes (current and
  // root directory, drive roots, netmail and fanatics directories), read at
  // the first check of a storage directory: they do not change during the run.
  std::vector<FileId> ProtectedDirectories;
  bool ProtectedDirectoriesKnown = false;
  // The storage names of the areas file's lines, read at the first deletion
  // of a retired area's storage: the hashes (of the names in capitals) of
  // the last components of their storage paths, sorted, once per line; of
  // the directories above them, sorted, once each; and whether a path had
  // a ".." in it, which no name tells.
  bool StorageNamesRead = false;
  std::vector<std::uint32_t> StorageLastNames;
  std::vector<std::uint32_t> StorageAboveNames;
  bool StorageOddPaths = false;
  bool AreasNamesChecked = false;  // the areas file's other names looked for
  HubState Hub;                    // retired areas remembered, areas about to go
  // The tags (upper-cased) of the unused areas of the areas file, found
  // before the scan judges any area, and whether each stands in more than
  // one line or record: such an area is neither queued nor retired. Each
  // keeps the spelling of its first line. The scan completes what was found
  // before it: a line in use of such a tag that comes before the tag's
  // first unused line is shown to it (the lines whose tags hash into
  // UnusedTagFilter, a bit per hash), and counts then.
  struct UnusedTag {
    std::string First;
    bool Repeated = false;
    bool Judged = false;  // the scan came to an unused line of it
    bool Before = false;  // a line of it in use came before that
    bool Told = false;    // the run has warned of it
  };
  std::unordered_map<std::string, UnusedTag> UnusedTags;
  std::vector<std::uint64_t> UnusedTagFilter;  // empty: no line to show
  // The log lines: the clock they are stamped by, and the last line made,
  // whose start ("C DD Mon HH:MM:SS ECHOREAP ", its first LogPrefix bytes,
  // of class LogClass) serves the next line while its reading gives the
  // same stamp.
  host::LocalClock LogClock;
  host::ClockReading LogReading{};
  std::string LogClass;
  std::string LogText;
  size_t LogPrefix = 0;  // 0: no line made yet
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_RUN_STATE_H_

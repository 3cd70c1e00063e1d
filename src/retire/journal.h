// The replacement journal "Echoreap.Jnl": written and synced just before
// the areas file is replaced, removed once the run's messages have their
// own names. A run that finds it finishes what an interrupted run began.
// It ends in a checksum line, and names only hidden messages of this
// program's own form in the netmail and fanatics directories.
#ifndef ECHOREAP_RETIRE_JOURNAL_H_
#define ECHOREAP_RETIRE_JOURNAL_H_

#include "run/context.h"

namespace echoreap {

inline constexpr char kJournalName[] = "Echoreap.Jnl";
inline constexpr char kNewJournalName[] = "Echoreap.Jn$";  // while it is written

// Records the file the closing replaces (the areas file, or the file a link
// at its name leads to), with the identities (device, inode, size) of the
// old file and of the new one (the temporary file at `new_areas_path`,
// which is renamed into its place), the tags of the areas it retires, and
// the pending messages with their numbers; syncs it. False when it cannot
// be written. The journal is a list of such replacements, each followed by
// its retired tags, then the messages, then its checksum.
bool WriteJournal(Run& run, const std::string& new_areas_path);
// Removes the journal (not in a dry run).
void RemoveJournal(Run& run);

// Finishes an interrupted run from its journal. A replacement counts as
// done when the file at its name is the new file, as not done when it is
// the old one, and, when it is neither (the tosser wrote another since), as
// done only when no retired area has a line in it. Done: the messages are
// given their own names (the first free number from their own, a name in
// any letter case taking a number), and count as sent by this run. Not
// done: they are removed ("... its requests were withdrawn" when the file
// changed). An entry that is not one of this program's pending messages in
// the netmail or fanatics directory is ignored with a warning. A journal
// whose checksum fails stops the run, leaving it and the messages. When a
// message cannot be named, the journal and the messages not named stay and
// the run ends with status 1. Pending messages without a journal belong to
// a run that never reached the replacement and are removed. A dry run
// makes the same decisions and tells them, and counts the names the
// messages would take as created; it changes nothing.
void RecoverInterruptedRun(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_JOURNAL_H_

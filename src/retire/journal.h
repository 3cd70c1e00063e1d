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

// Records the identity of the areas file as it is now and the pending
// messages with their numbers, and syncs it. False when it cannot be written.
bool WriteJournal(Run& run);
// Removes the journal (not in a dry run).
void RemoveJournal(Run& run);

// Finishes an interrupted run from its journal: when the areas file was
// replaced (it is no longer the file the journal names), its messages are
// given their own names; otherwise they are removed. An entry that is not
// one of this program's pending messages in the netmail or fanatics
// directory is ignored with a warning, and so is a journal whose checksum
// fails (it stays, and so do the hidden messages). When a message cannot be
// named, the journal and the messages not named stay and the run ends with
// status 1. Pending messages without a journal belong to a run that never
// reached the replacement and are removed. Does nothing in a dry run.
void RecoverInterruptedRun(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_JOURNAL_H_

// The replacement journal "Echoreap.Jnl": written and synced just before
// the areas file is replaced, removed once the run's messages have their
// own names. A run that finds it finishes what an interrupted run began.
#ifndef ECHOREAP_RETIRE_JOURNAL_H_
#define ECHOREAP_RETIRE_JOURNAL_H_

#include "app/context.h"

namespace echoreap {

inline constexpr char kJournalName[] = "Echoreap.Jnl";

// Records the identity of the areas file as it is now and the pending
// messages with their numbers, and syncs it. False when it cannot be written.
bool WriteJournal(Run& run);
// Removes the journal (not in a dry run).
void RemoveJournal(Run& run);

// Finishes an interrupted run from its journal: when the areas file was
// replaced (it is no longer the file the journal names), its messages are
// given their own names; otherwise they are removed. Pending messages
// without a journal belong to a run that never reached the replacement and
// are removed. Does nothing in a dry run.
void RecoverInterruptedRun(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_JOURNAL_H_

// What the kill queue holds ahead: the closing line that names the area
// that goes first, and the listing of the queue (option Q), which reads the
// node's files as a run does and changes nothing.
#ifndef ECHOREAP_RETIRE_QUEUE_LISTING_H_
#define ECHOREAP_RETIRE_QUEUE_LISTING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "retire/queue.h"
#include "run/context.h"

namespace echoreap {

// The day number of the date a queue entry's text (TAG MM-DD-YYYY) gives;
// the run date's when that date cannot be read, as the scan counts it.
std::int32_t QueuedDay(Run& run, std::string_view entry);

// Reports "Next retirement: TAG on MM-DD-YYYY" for the entry the closing
// writes back (a waiting area) whose area goes first: the least day of its
// date plus the day counter, the first in the queue of those. Reports
// nothing when no area waits.
void ReportNextRetirement(Run& run, const KillQueue& queue);

// The listing of the entries of `queue`, read from the queue file, against
// the areas file, as console lines: a line naming the
// columns, then one line per entry, sorted by
// the date it goes, then by tag: the tag, the date it was queued, the date
// it goes, its uplinks (blanks between them) and a note, separated by tabs.
// The note says that the entry is dropped at the next run because its area
// is in use, is left alone (see IsLeftAlone) or is not in the areas file,
// or that its area is kept by KEEP.
// Opens the areas file as the scan does, with its console line, and ends the
// run as the scan would when it cannot be read.
std::vector<std::string> ListKillQueue(Run& run, KillQueue& queue);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUEUE_LISTING_H_

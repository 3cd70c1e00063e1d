// The queue file "Echoreap.Que": read at the start of a run, rewritten at
// its close with the previous one kept as "Echoreap.Bak".
#ifndef ECHOREAP_RETIRE_QUEUE_FILE_H_
#define ECHOREAP_RETIRE_QUEUE_FILE_H_

#include <string>

#include "retire/queue.h"
#include "run/context.h"

namespace echoreap {

inline constexpr char kQueueFileName[] = "Echoreap.Que";
inline constexpr char kNewQueueName[] = "Echoreap.Qu$";  // the new queue while it is written

// Fills the kill queue from the queue file. A missing file gives an empty
// queue; a file that exists but cannot be read (held by another program, or
// no file at all) ends the run, since rewriting it at closing would lose it.
void ReadKillQueue(Run& run, KillQueue& queue);
// Puts a newly unused area on the queue with the run date.
void AddQueueEntry(KillQueue& queue, const std::string& tag, const std::string& run_date);
// Reports and drops stale entries, keeps the old file under its backup name
// and writes the kept entries, reporting their count into the SysOp report.
void WriteKillQueue(Run& run, KillQueue& queue);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUEUE_FILE_H_

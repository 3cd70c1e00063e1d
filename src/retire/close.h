// Closing the run: the messages get their closings, the areas file is
// replaced when areas were removed (the old one kept under its backup name),
// the queue file is rewritten, and the exit status tells what happened.
#ifndef ECHOREAP_RETIRE_CLOSE_H_
#define ECHOREAP_RETIRE_CLOSE_H_

#include "retire/queue.h"
#include "run/context.h"

namespace echoreap {

// Closes the run and returns its exit status: 0 when no area was removed, 2
// when areas were removed, 3 when areas were removed with a fanatics report.
// The areas file is replaced only once the new areas file and every request
// and report written so far are safely on disk; otherwise the run ends
// through FatalExit with the areas file as it was.
// The kill queue is written back here.
int CloseRun(Run& run, KillQueue& queue);

// Undoes what a run that ends early leaves half done, as long as the areas
// file has not been replaced: the temporary areas file and the messages it
// created are removed, so no request reaches an uplink for an area the node
// still carries. After the replacement only the SysOp report, which may
// have its own name by then, is given its closing.
void RollBack(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_CLOSE_H_

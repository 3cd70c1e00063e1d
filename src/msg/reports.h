// The three kinds of message a run writes: the SysOp report (private local
// netmail), the fanatics report "Dead Areas Report" (echomail) and one
// AreaFix request per uplink that loses areas.
#ifndef ECHOREAP_MSG_REPORTS_H_
#define ECHOREAP_MSG_REPORTS_H_

#include <string>

#include "run/context.h"

namespace echoreap {

// Creates the fanatics report (when a fanatics directory is set) and then
// the SysOp report.
void StartReports(Run& run);
// Creates the AreaFix request of forward link `link` (1 to 10).
void StartAreaFixRequest(Run& run, int link);
// Writes the echomail closing (tear, origin, SEEN-BY as configured) and
// closes the fanatics report.
void CloseFanaticsReport(Run& run);
// Writes the netmail closing and closes the message open in `slot`.
void CloseNetmail(Run& run, int slot);
// "No areas removed", "1 area removed", "2 areas removed".
std::string RemovedCountText(int removed);

}  // namespace echoreap

#endif  // ECHOREAP_MSG_REPORTS_H_

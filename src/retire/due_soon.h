// The warning before retirement (WARN n): the waiting areas that will be
// due within n days, listed at the end of the SysOp report so that the
// sysop can still KEEP them.
#ifndef ECHOREAP_RETIRE_DUE_SOON_H_
#define ECHOREAP_RETIRE_DUE_SOON_H_

#include <cstdint>

#include "retire/area_line.h"
#include "run/context.h"

namespace echoreap {

// Notes a waiting area (kept waiting, or newly queued) that will be due
// `days_left` days after the run date (when WARN is set and days_left is
// within its days).
void NoteWaitingArea(Run& run, const AreaLine& area, std::int32_t days_left);

// Writes the section "Areas to be removed within n days:" into the SysOp
// report, one line "TAG from UPLINK on MM-DD-YYYY" per noted area, and
// reports the same lines. Returns false, writing nothing, when no area was
// noted.
bool WriteDueSoonSection(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_DUE_SOON_H_

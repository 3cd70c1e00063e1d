// Room for the run's message numbers: checked before the run changes
// anything, so that it never stops for want of a number after the storage
// of retired areas is gone.
#ifndef ECHOREAP_MSG_ROOM_H_
#define ECHOREAP_MSG_ROOM_H_

#include "run/context.h"

namespace echoreap {

// Ends the run through FatalExit when a message directory has too few
// numbers left above its highest one (below 32768) for the most messages
// the run may write there: the SysOp report and one AreaFix request per
// forward link in the netmail directory, the fanatics report in the
// fanatics directory (both in one count when they are the same directory).
// A directory that does not exist is left to the creation of the message.
void CheckMessageRoom(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_MSG_ROOM_H_

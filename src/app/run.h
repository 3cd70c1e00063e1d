// The program entry: banner, help, debug option and the run in its fixed
// order, ending with the exit status.
#ifndef ECHOREAP_APP_RUN_H_
#define ECHOREAP_APP_RUN_H_

#include "run/context.h"

namespace echoreap {

// Runs the whole sequence and returns the exit status: 0 after the help or
// when nothing was removed, 1 for a fatal error (and for a failure no
// guarded operation caught), 2 or 3 when areas were removed.
int RunEchoreap(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_APP_RUN_H_

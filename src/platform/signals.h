// The signals a run meets: a console whose reader has gone, and a request
// to stop (SIGINT, SIGHUP, SIGTERM), which the run answers at its next step.
#ifndef ECHOREAP_PLATFORM_SIGNALS_H_
#define ECHOREAP_PLATFORM_SIGNALS_H_

#include <string>

namespace echoreap::host {

// SIGPIPE is ignored: a write to a console pipe whose reader has gone fails
// instead of ending the process.
void IgnoreBrokenPipe();
// SIGINT, SIGHUP and SIGTERM only note that they came (see StopSignal).
void CatchStopSignals();
// The number of the first stop signal that came, 0 when none did.
int StopSignal();
// "SIGINT", "SIGHUP", "SIGTERM" or "signal N".
std::string SignalName(int number);

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_SIGNALS_H_

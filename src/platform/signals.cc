/*
 * Handlers do no more than record a signal's number in one flag, which the run polls between
 * steps.
 */
#include "platform/signals.h"

#include <signal.h>

#include <csignal>

namespace echoreap::host {

namespace {

// Volatile sig_atomic_t, since the handler can write it between any two instructions of the code
// that reads it.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void NoteStop(int number) {
  // A later signal leaves the number in place: SIGINT followed by SIGTERM still reads as SIGINT.
  if (stop_signal == 0) stop_signal = number;
}

}  // namespace

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void CatchStopSignals() {
  struct sigaction note {};
  note.sa_handler = NoteStop;
  sigemptyset(&note.sa_mask);
  // Interrupted calls go on: the run looks at the signal between its steps.
  note.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGHUP, SIGTERM}) sigaction(number, &note, nullptr);
}

int StopSignal() { return stop_signal; }

std::string SignalName(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(number);
  }
}

}  // namespace echoreap::host

// Echoreap: retires unused passthrough echo areas of a FidoNet node.
#include "app/run.h"
#include "config/options.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  // A console reader that goes away stops nothing; a stop request ends the
  // run at its next step, undone as a failure is.
  echoreap::host::IgnoreBrokenPipe();
  echoreap::host::CatchStopSignals();
  echoreap::Run run(echoreap::MakeCommandTail(argc, argv));
  return echoreap::RunEchoreap(run);
}

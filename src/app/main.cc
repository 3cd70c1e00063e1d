// Echoreap: retires unused passthrough echo areas of a FidoNet node.
#include "config/options.h"
#include "app/run.h"

int main(int argc, char** argv) {
  echoreap::Run run(echoreap::MakeCommandTail(argc, argv));
  return echoreap::RunEchoreap(run);
}

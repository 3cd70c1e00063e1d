// Echoreap: retires unused passthrough echo areas of a FidoNet node.
#include "app/run.h"
#include "config/options.h"

int main(int argc, char** argv) {
  echoreap::Run run(echoreap::MakeCommandTail(argc, argv));
  return echoreap::RunEchoreap(run);
}

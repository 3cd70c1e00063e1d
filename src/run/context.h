// The run context: the node's settings, the state of the run, its open files
// and its console, passed to every procedure of the run. It carries what
// every step shares; a value one step hands to the next is an argument or a
// return value.
#ifndef ECHOREAP_RUN_CONTEXT_H_
#define ECHOREAP_RUN_CONTEXT_H_

#include <string>
#include <utility>

#include "io/file_system.h"
#include "io/files.h"
#include "run/console.h"
#include "run/run_state.h"
#include "run/settings.h"

namespace echoreap {

// File slots of the run.
inline constexpr int kReadSlot = 1;      // control, settings, queue, areas, origin files
inline constexpr int kTempSlot = 2;      // "Echoreap.$$$"
inline constexpr int kLogSlot = 3;       // the log file, one line at a time
inline constexpr int kFanaticsSlot = 4;  // the fanatics report
inline constexpr int kSysopSlot = 5;     // the SysOp report
inline constexpr int RequestSlot(int link) { return 5 + link; }  // link 1..10

struct Run {
  Settings settings;
  RunState state;
  FileTable files;
  Console console;
  std::string CommandTail;
  // The file system beyond the open files: the host's.
  FileSystem& disk = HostFileSystem();

  explicit Run(std::string tail = std::string(), std::string* console_capture = nullptr)
      : console(console_capture), CommandTail(std::move(tail)) {}
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_CONTEXT_H_

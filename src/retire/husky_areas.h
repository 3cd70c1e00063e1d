// A Husky fidoconfig as the areas file (SYSTEMTYPE HUSKY): the scan that
// retires unused passthrough EchoArea lines by leaving them out of the file
// that holds them, the main file or one of its includes. How the file is
// read: retire/husky_config.h.
#ifndef ECHOREAP_RETIRE_HUSKY_AREAS_H_
#define ECHOREAP_RETIRE_HUSKY_AREAS_H_

#include <functional>
#include <string>
#include <string_view>

#include "retire/husky_config.h"
#include "retire/queue.h"
#include "run/context.h"

namespace echoreap {

// The scan of a fidoconfig as the areas file, the main file opened in the
// read slot: checks that the netmail directory is a *.MSG NetmailArea
// (ends the run otherwise, before anything is written), takes the Link
// sections' pauses and robot names, decides about every passthrough
// EchoArea whose links are judged, and writes the new version of the file
// that loses the lines of the areas retired to the temporary areas file.
void ScanHuskyConfig(Run& run, KillQueue& queue);

// Called with an EchoArea of the fidoconfig: its tag as written; its links
// as a node list when it is a candidate (a passthrough area, not mandatory;
// empty otherwise); whether Echoreap can judge its lines (`judged`); and the
// settings it is judged by (paused links as passive links, unless the area
// is -nopause).
using HuskyAreaVisitor = std::function<void(std::string_view tag, std::string_view node_list,
                                            bool judged, const Settings& judged_by)>;

// Reads the fidoconfig whose main file is open in the read slot as the scan
// reads it (ending the run where the scan would, before any area is
// judged) and calls `see` with each of its EchoAreas, in the order read.
void ForEachHuskyEchoArea(Run& run, const HuskyAreaVisitor& see);

// The LockFile and AdvisoryLock of the fidoconfig named by AREASFILE, read
// before the tosser's lock is taken. False when the file cannot be read.
bool ReadHuskyLock(Run& run, std::string* lock_file, unsigned* advisory);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_HUSKY_AREAS_H_

// The tags that stand in more than one candidate line of the areas file:
// the tosser goes by one of those lines, so judging another alone would
// retire an area that is read.
#ifndef ECHOREAP_RETIRE_REPEATED_TAGS_H_
#define ECHOREAP_RETIRE_REPEATED_TAGS_H_

#include "run/context.h"

namespace echoreap {

// Finds the tags that stand in more than one candidate line of the areas
// file open in the read slot (and whose areas the scan could find unused),
// through a second opening of it, and notes them in the run state.
// *any_candidate, when given, tells whether the file holds a candidate line
// at all.
void FindRepeatedTags(Run& run, bool* any_candidate = nullptr);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_REPEATED_TAGS_H_

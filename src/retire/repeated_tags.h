// The tags that stand in more than one candidate line of the areas file:
// the tosser goes by one of those lines, so judging another alone would
// retire an area that is read.
#ifndef ECHOREAP_RETIRE_REPEATED_TAGS_H_
#define ECHOREAP_RETIRE_REPEATED_TAGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/line_marks.h"
#include "run/context.h"

namespace echoreap {

// Finds the tags of the areas the scan could find unused in the areas file
// open in the read slot, through a second opening of it, and which of them
// stand in more than one candidate line, and notes them in the run state
// (RunState::UnusedTags). A line in use that comes before the first unused
// line of its tag is counted only when the walk that follows meets it: that
// walk calls NoteAreaInUse for every area in use it judges, and the scan is
// shown those lines (IsShownLine). *any_candidate, when given, tells whether
// the file holds a candidate line at all.
void FindRepeatedTags(Run& run, bool* any_candidate = nullptr);

// True for an area line (tabs already blanks) that the scan must look at
// although it would copy it unseen: its tag may be that of an unused area
// further on.
bool IsShownLine(const Run& run, std::string_view line);
// The same for a line of a marked block that CopiedAsItIs copies, with the
// filter of RunState::UnusedTagFilter (read beside the run).
bool IsShownLine(bool hudson, const std::vector<std::uint64_t>& filter, const LineWords& line);

// Counts an area line in use met while the lines are walked in order.
void NoteAreaInUse(Run& run, std::string_view tag);

// Notes a tag (in capitals) that stands in more than one record of a
// configuration read whole, with the spelling of the first of them.
void NoteRepeatedTag(Run& run, const std::string& tag, std::string_view first);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_REPEATED_TAGS_H_

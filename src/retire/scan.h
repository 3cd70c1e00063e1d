// The scan of the tosser's areas file: every line is copied to the
// temporary areas file "Echoreap.$$$" except the lines of areas retired now;
// unused passthrough areas (a single node left) are queued, kept waiting, or
// handed to RetireArea once they have waited DayCounter days.
#ifndef ECHOREAP_RETIRE_SCAN_H_
#define ECHOREAP_RETIRE_SCAN_H_

#include <string>
#include <string_view>

#include "app/context.h"

namespace echoreap {

inline constexpr char kTempFileName[] = "Echoreap.$$$";

// Opens the areas file and the temporary areas file, starts the reports and
// walks the areas file. Returns with both files still open.
void ScanAreasFile(Run& run);

// Decides about one line after the first: copies it, or queues or retires
// its area. `line` is the line as read; its tabs are turned into blanks.
void ScanLine(Run& run, std::string& line);
// The same for a line that holds no tab.
void ScanBlankedLine(Run& run, std::string_view line);
// True when ScanBlankedLine would copy the line (tabs already blanks) and do
// nothing else: a line that is no candidate, or a candidate in use whose
// first word is a good one. Most lines of a large areas file are of these
// kinds; the scan copies them in bulk.
bool CopiedAsItIs(bool hudson, std::string_view line);

// True when a KEEP pattern of the settings matches the area tag.
bool IsKeptArea(const Settings& settings, std::string_view tag);

// Reports a candidate line with missing pieces and copies it.
void BadAreaLine(Run& run, std::string_view line);

// The age in days of a queue entry's date against the run's day number, limited to
// the signed 16-bit range (a date far off counts as the farthest age). False,
// with *age untouched, when the date cannot be read as a number at all (a
// year such as 20D9 or 2E99 that runs past every day number).
bool QueueAge(std::int32_t run_day, std::string_view entry_date, std::int16_t* age);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_SCAN_H_

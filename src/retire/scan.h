// The scan of the tosser's areas file: every line is copied to the
// temporary areas file "Echoreap.$$$" except the lines of areas retired now;
// unused passthrough areas (a single node left) are queued, kept waiting, or
// handed to RetireArea once they have waited DayCounter days.
#ifndef ECHOREAP_RETIRE_SCAN_H_
#define ECHOREAP_RETIRE_SCAN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "io/line_marks.h"
#include "retire/area_line.h"
#include "retire/area_use.h"
#include "retire/queue.h"
#include "run/context.h"

namespace echoreap {

inline constexpr char kTempFileName[] = "Echoreap.$$$";

// Opens the areas file and the temporary areas file, starts the reports and
// walks the areas file. Returns with both files still open.
void ScanAreasFile(Run& run, KillQueue& queue);

// Decides about one line after the first: copies it, or queues or retires
// its area. `line` is the line as read; its tabs are turned into blanks.
void ScanLine(Run& run, KillQueue& queue, std::string& line);
// The same for a line that holds no tab.
void ScanBlankedLine(Run& run, KillQueue& queue, std::string_view line);
// The same for a line without tabs that CopiedUnseen refused.
void ScanUncopiedLine(Run& run, KillQueue& queue, std::string_view line);
// True when ScanBlankedLine would copy the line (tabs already blanks) and do
// nothing else: a line that is no candidate, or a candidate in use whose
// first word is a good one. Most lines of a large areas file are of these
// kinds; the scan copies them in bulk.
bool CopiedAsItIs(bool hudson, std::string_view line);
// The same for a line of a marked block of text, from its marks.
bool CopiedAsItIs(bool hudson, const LineWords& line);
// The same under the settings: with passive links or shared feeds an area of
// several links may be unused, so then only lines that are no candidate are
// copied unseen.
bool CopiedUnseen(const Settings& settings, std::string_view line);
bool CopiedUnseen(const Settings& settings, const LineWords& line);

// Opens the temporary areas file "Echoreap.$$$" and starts the reports;
// ends the run when the file cannot be created.
void StartTemporaryAreasFile(Run& run);

// Decides about an area that JudgeAreaUse did not find in use (`use`):
// keeps it (KEEP, no uplink, newly queued, still waiting, or its uplink is
// no forward link), or retires it with RetireArea. True when it was
// retired: its line is then left out of the temporary areas file; the
// caller copies a kept one.
bool DecideUnusedArea(Run& run, KillQueue& queue, AreaLine& area, AreaUse use);

// True when the scan leaves an unused area of this tag alone, neither
// queued nor retired: the tag cannot stand in an AreaFix request, or it
// stands in the areas file more than once (warned of once per run).
bool IsLeftAlone(Run& run, const std::string& tag);

// True when a KEEP pattern of the settings matches the area tag.
bool IsKeptArea(const Settings& settings, std::string_view tag);

// Takes apart a line of the areas file, tabs already blanks: true for a
// candidate line that is not bad, with views of its area tag (as written)
// and its node list (trimmed, never empty).
bool CandidateArea(bool hudson, std::string_view line, std::string_view* tag,
                   std::string_view* nodes);

// The pieces of a candidate line, as views into the line from its first
// non-blank character on. Upper-casing changes no blank, so the pieces are
// found on the line itself and only an unused area's pieces are copied.
struct CandidatePieces {
  StorageKind kind = StorageKind::MsgDirectory;
  std::string_view storage;
  std::string_view tag;
  std::string_view nodes;  // trimmed, never empty
};
// Splits a candidate line (leading blanks removed). False for a bad line.
bool SplitCandidate(bool hudson, std::string_view work, CandidatePieces* pieces);
// The position of the first blank at or after `i`, or `n`. Sixteen or eight
// bytes are looked at in one step: the search runs on every line of the
// areas file.
size_t FindBlank(const char* p, size_t i, size_t n);
// True for a candidate line of a marked block, its mark at *mark.
bool MarkedCandidate(bool hudson, std::string_view text, size_t* mark);
// The tag of an area line (from its mark on) that CopiedAsItIs copies, in
// the same search: false for a line it does not copy.
bool CopiedWithTag(bool hudson, std::string_view work, std::string_view* tag);

// Reports a candidate line with missing pieces and copies it.
void BadAreaLine(Run& run, std::string_view line);

// The age in days of a queue entry's date against the run's day number,
// limited to the signed 16-bit range (a date far off counts as the farthest
// age). False, with *age untouched, when the date is no date of the
// calendar written MM-DD-YYYY with nothing after it (12-30-2026x,
// 02-30-2026, 13-01-2026, 12-30-26), which no age can be told of.
bool QueueAge(std::int32_t run_day, std::string_view entry_date, std::int16_t* age);

// An areas file without a single passthrough line (`any_candidate` false),
// read in `style`, while the queue holds entries, is most likely not what
// the sysop meant to be read (a file in another tosser's format, a
// SYSTEMTYPE forgotten): rather than drop every entry as stale, the run
// stops with status 1 and keeps the queue as it is.
void KeepQueueWithoutCandidates(Run& run, const KillQueue& queue, bool any_candidate,
                                std::string_view style);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_SCAN_H_

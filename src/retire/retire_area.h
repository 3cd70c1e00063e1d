// Retiring one unused passthrough area: the AreaFix request line to its
// uplink, the report and log lines, and the deletion of its storage.
#ifndef ECHOREAP_RETIRE_RETIRE_AREA_H_
#define ECHOREAP_RETIRE_RETIRE_AREA_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "retire/area_line.h"
#include "run/context.h"

namespace echoreap {

// Retires the area, in this order: request started (first area of its
// uplink), removed count, SysOp report and progress line, fanatics report
// line, "-" line, storage deletion. When no forward link has the area's
// uplink it warns and returns false: the area stays, and its line is the
// caller's to copy.
// A shared feed (MoreUplinks) goes at each of its uplinks, in order: a
// request line and a "Deleting" line for each, counted once, named in the
// fanatics report with its first uplink. The SysOp report's lines carry
// ReportNotes.
bool RetireArea(Run& run, const AreaLine& area);

// What the SysOp report adds to an area's "Adding" or "Deleting" line: the
// passive links discounted and the retirement it came back from, as
// " (passive links A B; came back, retired MM-DD-YYYY)"; empty for neither.
std::string ReportNotes(const AreaLine& area);

// Tells of an event of an area: the pieces of `text` joined as a progress
// line, and with `notes` (see ReportNotes) and a CR after them as a line of
// the SysOp report, which is written first.
void ReportAreaEvent(Run& run, std::string_view notes,
                     std::initializer_list<std::string_view> text);

// True when a *.MSG storage directory is one the node cannot do without:
// the current directory, the root of the host or of a drive, a directory
// holding a file of the node's configuration or state, the netmail or the
// fanatics directory, or a directory above any of these. Compared by
// identity, every name resolved. Nothing is ever deleted there.
bool IsProtectedDirectory(Run& run, const std::string& storage_path);

// True for the names of the files a *.MSG directory holds: a message file
// (digits and ".MSG") or a lastread file ("LASTREAD", alone or with an
// extension), in any letter case.
bool IsMessageStorageName(std::string_view name);

// True when a Squish area's dupe file (path + ".Sqb") may be deleted: the
// name holds no wildcard and the file's directory is not protected.
bool SquishDupeMayBeDeleted(Run& run, const std::string& storage_path);

// Copies the line last read from the areas file to the temporary areas
// file exactly as it lies in the areas file, line end, tabs and NULs and
// all; a failed write ends the run, since the areas file must never be
// replaced by a partial copy.
void CopyAreaLine(Run& run);
// Copies what is left of the areas file after its last line as it is: the
// bytes from a Ctrl-Z on (two DOS files joined, say), which the tosser may
// read all the same.
void CopyAreaFileRest(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_RETIRE_AREA_H_

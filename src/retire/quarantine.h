// The quarantine of retired areas (QUARANTINE n): every retired area is
// remembered with its retirement date in "Echoreap.Ret"; one that comes back
// into the areas file unused within n days of that date is retired again at
// once, without waiting in the queue.
//
// The file is written like the queue file: "; Format: <area name> <date
// retired>", ";", then "TAG MM-DD-YYYY" lines; lines beginning with ";" are
// comments. It is replaced atomically at the close of a run, the previous
// one kept as "Echoreap.Ret.Bak". Without QUARANTINE it is neither read nor
// written.
#ifndef ECHOREAP_RETIRE_QUARANTINE_H_
#define ECHOREAP_RETIRE_QUARANTINE_H_

#include <cstdint>
#include <string>

#include "retire/area_line.h"
#include "run/context.h"

namespace echoreap {

inline constexpr char kRetiredFileName[] = "Echoreap.Ret";
inline constexpr char kRetiredBackupName[] = "Echoreap.Ret.Bak";
inline constexpr char kNewRetiredName[] = "Echoreap.Re$";  // while it is written

// Reads "Echoreap.Ret" when QUARANTINE is set. A missing file remembers
// nothing; one that exists but cannot be read ends the run, since writing it
// anew would forget its areas. A line whose first word begins with ";" (a
// comment, indented or not) is no entry; a line whose date is no MM-DD-YYYY
// date, or whose tag holds a control character, is dropped with a warning;
// a tag listed more than once keeps its latest date.
void ReadRetiredAreas(Run& run);

// True when the unused area came back within the quarantine: it was retired
// at most QuarantineDays days before the run date (not after it) and every
// uplink that feeds it is a forward link. Then `area->CameBackFrom` gets the
// date of that retirement.
bool CameBack(Run& run, AreaLine* area);

// Remembers a retirement of this run (when QUARANTINE is set).
void RememberRetiredArea(Run& run, const std::string& tag);

// Writes the retired areas whose retirement is at most QuarantineDays days
// old (when QUARANTINE is set); with none left, the old file only takes its
// backup name. It comes after the areas file and the queue are written, so
// nothing it meets stops the run: a backup that cannot be made is gone
// without, and a file that cannot be written leaves the old one in place
// with the warning "Warning: Error writing new Echoreap.Ret file", which
// names the areas of this run that are therefore not remembered.
void WriteRetiredAreas(Run& run);

// The date text MM-DD-YYYY of a day number (see DayNumber).
std::string DateTextOfDay(std::int32_t day);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUARANTINE_H_

// The program's own settings file "Echoreap.Cfg", the command-line overrides
// and the start-up checks.
#ifndef ECHOREAP_CONFIG_SETTINGS_H_
#define ECHOREAP_CONFIG_SETTINGS_H_

#include <cstdint>
#include <string_view>

#include "run/context.h"

namespace echoreap {

// A day count as DAYS and the "D" option give it: the nearest whole number,
// halves to the even one. A value that is no 16-bit number gives -1, which
// the checks then treat as an invalid day counter.
std::int16_t ReadDayCount(std::string_view text);

// Reads "Echoreap.Cfg" when it can be opened; a missing file is no error.
void ReadSettingsFile(Run& run);

// Makes the settings whole: the Squish rule, the fatal checks, the SysOp
// default, trailing backslashes, the options "L", "A", "D" and "I", the
// "Begin " log line, the debug summary, the day-counter check and the
// retirement-policy line.
void CompleteSettings(Run& run);

}  // namespace echoreap

#endif  // ECHOREAP_CONFIG_SETTINGS_H_

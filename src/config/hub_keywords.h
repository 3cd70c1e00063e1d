// The hub keywords of "Echoreap.Cfg": PASSIVE, SHAREDFEEDS, ROBOT, WARN and
// QUARANTINE.
#ifndef ECHOREAP_CONFIG_HUB_KEYWORDS_H_
#define ECHOREAP_CONFIG_HUB_KEYWORDS_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "run/context.h"

namespace echoreap {

// The longest robot name: the addressee field holds 36 bytes with its NUL.
inline constexpr size_t kRobotNameLimit = 35;

// Applies one settings line when its keyword (upper-cased) is a hub keyword
// and returns true; false for any other keyword. `line` is the line as read.
// The forward links of the control file are known by then.
//   PASSIVE addr...   adds the valid addresses; an invalid one is skipped
//                     with a warning naming it.
//   SHAREDFEEDS       switches shared feeds on; a value is ignored.
//   ROBOT addr name   the name (everything after the address, 1 to 35
//                     characters) for the forward link of that address; a
//                     later line for the same link replaces it. A line
//                     without a valid address, without a name, with a
//                     longer name or one holding a control character, or
//                     for an address that is no forward link is refused
//                     with a warning.
//   WARN n            1 to 30 days; QUARANTINE n: 1 to 365 days. Any other
//                     value is refused with a warning and leaves the setting
//                     as it was.
bool ReadHubKeyword(Run& run, const std::string& keyword, std::string_view line);

// The debug summary's lines of the hub settings that are switched on.
void PrintHubSummary(Run& run);

// The name AreaFix requests to this forward link are addressed to:
// "AreaFix" unless a ROBOT line names another.
std::string RobotNameFor(const Settings& settings, const std::string& address);

// True when the address (normal text form) is a passive link.
bool IsPassiveLink(const Settings& settings, std::string_view address);

// The address in normal text form; false when the text is no address.
bool NormalAddress(std::string_view text, std::string* normal);

}  // namespace echoreap

#endif  // ECHOREAP_CONFIG_HUB_KEYWORDS_H_

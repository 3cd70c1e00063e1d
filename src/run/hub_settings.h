// The settings of a hub node, each switched on by its own keyword of
// "Echoreap.Cfg": passive links, shared feeds, robot names, the warning
// before retirement and the quarantine of retired areas. Left at their
// defaults they change nothing.
#ifndef ECHOREAP_RUN_HUB_SETTINGS_H_
#define ECHOREAP_RUN_HUB_SETTINGS_H_

#include <string>
#include <vector>

namespace echoreap {

// The AreaFix robot of one uplink answers this name.
struct RobotName {
  std::string Address;  // normal text form, the address of a forward link
  std::string Name;     // 1 to 35 characters
};

struct HubSettings {
  // PASSIVE: downlinks that no longer read, normal text form, in the order
  // first given, each once.
  std::vector<std::string> PassiveLinks;
  // SHAREDFEEDS: an area fed by several forward links and read by none is
  // unused as well.
  bool SharedFeeds = false;
  // ROBOT: the name AreaFix requests to an uplink are addressed to.
  std::vector<RobotName> Robots;
  // WARN: days ahead that the SysOp report lists the areas about to go;
  // 0 for none.
  int WarnDays = 0;
  // QUARANTINE: days a retired area is remembered; 0 for none.
  int QuarantineDays = 0;
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_HUB_SETTINGS_H_

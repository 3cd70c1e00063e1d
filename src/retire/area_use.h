// Whether an area is unused, judged from its node list alone, and which
// forward links feed it. Shared by every reader of an areas file, whatever
// its format.
#ifndef ECHOREAP_RETIRE_AREA_USE_H_
#define ECHOREAP_RETIRE_AREA_USE_H_

#include <string>
#include <string_view>
#include <vector>

#include "run/context.h"

namespace echoreap {

struct AreaUse {
  enum class Verdict {
    kInUse,     // a downlink still reads it: the area stays as it is
    kUnused,    // no downlink reads it: it may be queued and retired
    kNoUplink,  // a single node that is no address: warned about, kept
  };
  Verdict verdict = Verdict::kInUse;
  // For kUnused: the uplinks that feed the area, normal text form, in
  // node-list order, each once. For a single node this is that node, which
  // need not be a forward link (retiring it then warns and keeps the area);
  // otherwise every one is a forward link.
  std::vector<std::string> Uplinks;
  // For kUnused: the passive links of the node list that were discounted,
  // normal text form, in node-list order, each once.
  std::vector<std::string> PassiveLinks;
};

// Judges an area from `node_list`: its links, addresses separated by
// blanks, trimmed, not empty. Depends on the settings' forward links and on
// PASSIVE and SHAREDFEEDS only.
//  - One node: unused, fed by that node; kNoUplink when it holds no "/".
//  - Several nodes, each a forward link or a passive link (a forward link
//    counts as one even when it is also listed passive), are unused when
//    they hold exactly one forward link and at least one passive link, or
//    at least two different forward links and SHAREDFEEDS is on.
//  - Any other area is in use: one with a node that is neither, one fed by
//    several forward links without SHAREDFEEDS, or one forward link listed
//    twice with nothing else. Without PASSIVE and SHAREDFEEDS every area
//    of several nodes is in use.
AreaUse JudgeAreaUse(const Settings& settings, std::string_view node_list);

// True when an area of several nodes can be unused at all (PASSIVE or
// SHAREDFEEDS is set): the scan must then look at every candidate line.
bool SeveralNodesMayBeUnused(const Settings& settings);

// Takes a tosser's name for the robot of a link (`keyword` names where it
// came from) as a ROBOT line would give it: only for a forward link that no
// ROBOT line names already, and never an empty name. A name longer than a
// ROBOT name may be is warned about and left.
void TakeRobotName(Run& run, const std::string& address, const std::string& name,
                   std::string_view keyword);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_AREA_USE_H_

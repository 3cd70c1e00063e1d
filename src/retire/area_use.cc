/*
 * Sorts the addresses of a node list into forward links, passive links and others; a single other
 * node ends the judging with the area in use. The same forward-link test decides which links may
 * be given a robot name, and accepted names go into the run's settings.
 */
#include "retire/area_use.h"

#include <algorithm>

#include "config/hub_keywords.h"
#include "io/text.h"
#include "run/report.h"

namespace echoreap {

namespace {

bool IsForwardLink(const Settings& settings, const std::string& address) {
  return std::any_of(settings.ForwardLinks.begin(), settings.ForwardLinks.end(),
                     [&](const ForwardLink& link) { return link.Address == address; });
}

void AddOnce(std::vector<std::string>* list, const std::string& address) {
  if (std::find(list->begin(), list->end(), address) == list->end()) list->push_back(address);
}

}  // namespace

bool SeveralNodesMayBeUnused(const Settings& settings) {
  return !settings.Hub.PassiveLinks.empty() || settings.Hub.SharedFeeds;
}

AreaUse JudgeAreaUse(const Settings& settings, std::string_view node_list) {
  AreaUse use;
  if (node_list.find(' ') == std::string_view::npos) {
    std::string uplink;
    if (!NormalAddress(node_list, &uplink)) {
      use.verdict = AreaUse::Verdict::kNoUplink;
      return use;
    }
    use.verdict = AreaUse::Verdict::kUnused;
    use.Uplinks.push_back(std::move(uplink));
    return use;
  }
  if (!SeveralNodesMayBeUnused(settings)) return use;
  // Filled apart from `use`, so each early return below gives kInUse with empty lists.
  AreaUse unused;
  size_t at = 0;
  while (at != std::string_view::npos) {
    size_t end = node_list.find(' ', at);
    std::string_view word = node_list.substr(at, end == std::string_view::npos ? end : end - at);
    // Skips a run of blanks: in "1/2  3/4" the first word ends at 3 and the next starts at 5.
    at = end == std::string_view::npos ? end : node_list.find_first_not_of(' ', end);
    std::string address;
    // Among several nodes, a word that is no address keeps the area in use; kNoUplink is for a
    // single node.
    if (!NormalAddress(word, &address)) return use;
    if (IsForwardLink(settings, address)) {
      AddOnce(&unused.Uplinks, address);
    } else if (IsPassiveLink(settings, address)) {
      AddOnce(&unused.PassiveLinks, address);
    } else {
      return use;  // a downlink that reads
    }
  }
  // Sizes count different addresses: one forward link listed twice beside a passive link is still
  // one feed.
  bool one_feed = unused.Uplinks.size() == 1 && !unused.PassiveLinks.empty();
  bool shared = unused.Uplinks.size() >= 2 && settings.Hub.SharedFeeds;
  if (!one_feed && !shared) return use;
  unused.verdict = AreaUse::Verdict::kUnused;
  return unused;
}

void TakeRobotName(Run& run, const std::string& address, const std::string& name,
                   std::string_view keyword) {
  Settings& s = run.settings;
  if (name.empty()) return;
  bool forward = IsForwardLink(s, address);
  bool named = std::any_of(s.Hub.Robots.begin(), s.Hub.Robots.end(),
                           [&](const RobotName& robot) { return robot.Address == address; });
  // The first accepted name wins, as later calls for that address stop here. A name refused below
  // is not stored, so another may still be taken.
  if (!forward || named) return;
  if (name.size() > kRobotNameLimit) {
    Report(run,
           "Warning: Ignoring " + std::string(keyword) + " name longer than 35 characters: " + name,
           kWarning);
    return;
  }
  if (HoldsControlCharacter(name)) {
    Report(run,
           "Warning: Ignoring " + std::string(keyword) + " name with a control character for " +
               address,
           kWarning);
    return;
  }
  s.Hub.Robots.push_back({address, name});
}

}  // namespace echoreap

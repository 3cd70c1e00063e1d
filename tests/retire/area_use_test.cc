// Whether an area is unused, judged from its node list: one node as ever;
// several only with passive links or shared feeds.
#include "retire/area_use.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace echoreap {
namespace {

using Verdict = AreaUse::Verdict;

Settings HubNode(bool passive, bool shared) {
  Settings s;
  s.ForwardLinks = {ForwardLink{.Address = "2:280/2"}, ForwardLink{.Address = "2:280/3"}};
  if (passive) s.Hub.PassiveLinks = {"2:280/7", "2:280/8", "2:280/3"};
  s.Hub.SharedFeeds = shared;
  return s;
}

TEST(JudgeAreaUse, NodeListsWithAndWithoutPassiveLinksAndSharedFeeds) {
  struct Case {
    bool passive, shared;
    std::string nodes;
    Verdict verdict;
    std::vector<std::string> uplinks, passive_links;
  } cases[] = {
      // One node: unused whatever it is, as without the hub keywords.
      {false, false, "2:280/2", Verdict::kUnused, {"2:280/2"}, {}},
      {true, true, "280/9.0", Verdict::kUnused, {"1:280/9"}, {}},
      {true, true, "2:280/7", Verdict::kUnused, {"2:280/7"}, {}},
      {true, true, "234", Verdict::kNoUplink, {}, {}},
      // Several nodes without the keywords: in use.
      {false, false, "2:280/2 2:280/7", Verdict::kInUse, {}, {}},
      {false, false, "2:280/2 2:280/3", Verdict::kInUse, {}, {}},
      // One forward link and passive links only.
      {true,
       false,
       "2:280/7 2:280/2.0  2:280/8",
       Verdict::kUnused,
       {"2:280/2"},
       {"2:280/7", "2:280/8"}},
      {true, false, "2:280/2 2:280/7 2:280/7", Verdict::kUnused, {"2:280/2"}, {"2:280/7"}},
      {true, false, "2:280/2 2:280/7 2:280/9", Verdict::kInUse, {}, {}},  // 2:280/9 reads
      {true, false, "2:280/7 2:280/8", Verdict::kInUse, {}, {}},          // no forward link
      {true, false, "2:280/2 2:280/7 234", Verdict::kInUse, {}, {}},
      // A forward link listed passive is still a forward link.
      {true, false, "2:280/3 2:280/7", Verdict::kUnused, {"2:280/3"}, {"2:280/7"}},
      {true, false, "2:280/2 2:280/3", Verdict::kInUse, {}, {}},  // shared, not switched on
      {true, false, "2:280/2 2:280/2", Verdict::kInUse, {}, {}},
      // Shared feeds: two different forward links at least.
      {false, true, "2:280/3 2:280/2", Verdict::kUnused, {"2:280/3", "2:280/2"}, {}},
      {true,
       true,
       "2:280/2 2:280/7 2:280/3",
       Verdict::kUnused,
       {"2:280/2", "2:280/3"},
       {"2:280/7"}},
      {false, true, "2:280/2 2:280/2", Verdict::kInUse, {}, {}},
      {false, true, "2:280/2 2:280/3 2:280/9", Verdict::kInUse, {}, {}},
  };
  for (const Case& c : cases) {
    Settings s = HubNode(c.passive, c.shared);
    AreaUse use = JudgeAreaUse(s, c.nodes);
    EXPECT_EQ(use.verdict, c.verdict) << c.nodes;
    if (use.verdict != Verdict::kUnused) continue;
    EXPECT_EQ(use.Uplinks, c.uplinks) << c.nodes;
    EXPECT_EQ(use.PassiveLinks, c.passive_links) << c.nodes;
  }
}

}  // namespace
}  // namespace echoreap

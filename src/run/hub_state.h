// The run state of the hub features: the retired areas remembered for the
// quarantine, and the waiting areas about to go that WARN lists.
#ifndef ECHOREAP_RUN_HUB_STATE_H_
#define ECHOREAP_RUN_HUB_STATE_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace echoreap {

// Retired areas with the date of their retirement, in the order of the file
// "Echoreap.Ret" and then of this run's retirements; each tag once.
class RetiredAreas {
 public:
  struct Entry {
    std::string Tag;   // upper-cased
    std::string Date;  // MM-DD-YYYY
  };
  // Adds the tag, or gives its entry the new date.
  void Remember(const std::string& tag, const std::string& date);
  // The entry of exactly this tag; nullptr when there is none.
  const Entry* Find(const std::string& tag) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

// A waiting area that will be due within the WARN days.
struct DueArea {
  std::string Tag;
  std::string Uplinks;  // its uplinks, blank-separated
  std::string Date;     // the date it will go, MM-DD-YYYY
};

struct HubState {
  RetiredAreas Retired;
  std::vector<std::string> RetiredThisRun;  // the tags remembered by this run, each once
  std::vector<DueArea> DueSoon;             // in the order the scan met them
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_HUB_STATE_H_

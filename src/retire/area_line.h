// A candidate line of the areas file as the scan takes it apart.
#ifndef ECHOREAP_RETIRE_AREA_LINE_H_
#define ECHOREAP_RETIRE_AREA_LINE_H_

#include <string>
#include <string_view>
#include <vector>

namespace echoreap {

// Where the storage of an area lives.
// An area of a crashmail configuration keeps its storage, if any, in the
// messagebase of its record; a passthrough area has none (NoStorage).
enum class StorageKind { MsgDirectory, SquishBase, HudsonBase, NoStorage };

// What the scan found on a candidate line of the areas file.
struct AreaLine {
  std::string_view Line;  // as read, tabs turned into blanks; held by the scan
  std::string Tag;        // upper-cased
  std::string StoragePath;
  StorageKind Kind = StorageKind::MsgDirectory;
  std::string Uplink;  // normal text form
  // Shared feeds: the further forward links that feed the area, after Uplink.
  std::vector<std::string> MoreUplinks;
  // The passive links discounted in the area's node list.
  std::vector<std::string> PassiveLinks;
  // The area was retired before and came back within the quarantine: the
  // date of that retirement.
  std::string CameBackFrom;
};

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_AREA_LINE_H_

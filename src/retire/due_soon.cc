/*
 * Gathers the waiting areas in the run's state and later writes them out in the order noted, so an
 * area noted after WriteDueSoonSection is missing from the report.
 */
#include "retire/due_soon.h"

#include "fido/dates.h"
#include "io/number.h"
#include "msg/writer.h"
#include "retire/quarantine.h"
#include "run/report.h"

namespace echoreap {

void NoteWaitingArea(Run& run, const AreaLine& area, std::int32_t days_left) {
  const int warn = run.settings.Hub.WarnDays;
  // With WARN 7, an area with 7 days left is noted and one with 8 is not.
  if (warn == 0 || days_left > warn) return;
  // Zero means not yet worked out; later areas reuse the number.
  if (run.state.RunDay == 0) run.state.RunDay = DayNumber(run.state.RunDate);
  std::string uplinks = area.Uplink;
  for (const std::string& more : area.MoreUplinks) uplinks += " " + more;
  run.state.Hub.DueSoon.push_back(
      {area.Tag, std::move(uplinks), DateTextOfDay(run.state.RunDay + days_left)});
}

bool WriteDueSoonSection(Run& run) {
  const std::vector<DueArea>& due = run.state.Hub.DueSoon;
  if (due.empty()) return false;
  std::string heading =
      "Areas to be removed within " + DecimalText(run.settings.Hub.WarnDays) + " days:";
  // Each line brings its carriage return in front, so two set the heading apart.
  PutBytes(run, kSysopSlot, "\r\r" + heading);
  Report(run, heading, kProgress);
  for (const DueArea& area : due) {
    std::string line = area.Tag + " from " + area.Uplinks + " on " + area.Date;
    PutBytes(run, kSysopSlot, "\r" + line);
    Report(run, line, kProgress);
  }
  return true;
}

}  // namespace echoreap

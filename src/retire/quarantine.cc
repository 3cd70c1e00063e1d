/*
 * Keeps a dated list of retired areas between runs and uses it to tell whether an unused area has
 * come back too soon. ReadRetiredAreas must fill the list before CameBack looks areas up in it and
 * before WriteRetiredAreas replaces the file, or the older entries would be lost.
 * RememberRetiredArea adds this run's retirements in between. The list lives in
 * run.state.Hub.Retired, and ages are differences of day numbers counted from the run date. With
 * QuarantineDays at 0 these steps do nothing.
 */
#include "retire/quarantine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "fido/dates.h"
#include "io/errors.h"
#include "io/file_system.h"
#include "io/text.h"
#include "retire/backup.h"
#include "retire/state_file.h"
#include "run/report.h"

namespace echoreap {

namespace {

constexpr std::int32_t kDayOf1970 = 719606;  // DayNumber("01-01-1970")

// The round trip through DayNumber and back catches days that do not exist: "02-30-2024" passes
// the digit checks, but DateTextOfDay only prints real days, so the texts differ.
bool IsDateText(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return false;
  for (size_t i : {0U, 1U, 3U, 4U, 6U, 7U, 8U, 9U}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return DateTextOfDay(DayNumber(text)) == text;  // a day of the calendar
}

// The day number is worked out once and kept in the run state; 0 there means not yet computed.
std::int32_t RunDay(Run& run) {
  if (run.state.RunDay == 0) run.state.RunDay = DayNumber(run.state.RunDate);
  return run.state.RunDay;
}

bool IsForwardLink(const Settings& s, const std::string& address) {
  return std::any_of(s.ForwardLinks.begin(), s.ForwardLinks.end(),
                     [&](const ForwardLink& link) { return link.Address == address; });
}

}  // namespace

// The index holds positions in entries_, so a known tag is updated in place and keeps its
// position. The new date wins even when it is earlier; a caller that wants the latest must compare
// first.
void RetiredAreas::Remember(const std::string& tag, const std::string& date) {
  auto [it, added] = index_.emplace(tag, entries_.size());
  if (added) {
    entries_.push_back({tag, date});
  } else {
    entries_[it->second].Date = date;
  }
}

const RetiredAreas::Entry* RetiredAreas::Find(const std::string& tag) const {
  auto it = index_.find(tag);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::string DateTextOfDay(std::int32_t day) {
  using namespace std::chrono;
  // Day 719606 becomes day 0 of sys_days and prints as 01-01-1970; 719607 prints as 01-02-1970.
  year_month_day date{sys_days{days{day - kDayOf1970}}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(date.year()));
  return text;
}

void ReadRetiredAreas(Run& run) {
  if (run.settings.Hub.QuarantineDays == 0) return;
  if (run.settings.DebugMode) run.console.PrintLine(std::string("Reading ") + kRetiredFileName);
  int rc = run.files.OpenFile(kRetiredFileName, OpenKind::kExclusiveRead, kReadSlot);
  if (!Guarded(run, rc)) {
    HostName name;
    // Not found counts as an empty list only when the name does not resolve to an existing file
    // either; otherwise the run ends.
    if (rc == kFileNotFound && !(run.disk.Resolve(kRetiredFileName, &name) == 0 && name.exists)) {
      return;
    }
    FatalExit(run, std::string("Error!  Could not read ") + kRetiredFileName,
              WhyNotUsable(kRetiredFileName, host::Use::kRead, rc));
  }
  std::string line;
  while (HasMoreLines(run.files, kReadSlot)) {
    if (int err = run.files.ReadLine(kReadSlot, &line)) RaiseError(err);
    std::string text = Trim(UpperCase(line));
    // A comment, indented or not, names no area.
    if (text.empty() || text[0] == ';') continue;
    // Only a space separates tag and date. A line split by a tab alone gets an empty date and is
    // dropped, as is one with more words after the date.
    size_t blank = text.find(' ');
    std::string tag = text.substr(0, blank);
    std::string date = blank == std::string::npos ? std::string() : Trim(text.substr(blank));
    if (!IsDateText(date) || HoldsControlCharacter(tag)) {
      Report(run, std::string("Warning: Dropping bad line of ") + kRetiredFileName + ": " + text,
             kWarning);
      continue;
    }
    // A tag listed twice keeps its latest retirement, whatever the order.
    RetiredAreas& retired = run.state.Hub.Retired;
    const RetiredAreas::Entry* known = retired.Find(tag);
    if (known == nullptr || DayNumber(known->Date) < DayNumber(date)) retired.Remember(tag, date);
  }
  Guarded(run, run.files.CloseFile(kReadSlot));
}

bool CameBack(Run& run, AreaLine* area) {
  const Settings& s = run.settings;
  if (s.Hub.QuarantineDays == 0) return false;
  const RetiredAreas::Entry* entry = run.state.Hub.Retired.Find(area->Tag);
  if (entry == nullptr) return false;
  std::int32_t age = RunDay(run) - DayNumber(entry->Date);
  // Both ends count: with 30 days, an area retired on 03-01-2024 is still caught on 03-31-2024
  // (age 30) but not a day later. A date after the run date gives a negative age and never
  // matches.
  if (age < 0 || age > s.Hub.QuarantineDays) return false;
  if (!IsForwardLink(s, area->Uplink)) return false;
  for (const std::string& more : area->MoreUplinks) {
    if (!IsForwardLink(s, more)) return false;
  }
  area->CameBackFrom = entry->Date;
  return true;
}

void RememberRetiredArea(Run& run, const std::string& tag) {
  if (run.settings.Hub.QuarantineDays == 0) return;
  run.state.Hub.Retired.Remember(tag, run.state.RunDate);
  std::vector<std::string>& now = run.state.Hub.RetiredThisRun;
  // Each tag is listed once, so the warning of a failed write names it once.
  if (std::find(now.begin(), now.end(), tag) == now.end()) now.push_back(tag);
}

void WriteRetiredAreas(Run& run) {
  const int days = run.settings.Hub.QuarantineDays;
  if (days == 0) return;
  std::vector<const RetiredAreas::Entry*> kept;
  for (const RetiredAreas::Entry& entry : run.state.Hub.Retired.entries()) {
    // The same limit as in CameBack, so no entry that could still match is dropped. Entries dated
    // after the run date have a negative age and stay.
    if (RunDay(run) - DayNumber(entry.Date) <= days) kept.push_back(&entry);
  }
  if (kept.empty()) {
    BackupFileAs(run, kRetiredFileName, kRetiredBackupName);
    return;
  }
  bool written = TryReplaceStateFile(
      run, kRetiredFileName, kRetiredBackupName, kNewRetiredName,
      [&](int slot) {
        int rc = run.files.WriteLine(slot, "; Format: <area name> <date retired>");
        if (rc == 0) rc = run.files.WriteLine(slot, ";");
        // The first failed write ends the loop, and its code is handed back to
        // TryReplaceStateFile.
        for (size_t i = 0; rc == 0 && i < kept.size(); ++i) {
          rc = run.files.WriteLine(slot, kept[i]->Tag + " " + kept[i]->Date);
        }
        return rc;
      },
      BackupNeed::kTold);
  if (written) return;
  std::string warning = std::string("Warning: Error writing new ") + kRetiredFileName + " file";
  const std::vector<std::string>& lost = run.state.Hub.RetiredThisRun;
  if (!lost.empty()) {
    warning += "; not remembered:";
    for (const std::string& tag : lost) warning += " " + tag;
  }
  Report(run, warning, kWarning);
}

}  // namespace echoreap

#include "retire/scan.h"

#include "app/report.h"
#include "fido/address.h"
#include "fido/dates.h"
#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "retire/queue_file.h"
#include "retire/retire_area.h"

namespace echoreap {

void BadAreaLine(Run& run, const std::string& line) {
  Report(run, "Bad line in Areas file", kWarning);
  CopyAreaLine(run, line);
  if (run.settings.DebugMode) run.console.PrintLine(line);
}

std::int16_t QueueAge(const std::string& run_date, const std::string& entry_date) {
  std::int32_t age = DayNumber(run_date) - DayNumber(entry_date);
  if (age > 32767) return 32767;
  if (age < -32768) return -32768;
  return static_cast<std::int16_t>(age);
}

namespace {

// Splits a candidate line's work copy (upper-cased, leading blanks removed)
// into the area's pieces. False for a bad line.
bool SplitCandidate(const Run& run, const std::string& work, AreaLine* area,
                    std::string* node_list) {
  size_t blank = work.find(' ');
  if (run.settings.HudsonAreas) {
    if (blank == std::string::npos) return false;
    area->Kind = StorageKind::HudsonBase;
    area->StoragePath.clear();
  } else {
    if (blank == std::string::npos || blank + 1 < 4) return false;
    size_t start = 1;
    if (work[1] == '$') {
      area->Kind = StorageKind::SquishBase;
      start = 2;
    } else {
      area->Kind = StorageKind::MsgDirectory;
    }
    area->StoragePath = work.substr(start, blank > start ? blank - start : 0);
    if (!area->StoragePath.empty() && area->StoragePath.back() == '\\') area->StoragePath.pop_back();
  }
  size_t rest = work.find_first_not_of(' ', blank);
  if (rest == std::string::npos) return false;
  size_t tag_end = work.find(' ', rest);
  if (tag_end == std::string::npos) return false;
  area->Tag = work.substr(rest, tag_end - rest);
  *node_list = Trim(std::string_view(work).substr(tag_end));
  return !node_list->empty();
}

}  // namespace

bool IsKeptArea(const Settings& settings, std::string_view tag) {
  for (const std::string& pattern : settings.KeepPatterns) {
    if (PatternMatch(pattern, tag)) return true;
  }
  return false;
}

void ScanLine(Run& run, std::string& line) {
  Settings& s = run.settings;
  TabsToBlanks(line);
  size_t first = line.find_first_not_of(' ');
  char lead = first == std::string::npos ? '\0' : line[first];
  if (lead >= 'a' && lead <= 'z') lead = static_cast<char>(lead - 32);
  if (lead != (s.HudsonAreas ? 'P' : '#')) {
    CopyAreaLine(run, line);
    return;
  }
  AreaLine area;
  std::string work = UpperCase(std::string_view(line).substr(first));
  std::string node_list;
  if (!SplitCandidate(run, work, &area, &node_list)) {
    BadAreaLine(run, line);
    return;
  }
  area.Line = line;
  if (node_list.find(' ') != std::string::npos) {
    CopyAreaLine(run, line);  // in use: more than one link
    return;
  }
  if (IsKeptArea(s, area.Tag)) {
    // The sysop keeps this area whatever its links: treated as in use.
    if (s.DebugMode) run.console.PrintLine("Keeping " + area.Tag);
    CopyAreaLine(run, line);
    return;
  }
  if (s.DebugMode) run.console.PrintLine("Unused area " + area.Tag);
  NodeAddress uplink;
  ParseAddress(node_list, uplink);
  if (node_list.empty()) {
    CopyAreaLine(run, line);
    Report(run, "Warning: Found no uplink for echo " + area.Tag, kWarning);
    return;
  }
  FormatAddress(node_list, uplink);
  area.Uplink = node_list;

  // With a day counter of 0 the area goes before the queue is consulted; it
  // is then never copied again, whatever its queue entry says.
  if (s.DayCounter == 0) RetireArea(run, area);
  KillQueue& queue = run.state.Queue;
  size_t slot = queue.Find(area.Tag);
  if (slot != KillQueue::kNone) {
    std::int16_t age = QueueAge(run.state.RunDate, QueueEntryDate(queue[slot].seen));
    if (s.DebugMode) run.console.PrintLine("Queued" + ConsoleNumber(age) + "days ago");
    queue.MarkSeen(slot);
    if (age < s.DayCounter) {
      CopyAreaLine(run, line);  // still waiting
    } else {
      queue.Drop(slot);
      if (s.DayCounter > 0) RetireArea(run, area);
    }
  } else if (s.DayCounter > 0) {
    AddQueueEntry(run, area.Tag);
    std::string adding = "Adding " + area.Tag + " to Kill que";
    PutBytes(run, kSysopSlot, adding + "\r");
    Report(run, adding, kProgress);
    CopyAreaLine(run, line);
  }
}

void ScanAreasFile(Run& run) {
  Settings& s = run.settings;
  run.console.PrintLine("Reading " + s.AreasFile);
  if (!Guarded(run, run.files.OpenFile(s.AreasFile, OpenKind::kExclusiveRead, kReadSlot))) {
    FatalExit(run, "Error!  Could not read " + s.AreasFile);
  }
  if (s.DebugMode) run.console.PrintLine("Opening temporary output file");
  if (!Guarded(run, run.files.OpenFile(kTempFileName, OpenKind::kExclusiveWrite, kTempSlot))) {
    FatalExit(run, "Error opening temporary output file");
  }
  run.state.TempCreated = true;
  StartReports(run);
  std::string line;
  bool first = true;
  while (HasMoreLines(run.files, kReadSlot)) {
    if (int rc = run.files.ReadLine(kReadSlot, &line)) RaiseError(rc);
    if (first) {
      CopyAreaLine(run, line);  // the first line is never examined
      first = false;
      continue;
    }
    ScanLine(run, line);
  }
}

}  // namespace echoreap

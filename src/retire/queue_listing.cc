/*
 * Walks the areas file against the kill queue and turns the queue into console text. ListKillQueue
 * opens the areas file, SeeAreasFile reads it in one of three styles and passes candidates to
 * SeeArea, which marks the entries of unused areas as seen and files tags in the sets of
 * AreasSeen. Entries still unmarked afterwards get their note from those sets, so the walk must
 * finish before the first line is built. ReportNextRetirement works from the queue without the
 * areas file; both take an entry's date through QueuedDay.
 */
#include "retire/queue_listing.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fido/dates.h"
#include "io/errors.h"
#include "io/text.h"
#include "retire/area_use.h"
#include "retire/crashmail_areas.h"
#include "retire/husky_areas.h"
#include "retire/quarantine.h"
#include "retire/repeated_tags.h"
#include "retire/scan.h"
#include "run/report.h"

namespace echoreap {

namespace {

// Worked out once and kept in the run's state, where 0 stands for "not computed yet".
std::int32_t RunDayOf(Run& run) {
  if (run.state.RunDay == 0) run.state.RunDay = DayNumber(run.state.RunDate);
  return run.state.RunDay;
}

std::string_view TagOf(std::string_view entry) { return entry.substr(0, entry.find(' ')); }

// What the areas file says of the areas the queue names.
struct AreasSeen {
  std::set<std::string, std::less<>> present;  // tags of its candidate lines
  std::set<std::string, std::less<>> kept;     // those of them KEEP protects
  std::set<std::string, std::less<>> alone;    // unused ones the scan leaves alone
  // Must be sized to the queue before the walk, since SeeArea indexes it by slot unchecked.
  std::vector<std::string> uplinks;            // per slot met unused: its uplinks
};

// Takes in one candidate area of the areas file as the scan would judge it
// (its links under `judged_by`): an unused area that is not kept meets its
// queue entry.
void SeeArea(Run& run, KillQueue& queue, std::string_view tag_as_written,
             std::string_view node_list, const Settings& judged_by, AreasSeen& seen) {
  // AddRead stores entries in capitals, so the sets need capitals too for the later lookups by an
  // entry's tag.
  std::string tag = UpperCase(tag_as_written);
  seen.present.insert(tag);
  if (IsKeptArea(run.settings, tag)) {
    seen.kept.insert(tag);
    return;
  }
  AreaUse use = JudgeAreaUse(judged_by, node_list);
  if (use.verdict == AreaUse::Verdict::kInUse) {
    NoteAreaInUse(run, tag_as_written);
    return;
  }
  // Tested after the in-use verdict, so an area in use never enters `alone` and its entry gets the
  // in-use note.
  if (IsLeftAlone(run, tag)) {
    seen.alone.insert(tag);
    return;
  }
  if (use.verdict != AreaUse::Verdict::kUnused) return;
  // Find gives the first unmet slot of the tag and MarkSeen moves the tag on. With entries for one
  // tag in slots 3 and 7, its first unused area takes 3, a second takes 7 and a third finds none.
  size_t slot = queue.Find(tag);
  if (slot == KillQueue::kNone) return;
  queue.MarkSeen(slot);
  std::string& uplinks = seen.uplinks[slot];
  for (const std::string& uplink : use.Uplinks) {
    if (!uplinks.empty()) uplinks += ' ';
    uplinks += uplink;
  }
}

// Walks the areas file open in the read slot, in its style.
void SeeAreasFile(Run& run, KillQueue& queue, AreasSeen& seen) {
  if (run.settings.CrashmailAreas) {
    std::string bytes;
    CrashmailConfig config = TakeCrashmailConfig(run, &bytes);
    for (const CrashmailArea& record : config.Areas) {
      if (!IsCrashmailCandidate(record) || record.UnreadableLine != 0 || record.Nodes.empty()) {
        seen.present.insert(UpperCase(record.Tag));  // kept as it is
        continue;
      }
      SeeArea(run, queue, record.Tag, CrashmailNodeList(record), run.settings, seen);
    }
    return;
  }
  if (run.settings.HuskyAreas) {
    ForEachHuskyEchoArea(run, [&](std::string_view tag, std::string_view node_list, bool judged,
                                  const Settings& judged_by) {
      if (!judged) {
        seen.present.insert(UpperCase(tag));
        seen.alone.insert(UpperCase(tag));
      } else if (node_list.empty()) {
        seen.present.insert(UpperCase(tag));  // no candidate: kept as it is
      } else {
        SeeArea(run, queue, tag, node_list, judged_by, seen);
      }
    });
    return;
  }
  FindRepeatedTags(run);
  std::string spill;
  std::string_view view;
  bool first = true;  // the first line is never examined
  for (;;) {
    bool has_tab = false;
    int rc = run.files.ReadLineView(kReadSlot, &view, &spill, &has_tab);
    if (rc == kInputPastEnd) break;
    if (rc) RaiseError(rc);
    if (first) {
      first = false;
      continue;
    }
    if (has_tab) {
      // TabsToBlanks edits in place, so a line viewed elsewhere is first copied into `spill`; the
      // view is then set anew because the copy may have moved the buffer.
      if (view.data() != spill.data()) spill.assign(view);
      TabsToBlanks(spill);
      view = spill;
    }
    std::string_view tag, nodes;
    if (CandidateArea(run.settings.HudsonAreas, view, &tag, &nodes)) {
      SeeArea(run, queue, tag, nodes, run.settings, seen);
    }
  }
}

struct ListedEntry {
  std::int32_t goes;
  std::string tag;
  std::string line;
};

}  // namespace

std::int32_t QueuedDay(Run& run, std::string_view entry) {
  // An entry without a readable date counts as queued on the run date, as
  // the scan takes it.
  if (!IsCalendarDate(QueueEntryDate(entry))) return RunDayOf(run);
  // A date can pass the calendar test and DayNumber may still raise a RunError; catching it keeps
  // one bad entry from ending the run.
  try {
    return DayNumber(QueueEntryDate(entry));
  } catch (const RunError&) {
    return RunDayOf(run);
  }
}

void ReportNextRetirement(Run& run, const KillQueue& queue) {
  std::string_view first;
  std::int32_t first_goes = 0;
  for (size_t slot = 0; slot < queue.size(); ++slot) {
    std::string_view entry = queue.WriteBack(slot);
    if (entry.empty()) continue;
    std::int32_t goes = QueuedDay(run, entry) + run.settings.DayCounter;
    // An empty `first` means no entry chosen yet. The strict comparison keeps the earlier slot on
    // a tie: of days 100, 90 and 90, the second entry wins.
    if (first.empty() || goes < first_goes) {
      first = entry;
      first_goes = goes;
    }
  }
  if (first.empty()) return;
  Report(run, "Next retirement: " + std::string(TagOf(first)) + " on " + DateTextOfDay(first_goes),
         kProgress);
}

// Expects a freshly read queue: the walk marks slots as seen, and a second listing of the same
// queue would no longer find them, leaving their uplinks blank.
std::vector<std::string> ListKillQueue(Run& run, KillQueue& queue) {
  const Settings& s = run.settings;
  run.console.PrintLine("Reading " + s.AreasFile);
  int opened = run.files.OpenFile(s.AreasFile, OpenKind::kExclusiveRead, kReadSlot);
  if (!Guarded(run, opened)) {
    FatalExit(run, "Error!  Could not read " + s.AreasFile,
              WhyNotUsable(s.AreasFile, host::Use::kRead, opened));
  }
  AreasSeen seen;
  seen.uplinks.resize(queue.size());
  SeeAreasFile(run, queue, seen);
  Guarded(run, run.files.CloseFile(kReadSlot));

  std::vector<ListedEntry> listed;
  for (size_t slot = 0; slot < queue.size(); ++slot) {
    std::string_view entry = queue.WriteBack(slot);
    if (entry.empty()) continue;
    std::string tag(TagOf(entry));
    std::int32_t queued = QueuedDay(run, entry);
    std::int32_t goes = queued + s.DayCounter;
    std::string note;
    if (!queue.Seen(slot).empty()) {  // an entry the next run drops as stale
      // Tags in `kept` and `alone` are also in `present`, so `present` has to be tested last or it
      // would hide the other two notes.
      if (seen.kept.count(tag) != 0) {
        note = "(kept)";
      } else if (seen.alone.count(tag) != 0) {
        note = "(left alone: dropped at the next run)";
      } else if (seen.present.count(tag) != 0) {
        note = "(in use again: dropped at the next run)";
      } else {
        note = "(not in the areas file: dropped at the next run)";
      }
    }
    std::string line = tag;
    line.append("\t").append(DateTextOfDay(queued)).append("\t").append(DateTextOfDay(goes));
    line.append("\t").append(seen.uplinks[slot]).append("\t").append(note);
    listed.push_back({goes, std::move(tag), std::move(line)});
  }
  // Sorts by day number because the date text starts with the month: 01-05-2025 would come before
  // 12-30-2024. Entries equal in day and tag stay in queue order.
  std::stable_sort(listed.begin(), listed.end(), [](const ListedEntry& a, const ListedEntry& b) {
    return a.goes != b.goes ? a.goes < b.goes : a.tag < b.tag;
  });
  std::vector<std::string> listing = {"Tag\tQueued\tGoes\tUplinks\tNote"};
  for (ListedEntry& entry : listed) listing.push_back(std::move(entry.line));
  return listing;
}

}  // namespace echoreap

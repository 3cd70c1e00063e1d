#include "retire/scan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fido/address.h"
#include "fido/dates.h"
#include "io/errors.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "retire/area_use.h"
#include "retire/crashmail_areas.h"
#include "retire/due_soon.h"
#include "retire/husky_areas.h"
#include "retire/quarantine.h"
#include "retire/queue_file.h"
#include "retire/repeated_tags.h"
#include "retire/retire_area.h"
#include "run/report.h"

namespace echoreap {

void BadAreaLine(Run& run, std::string_view line) {
  Report(run, "Bad line in Areas file", kWarning);
  CopyAreaLine(run);
  if (run.settings.DebugMode) run.console.PrintLine(line);
}

bool QueueAge(std::int32_t run_day, std::string_view entry_date, std::int16_t* age) {
  if (!IsCalendarDate(entry_date)) return false;
  std::int64_t days = static_cast<std::int64_t>(run_day) - DayNumber(entry_date);
  if (days > 32767) days = 32767;
  if (days < -32768) days = -32768;
  *age = static_cast<std::int16_t>(days);
  return true;
}

void KeepQueueWithoutCandidates(Run& run, const KillQueue& queue, bool any_candidate,
                                std::string_view style) {
  if (any_candidate) return;
  for (size_t slot = 0; slot < queue.size(); ++slot) {
    if (queue.Seen(slot).empty()) continue;
    const std::string& areas = run.settings.AreasFile;
    StopAfterWarning(
        run, "Warning: " + areas + " holds no passthrough areas; the queue is kept as it is",
        "Read " + std::string(style) + "; check AREASFILE and SYSTEMTYPE");
  }
}

bool SplitCandidate(bool hudson, std::string_view work, CandidatePieces* pieces) {
  size_t blank = work.find(' ');
  if (hudson) {
    if (blank == std::string_view::npos) return false;
    pieces->kind = StorageKind::HudsonBase;
  } else {
    if (blank == std::string_view::npos || blank + 1 < 4) return false;
    size_t start = 1;
    if (work[1] == '$') {
      pieces->kind = StorageKind::SquishBase;
      start = 2;
    }
    pieces->storage = work.substr(start, blank - start);
    if (!pieces->storage.empty() && pieces->storage.back() == '\\')
      pieces->storage.remove_suffix(1);
  }
  size_t rest = work.find_first_not_of(' ', blank);
  if (rest == std::string_view::npos) return false;
  size_t tag_end = work.find(' ', rest);
  if (tag_end == std::string_view::npos) return false;
  pieces->tag = work.substr(rest, tag_end - rest);
  size_t nodes = work.find_first_not_of(' ', tag_end);
  if (nodes == std::string_view::npos) return false;
  pieces->nodes = work.substr(nodes, work.find_last_not_of(' ') + 1 - nodes);
  return true;
}

bool CandidateArea(bool hudson, std::string_view line, std::string_view* tag,
                   std::string_view* nodes) {
  size_t mark = line.find_first_not_of(' ');
  if (mark == std::string_view::npos || Upper(line[mark]) != (hudson ? 'P' : '#')) return false;
  CandidatePieces pieces;
  if (!SplitCandidate(hudson, line.substr(mark), &pieces)) return false;
  *tag = pieces.tag;
  *nodes = pieces.nodes;
  return true;
}

// The day number of the run date, worked out once per run.
static std::int32_t RunDayNumber(RunState& state) {
  if (state.RunDay == 0) state.RunDay = DayNumber(state.RunDate);
  return state.RunDay;
}

bool IsKeptArea(const Settings& settings, std::string_view tag) {
  for (const std::string& pattern : settings.KeepPatterns) {
    if (PatternMatch(pattern, tag)) return true;
  }
  return false;
}

size_t FindBlank(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(' ');
  for (; i + 16 <= n; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blanks)));
    if (found != 0) return i + static_cast<size_t>(std::countr_zero(found));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      std::uint64_t x = word ^ kBlanks;  // a blank becomes a zero byte
      // The lowest bit set marks the first zero byte exactly.
      std::uint64_t zeros = (x - kOnes) & ~x & kHighs;
      if (zeros != 0) return i + static_cast<size_t>(std::countr_zero(zeros) >> 3);
    }
  }
  while (i < n && p[i] != ' ') ++i;
  return i;
}

bool CopiedWithTag(bool hudson, std::string_view work, std::string_view* tag) {
  const char* p = work.data();
  const size_t n = work.size();
  size_t i = 0;
  size_t first_word = 0;
  for (int words = 1; words < 4; ++words) {  // a word begins at i
    size_t end = FindBlank(p, i, n);
    if (words == 1) first_word = end;
    if (words == 2) *tag = work.substr(i, end - i);
    i = end;
    while (i < n && p[i] == ' ') ++i;
    if (i == n) return false;
  }
  return hudson || first_word >= 3;
}

bool MarkedCandidate(bool hudson, std::string_view text, size_t* i) {
  *i = 0;
  if (!text.empty() && text[0] == ' ') *i = text.find_first_not_of(' ');
  return *i < text.size() && Upper(text[*i]) == (hudson ? 'P' : '#');
}

// Four words or more make a candidate line an area in use: its path or
// board, its tag and at least two links.
bool CopiedAsItIs(bool hudson, std::string_view line) {
  size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos || Upper(line[i]) != (hudson ? 'P' : '#')) return true;
  std::string_view tag;
  return CopiedWithTag(hudson, line.substr(i), &tag);
}

bool CopiedAsItIs(bool hudson, const LineWords& line) {
  std::string_view text = line.text();
  size_t i;
  if (!MarkedCandidate(hudson, text, &i)) return true;
  // The blanks from the mark on, those past the line's end included: a
  // word begins where a byte that is no blank follows a blank.
  std::uint64_t blanks = line.BlanksFrom(i);
  std::uint64_t begins = ~blanks & (blanks << 1);
  begins &= begins - 1;  // the first two taken away: a third is left
  begins &= begins - 1;
  if (begins == 0) {
    if (text.size() - i > 64) return CopiedAsItIs(hudson, text);  // words past the bits seen
    return false;
  }
  return hudson || (blanks & 6) == 0;  // a first word of three bytes or more
}

void ScanLine(Run& run, KillQueue& queue, std::string& line) {
  TabsToBlanks(line);
  ScanBlankedLine(run, queue, line);
}

bool CopiedUnseen(const Settings& settings, std::string_view line) {
  if (!SeveralNodesMayBeUnused(settings)) return CopiedAsItIs(settings.HudsonAreas, line);
  size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ||
         Upper(line[first]) != (settings.HudsonAreas ? 'P' : '#');
}

bool CopiedUnseen(const Settings& settings, const LineWords& line) {
  if (!SeveralNodesMayBeUnused(settings)) return CopiedAsItIs(settings.HudsonAreas, line);
  return CopiedUnseen(settings, line.text());
}

void ScanBlankedLine(Run& run, KillQueue& queue, std::string_view line) {
  if (CopiedUnseen(run.settings, line) && !IsShownLine(run, line)) {
    CopyAreaLine(run);  // no candidate, or an area in use: more than one link
    return;
  }
  ScanUncopiedLine(run, queue, line);
}

void ScanUncopiedLine(Run& run, KillQueue& queue, std::string_view line) {
  Settings& s = run.settings;
  // A candidate line (it begins, after blanks, with the style's mark) that
  // is bad or names a single link (or, with passive links or shared feeds,
  // any candidate line).
  CandidatePieces pieces;
  if (!SplitCandidate(s.HudsonAreas, line.substr(line.find_first_not_of(' ')), &pieces)) {
    BadAreaLine(run, line);
    return;
  }
  // The tag's queue bucket is fetched while the node list is judged, and
  // what it names while the pieces are taken.
  std::uint32_t hash = queue.PrefetchBucket(pieces.tag);
  AreaUse use = JudgeAreaUse(s, pieces.nodes);
  if (use.verdict == AreaUse::Verdict::kInUse) {
    NoteAreaInUse(run, pieces.tag);
    CopyAreaLine(run);
    return;
  }
  queue.PrefetchTag(hash);
  AreaLine area;
  area.Line = line;
  area.Kind = pieces.kind;
  area.StoragePath = UpperCase(pieces.storage);
  area.Tag = UpperCase(pieces.tag);
  if (!DecideUnusedArea(run, queue, area, std::move(use))) CopyAreaLine(run);
}

namespace {

// Gives `area` the uplinks and passive links its line was judged to have.
void TakeLinks(Run& run, AreaLine& area, AreaUse use) {
  area.Uplink = std::move(use.Uplinks[0]);
  area.MoreUplinks.assign(std::make_move_iterator(use.Uplinks.begin() + 1),
                          std::make_move_iterator(use.Uplinks.end()));
  area.PassiveLinks = std::move(use.PassiveLinks);
  if (run.settings.DebugMode) {
    for (const std::string& passive : area.PassiveLinks) {
      run.console.PrintLine("Discounting passive link " + passive);
    }
  }
}

// Settles an unused area that has the queue entry `seen` in `slot`: it goes
// once it has waited the days of the day counter. `settled` says the area
// was dealt with already, `retired` whether it went then. True when the
// area is retired.
bool WeighQueueEntry(Run& run, KillQueue& queue, const AreaLine& area, size_t slot,
                     std::string_view seen, bool settled, bool retired) {
  const Settings& s = run.settings;
  std::int16_t age = 0;
  bool readable = QueueAge(RunDayNumber(run.state), QueueEntryDate(seen), &age);
  if (!readable) {
    // A damaged date must not stop every night's run, nor let the area go
    // early: the entry counts as dated today and is written back so.
    Report(run, "Warning: Unreadable date in Echoreap.Que: " + std::string(seen), kWarning);
  }
  if (s.DebugMode) run.console.PrintLine("Queued" + ConsoleNumber(age) + "days ago");
  queue.MarkSeen(slot);
  if (!readable) queue.Rewrite(slot, area.Tag + " " + run.state.RunDate);
  if (settled) {
    if (retired || age >= s.DayCounter) queue.Drop(slot);
    return retired;
  }
  if (age < s.DayCounter) {
    NoteWaitingArea(run, area, s.DayCounter - age);
    return false;  // still waiting
  }
  queue.Drop(slot);
  return RetireArea(run, area);
}

}  // namespace

namespace {

// True when an AreaFix request can name the area: its line "-" + tag holds
// one word, which no blank or control character may break. Another tag is
// never queued or retired; in debug mode the run says why.
bool TagFitsRequest(Run& run, const std::string& tag) {
  const char* holds = tag.find(' ') != std::string::npos ? "a blank"
                      : HoldsControlCharacter(tag)       ? "a control character"
                                                         : nullptr;
  if (holds == nullptr) return true;
  if (run.settings.DebugMode) {
    run.console.PrintLine("Leaving " + tag + " alone: an AreaFix request cannot carry a tag with " +
                          holds);
  }
  return false;
}

// True when the tag stands in more than one line or record of the areas
// file: which of them the tosser goes by is not for the run to guess, so
// none is judged. The warning is given once per run.
bool IsRepeatedTag(Run& run, const std::string& tag) {
  auto& tags = run.state.UnusedTags;
  if (tags.empty()) return false;
  auto it = tags.find(tag);
  if (it == tags.end()) return false;
  RunState::UnusedTag& unused = it->second;
  unused.Judged = true;
  if (!unused.Repeated) return false;
  if (!unused.Told) {
    Report(
        run,
        "Warning: " + unused.First + " stands in the areas file more than once; it is left alone",
        kWarning);
    unused.Told = true;
  }
  return true;
}

}  // namespace

bool IsLeftAlone(Run& run, const std::string& tag) {
  return !TagFitsRequest(run, tag) || IsRepeatedTag(run, tag);
}

bool DecideUnusedArea(Run& run, KillQueue& queue, AreaLine& area, AreaUse use) {
  Settings& s = run.settings;
  if (IsKeptArea(s, area.Tag)) {
    // The sysop keeps this area whatever its links: treated as in use.
    if (s.DebugMode) run.console.PrintLine("Keeping " + area.Tag);
    return false;
  }
  if (IsLeftAlone(run, area.Tag)) return false;
  if (s.DebugMode) run.console.PrintLine("Unused area " + area.Tag);
  if (use.verdict == AreaUse::Verdict::kNoUplink) {
    Report(run, "Warning: Found no uplink for echo " + area.Tag, kWarning);
    return false;
  }
  TakeLinks(run, area, std::move(use));

  // With a day counter of 0 the area goes before the queue is consulted, and
  // its line is settled there: left out when it was retired, kept when its
  // uplink is no forward link. Whatever its queue entry says, the line is
  // not kept because of it; the entry of a retired area goes with it. An
  // area that came back within its quarantine goes at once too.
  bool settled = false;
  bool retired = false;
  if (CameBack(run, &area) || s.DayCounter == 0) {
    retired = RetireArea(run, area);
    settled = true;
  }
  std::string_view seen;
  size_t slot = queue.Find(area.Tag, &seen);
  if (slot != KillQueue::kNone) {
    return WeighQueueEntry(run, queue, area, slot, seen, settled, retired);
  }
  if (!settled && s.DayCounter > 0) {
    AddQueueEntry(queue, area.Tag, run.state.RunDate);
    ReportAreaEvent(run, ReportNotes(area), {"Adding ", area.Tag, " to Kill que"});
    NoteWaitingArea(run, area, s.DayCounter);
    return false;  // the area stays while it waits
  }
  return retired;
}

void StartTemporaryAreasFile(Run& run) {
  if (run.settings.DebugMode) run.console.PrintLine("Opening temporary output file");
  OpenOptions own;
  own.own_file = true;
  int opened = run.files.OpenFile(kTempFileName, OpenKind::kExclusiveWrite, kTempSlot, own);
  // Made: a rollback removes it, also when a stop comes at the next step.
  if (opened == 0) run.state.TempCreated = true;
  if (!Guarded(run, opened)) {
    FatalExit(run, "Error opening temporary output file",
              WhyNotUsable(kTempFileName, host::Use::kWrite, opened));
  }
  StartReports(run);
}

namespace {

// The queue entries of the lines a few lines on are fetched while this
// one is dealt with: in a large queue each lookup would otherwise wait for
// memory. The bucket of a line eight lines on, then, four lines on, the
// entry it names; the lines' keys are the hashes of their tags.
void FetchQueueAhead(Run& run, const KillQueue& queue) {
  std::uint32_t hash;
  if (run.files.Reader(kReadSlot).UpcomingKey(8, &hash)) queue.PrefetchBucketOf(hash);
  if (run.files.Reader(kReadSlot).UpcomingKey(4, &hash)) queue.PrefetchTagAhead(hash);
}

// The line test the reader of the areas file puts to every line without a
// tab: true for a line the scan only copies (see CopiedUnseen). A line it
// refuses gets the hash of its tag, so that its queue entry can be fetched
// before the line comes.
struct CopiedLineTest {
  const Settings* settings;
  bool hudson;
  bool several;
  const std::vector<std::uint64_t>* shown;  // RunState::UnusedTagFilter
  bool operator()(const LineWords& marked, std::uint32_t* key) const {
    // With passive links or shared feeds the scan sees every area line.
    if (several ? CopiedUnseen(*settings, marked)
                : CopiedAsItIs(hudson, marked) &&
                      (shown->empty() || !IsShownLine(hudson, *shown, marked))) {
      return true;
    }
    std::string_view text = marked.text();
    CandidatePieces pieces;
    size_t mark = text.find_first_not_of(' ');
    if (mark != std::string_view::npos && SplitCandidate(hudson, text.substr(mark), &pieces)) {
      *key = KillQueue::TagHash(pieces.tag);
    }
    return false;
  }
};

// Deals with one line after the first that the reader handed out: one
// without a tab was refused by the line test; `spill` is the buffer a
// line not viewed where it was read lies in.
void ScanNextLine(Run& run, KillQueue& queue, std::string_view view, bool has_tab,
                  std::string& spill) {
  FetchQueueAhead(run, queue);
  if (!has_tab) {
    ScanUncopiedLine(run, queue, view);
    return;
  }
  if (view.data() != spill.data()) spill.assign(view);
  ScanLine(run, queue, spill);
}

}  // namespace

void ScanAreasFile(Run& run, KillQueue& queue) {
  Settings& s = run.settings;
  run.console.PrintLine("Reading " + s.AreasFile);
  int opened = run.files.OpenFile(s.AreasFile, OpenKind::kExclusiveRead, kReadSlot);
  if (!Guarded(run, opened)) {
    FatalExit(run, "Error!  Could not read " + s.AreasFile,
              WhyNotUsable(s.AreasFile, host::Use::kRead, opened));
  }
  // What was read is what the closing may replace; see CloseRun.
  run.state.AreasStampKnown = run.files.Stamp(kReadSlot, &run.state.AreasStamp);
  if (s.CrashmailAreas) {
    ScanCrashmailConfig(run, queue);
    return;
  }
  if (s.HuskyAreas) {
    ScanHuskyConfig(run, queue);
    return;
  }
  bool any_candidate = false;
  FindRepeatedTags(run, &any_candidate);
  KeepQueueWithoutCandidates(run, queue, any_candidate,
                             s.HudsonAreas ? "in Hudson style" : "in AREAS.BBS style");
  StartTemporaryAreasFile(run);
  std::string line;
  std::string_view view;
  bool first = true;
  // ReadLineView tells the end itself (62), which saves asking for it
  // first on every line; any other failure ends the run as the end test's
  // would. Lines are looked at where they were read unless they hold a
  // tab. After the first line, the reader copies the lines the line test
  // passes to the temporary areas file itself; each of the others is
  // looked at here.
  run.files.Reader(kReadSlot).SetTest(
      CopiedLineTest{&s, s.HudsonAreas, SeveralNodesMayBeUnused(s), &run.state.UnusedTagFilter});
  for (;;) {
    bool has_tab = false;
    int rc = run.files.ReadLineView(kReadSlot, &view, &line, &has_tab, first ? 0 : kTempSlot);
    if (rc == kInputPastEnd) break;
    if (rc) RaiseError(rc);
    if (first) {
      CopyAreaLine(run);  // the first line is never examined
      first = false;
      continue;
    }
    ScanNextLine(run, queue, view, has_tab, line);
  }
  CopyAreaFileRest(run);
}

}  // namespace echoreap

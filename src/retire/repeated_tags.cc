#include "retire/repeated_tags.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/errors.h"
#include "io/text.h"
#include "retire/area_use.h"
#include "retire/scan.h"
#include "run/report.h"

namespace echoreap {

namespace {

// Calls `look` with every line of the areas file after the first, tabs
// turned into blanks, read through a second opening of the file the scan
// holds (in the slot of the temporary areas file, which is not open yet).
template <class Look>
void ForEachLaterLine(Run& run, Look&& look) {
  const Settings& s = run.settings;
  OpenOptions held;
  held.held_by_run = true;
  int opened = run.files.OpenFile(s.AreasFile, OpenKind::kPlainRead, kTempSlot, held);
  if (!Guarded(run, opened)) {
    FatalExit(run, "Error!  Could not read " + s.AreasFile,
              WhyNotUsable(s.AreasFile, host::Use::kRead, opened));
  }
  FileStamp stamp;
  if (run.state.AreasStampKnown &&
      !(run.files.Stamp(kTempSlot, &stamp) && stamp == run.state.AreasStamp)) {
    FatalExit(run, "Error!  " + s.AreasFile + " changed during the run; " + s.AreasFile +
                       " left unchanged");
  }
  std::string spill, blanked;
  std::string_view line;
  bool first = true;
  for (;;) {
    bool has_tab = false;
    int rc = run.files.ReadLineView(kTempSlot, &line, &spill, &has_tab);
    if (rc == kInputPastEnd) break;
    if (rc) RaiseError(rc);
    if (std::exchange(first, false)) continue;  // the first line is never examined
    if (has_tab) {
      blanked.assign(line);
      TabsToBlanks(blanked);
      line = blanked;
    }
    look(line);
  }
  Guarded(run, run.files.CloseFile(kTempSlot));
}

// A quick hash of a tag for a filter: tags equal in capitals hash alike
// (bit 20h, which tells a-z from A-Z, is left out of every byte), from its
// length and its first and last eight bytes.
std::uint64_t FilterHash(std::string_view tag) {
  constexpr std::uint64_t kCaseBits = 0x2020202020202020ULL;
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  size_t n = tag.size();
  std::memcpy(&head, tag.data(), n < 8 ? n : 8);
  if (n > 8) std::memcpy(&tail, tag.data() + n - 8, 8);
  std::uint64_t x = ((head & ~kCaseBits) * 0x9E3779B97F4A7C15ULL) ^ (tail & ~kCaseBits) ^ n;
  return (x * 0xC2B2AE3D27D4EB4FULL) >> 32;
}

// The tag of a candidate line (from its mark on) that SplitCandidate
// accepts, found without the other pieces: false where it would refuse the
// line.
bool CandidateTag(bool hudson, std::string_view work, std::string_view* tag) {
  const char* p = work.data();
  const size_t n = work.size();
  size_t blank = FindBlank(p, 0, n);
  if (blank == n || (!hudson && blank < 3)) return false;
  size_t begin = blank;
  while (begin < n && p[begin] == ' ') ++begin;
  if (begin == n) return false;
  size_t end = FindBlank(p, begin, n);
  size_t nodes = end;
  while (nodes < n && p[nodes] == ' ') ++nodes;
  if (nodes >= n) return false;
  *tag = work.substr(begin, end - begin);
  return true;
}

// The bits of the filter of the tags of unused areas.
constexpr size_t kUnusedTagFilterBits = size_t{1} << 18;

bool FilterHolds(const std::vector<std::uint64_t>& filter, std::string_view tag) {
  std::uint64_t bit = FilterHash(tag) % kUnusedTagFilterBits;
  return (filter[bit / 64] & (std::uint64_t{1} << (bit % 64))) != 0;
}

// IsShownLine for a line without marks.
bool ShownText(bool hudson, const std::vector<std::uint64_t>& filter, std::string_view line) {
  if (filter.empty()) return false;
  size_t mark = line.find_first_not_of(' ');
  std::string_view tag;
  return mark != std::string_view::npos && Upper(line[mark]) == (hudson ? 'P' : '#') &&
         CandidateTag(hudson, line.substr(mark), &tag) && FilterHolds(filter, tag);
}

}  // namespace

bool IsShownLine(const Run& run, std::string_view line) {
  return ShownText(run.settings.HudsonAreas, run.state.UnusedTagFilter, line);
}

bool IsShownLine(bool hudson, const std::vector<std::uint64_t>& filter, const LineWords& line) {
  std::string_view text = line.text();
  size_t i;
  if (!MarkedCandidate(hudson, text, &i)) return false;
  // The second word: where a byte that is no blank follows the first
  // blank, up to the next blank.
  std::uint64_t blanks = line.BlanksFrom(i);
  std::uint64_t begins = ~blanks & (blanks << 1);
  std::uint64_t ends = 0;
  if (begins != 0) ends = blanks & (~std::uint64_t{0} << std::countr_zero(begins));
  if (ends == 0) return ShownText(hudson, filter, text);  // past the bits seen
  size_t begin = static_cast<size_t>(std::countr_zero(begins));
  size_t end = static_cast<size_t>(std::countr_zero(ends));
  return FilterHolds(filter, text.substr(i + begin, end - begin));
}

void NoteRepeatedTag(Run& run, const std::string& tag, std::string_view first) {
  RunState::UnusedTag& noted = run.state.UnusedTags[tag];
  if (noted.Repeated) return;
  noted.Repeated = true;
  noted.First.assign(first);
}

void NoteAreaInUse(Run& run, std::string_view tag) {
  const std::vector<std::uint64_t>& filter = run.state.UnusedTagFilter;
  if (filter.empty() || !FilterHolds(filter, tag)) return;
  auto& tags = run.state.UnusedTags;
  auto it = tags.find(UpperCase(tag));
  if (it == tags.end() || it->second.Judged || it->second.Before) return;
  // A line of the tag before any unused one: the first of its lines.
  it->second.Before = true;
  it->second.Repeated = true;
  it->second.First.assign(tag);
}

void FindRepeatedTags(Run& run, bool* any_candidate) {
  // One reading of the file finds every unused area, and the lines in use
  // after an unused area's first line; the lines before that are shown to
  // the scan (see RunState::UnusedTags). Only the unused areas' tags are
  // kept, and a line's tag is compared only when it hashes like one of
  // theirs.
  const Settings& s = run.settings;
  RunState& st = run.state;
  std::vector<std::uint64_t> filter(kUnusedTagFilterBits / 64);
  const char mark_char = s.HudsonAreas ? 'P' : '#';
  const bool several = SeveralNodesMayBeUnused(s);
  std::string key;
  bool any = false;  // an unused area met
  bool candidate = false;
  ForEachLaterLine(run, [&](std::string_view line) {
    size_t mark = line.find_first_not_of(' ');
    if (mark == std::string_view::npos || Upper(line[mark]) != mark_char) return;
    candidate = true;
    std::string_view work = line.substr(mark);
    std::string_view tag;
    if (several || !CopiedWithTag(s.HudsonAreas, work, &tag)) {
      CandidatePieces pieces;
      if (!SplitCandidate(s.HudsonAreas, work, &pieces)) return;
      tag = pieces.tag;
      if (JudgeAreaUse(s, pieces.nodes).verdict != AreaUse::Verdict::kInUse) {
        key.assign(tag);
        UpperCaseInPlace(key);
        auto [it, added] = st.UnusedTags.try_emplace(key);
        if (added) {
          it->second.First.assign(tag);
          std::uint64_t bit = FilterHash(tag) % kUnusedTagFilterBits;
          filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
        } else {
          it->second.Repeated = true;
        }
        any = true;
        return;
      }
    }
    // An area in use: a second line of an unused area met before it.
    if (!any || !FilterHolds(filter, tag)) return;
    key.assign(tag);
    UpperCaseInPlace(key);
    auto it = st.UnusedTags.find(key);
    if (it != st.UnusedTags.end()) it->second.Repeated = true;
  });
  if (any_candidate != nullptr) *any_candidate = candidate;
  if (any) st.UnusedTagFilter = std::move(filter);
}

}  // namespace echoreap

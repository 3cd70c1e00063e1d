#include "retire/repeated_tags.h"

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

}  // namespace

// Only the tags of the lines the scan would find unused are looked for
// among the other lines, so no more than those are kept in memory; the
// file is read once more only when there are any, and a line's tag is
// compared only when its hash is one of theirs.
void FindRepeatedTags(Run& run, bool* any_candidate) {
  const Settings& s = run.settings;
  struct Count {
    std::string first;  // the tag as its first line writes it
    size_t lines = 0;
  };
  std::unordered_map<std::string, Count> unused;
  constexpr size_t kFilterBits = size_t{1} << 16;
  std::vector<std::uint64_t> filter(kFilterBits / 64);
  const char mark_char = s.HudsonAreas ? 'P' : '#';
  bool candidate = false;
  ForEachLaterLine(run, [&](std::string_view line) {
    if (!candidate) {
      size_t mark = line.find_first_not_of(' ');
      candidate = mark != std::string_view::npos && Upper(line[mark]) == mark_char;
    }
    if (CopiedUnseen(s, line)) return;
    CandidatePieces pieces;
    if (!SplitCandidate(s.HudsonAreas, line.substr(line.find_first_not_of(' ')), &pieces) ||
        JudgeAreaUse(s, pieces.nodes).verdict == AreaUse::Verdict::kInUse) {
      return;
    }
    if (!unused.try_emplace(UpperCase(pieces.tag)).second) return;
    std::uint64_t bit = FilterHash(pieces.tag) % kFilterBits;
    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  });
  if (any_candidate != nullptr) *any_candidate = candidate;
  if (unused.empty()) return;
  std::string key;
  ForEachLaterLine(run, [&](std::string_view line) {
    size_t mark = line.find_first_not_of(' ');
    std::string_view tag;
    if (mark == std::string_view::npos || Upper(line[mark]) != mark_char ||
        !CandidateTag(s.HudsonAreas, line.substr(mark), &tag)) {
      return;
    }
    std::uint64_t bit = FilterHash(tag) % kFilterBits;
    if ((filter[bit / 64] & (std::uint64_t{1} << (bit % 64))) == 0) return;
    key.assign(tag);
    UpperCaseInPlace(key);
    auto it = unused.find(key);
    if (it == unused.end()) return;
    if (it->second.lines++ == 0) it->second.first.assign(tag);
  });
  for (auto& [tag, count] : unused) {
    if (count.lines > 1) run.state.RepeatedTags[tag].First = std::move(count.first);
  }
}

}  // namespace echoreap

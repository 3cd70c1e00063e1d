// Lines of the areas file handed to the scan, as in a run, but a dry run:
// nothing is created, written, renamed or deleted, whatever storage path a
// line names. The input's first byte chooses the style (bit 0: Hudson), the
// day counter (bit 1: 0, else 3) and debug mode (bit 2); its first line
// (up to an LF) holds keep patterns, the rest is the areas file, whose
// lines are read as the scan reads them. No line gives the queue more than
// one entry, no more areas go than there are lines, and a line the scan
// would copy in bulk prints, queues and retires nothing when looked at
// alone.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "io/errors.h"
#include "io/line_marks.h"
#include "io/text.h"
#include "retire/scan.h"
#include "run/context.h"
#include "run/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  static const bool ready = [] {
    fuzz::EnterScratchDirectory();
    if (mkdir("NETMAIL", 0777) != 0) fuzz::Violated("netmail directory");
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  std::string input = fuzz::Bytes(data + 1, size - 1);
  const size_t lf = input.find('\n');
  const std::string patterns = input.substr(0, lf);

  std::string console;
  Run run("", &console);
  run.files.SetDryRun(true);
  Settings& s = run.settings;
  s.DryRun = true;
  s.OwnAddress = "2:280/1";
  s.NetmailDir = "NETMAIL\\";
  s.AreasFile = "AREAS.BBS";
  s.SysopName = "SysOp";
  s.HudsonAreas = (data[0] & 1) != 0;
  s.DayCounter = (data[0] & 2) != 0 ? 0 : 3;
  s.DebugMode = (data[0] & 4) != 0;
  for (const char* link : {"2:280/2", "1:100/5", "2:280/2.1"}) {
    ForwardLink forward;
    forward.Address = link;
    forward.Password = "SECRET";
    s.ForwardLinks.push_back(forward);
  }
  for (size_t at = 0; at < patterns.size();) {
    size_t end = patterns.find(' ', at);
    std::string pattern = patterns.substr(at, end == std::string::npos ? end : end - at);
    if (!pattern.empty()) s.KeepPatterns.push_back(pattern);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  run.state.RunDate = "12-21-2026";
  KillQueue queue;
  queue.AddRead("GONE 01-01-2020");
  queue.AddRead("WAIT 12-20-2026");
  fuzz::WriteWholeFile("AREAS.BBS", lf == std::string::npos ? std::string() : input.substr(lf + 1));
  if (run.files.OpenFile("AREAS.BBS", OpenKind::kExclusiveRead, kReadSlot) != 0) {
    fuzz::Violated("areas file");
  }
  if (run.files.OpenFile(kTempFileName, OpenKind::kExclusiveWrite, kTempSlot) != 0) {
    fuzz::Violated("temporary file");
  }
  size_t queued = queue.size();
  size_t read = 0;
  try {
    std::string line;
    for (; run.files.ReadLine(kReadSlot, &line) == 0; ++read) {
      std::string blanked = line;
      TabsToBlanks(blanked);
      bool as_it_is = CopiedAsItIs(s.HudsonAreas, blanked);
      LineMarks marks;
      marks.Mark(blanked.data(), blanked.size());
      if (CopiedAsItIs(s.HudsonAreas, LineWords(marks, 0, blanked.size())) != as_it_is) {
        fuzz::Violated("the marks of a line tell otherwise than its text");
      }
      size_t printed = console.size();
      int removed = run.state.RemovedCount;
      ScanLine(run, queue, line);
      if (queue.size() > queued + 1) fuzz::Violated("two queue entries for one line");
      if (as_it_is && (console.size() != printed || queue.size() != queued ||
                       run.state.RemovedCount != removed)) {
        fuzz::Violated("a line taken as only copied did more");
      }
      queued = queue.size();
    }
  } catch (const FatalExitSignal&) {
    return 0;
  } catch (const RunError&) {
    return 0;  // an error the program reports as such
  }
  if (run.state.RemovedCount < 0 || static_cast<size_t>(run.state.RemovedCount) > read) {
    fuzz::Violated("more areas removed than lines");
  }
  return 0;
}

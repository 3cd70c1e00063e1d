// The queue file "Echoreap.Que": any bytes read as the queue, each entry's
// date worked out, every other entry found by its tag and met (so it is
// kept), the queue written back and read again. The new file holds exactly
// the kept entries, in order (an entry that begins with ";" reads back as a
// comment), and the old one is its backup, byte for byte.
#include <cstdint>
#include <string>
#include <vector>

#include "fido/dates.h"
#include "fuzz_support.h"
#include "io/errors.h"
#include "retire/queue.h"
#include "retire/queue_file.h"
#include "run/context.h"
#include "run/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  static const bool ready = fuzz::EnterScratchDirectory();
  (void)ready;
  std::string bytes = fuzz::Bytes(data, size);
  unlink("Echoreap.Bak");
  unlink("Echoreap.Qu$");
  fuzz::WriteWholeFile("Echoreap.Que", bytes);
  std::string console;
  Run run("", &console);
  run.state.RunDate = "12-21-2026";
  std::vector<std::string> kept;
  try {
    KillQueue queue;
    ReadKillQueue(run, queue);
    for (size_t slot = 0; slot < queue.size(); ++slot) {
      const std::string seen(queue.Seen(slot));
      if (seen.empty()) continue;
      try {
        DayNumber(QueueEntryDate(seen));
      } catch (const RunError&) {
        // A date that is no number of this system: reported as an error.
      }
      std::string tag = seen.substr(0, seen.find(' '));
      size_t found = queue.Find(tag);
      if (found == KillQueue::kNone || found > slot)
        fuzz::Violated("an entry not found by its tag");
      if (queue.Seen(found).substr(0, tag.size()) != tag) fuzz::Violated("found a wrong entry");
      if (slot % 2 == 0 && found == slot) queue.MarkSeen(slot);
    }
    for (size_t slot = 0; slot < queue.size(); ++slot) {
      std::string_view write_back = queue.WriteBack(slot);
      if (queue.Seen(slot).empty() && !write_back.empty() && write_back[0] != ';') {
        kept.push_back(std::string(write_back));
      }
    }
    WriteKillQueue(run, queue);
  } catch (const FatalExitSignal&) {
    fuzz::Violated("the queue could not be read or written");
  } catch (const RunError&) {
    return 0;  // an error the program reports as such
  }
  if (fuzz::ReadWholeFile("Echoreap.Bak") != bytes)
    fuzz::Violated("the backup is not the old queue");
  std::string rewritten = fuzz::ReadWholeFile("Echoreap.Que");
  std::vector<std::string> lines = fuzz::TextLines(rewritten);
  std::vector<std::string> entries;
  for (const std::string& line : lines) {
    if (!line.empty() && line[0] == ';') continue;
    entries.push_back(line);
  }
  if (entries != kept) fuzz::Violated("the new queue does not hold the kept entries");
  unlink("Echoreap.Que");
  return 0;
}

/*
 * Counts the most messages the run may create in each directory and ends the run if their numbers
 * would pass 32767. It only searches and compares, so it can run before anything is changed.
 */
#include "msg/room.h"

#include <cstdint>

#include "io/file_system.h"
#include "io/number.h"
#include "msg/writer.h"
#include "run/report.h"

namespace echoreap {

namespace {

// True when two directory texts name one host directory.
bool SameDirectory(FileSystem& disk, const std::string& a, const std::string& b) {
  if (a == b) return true;
  HostName first, second;
  FileId first_id, second_id;
  // A directory that cannot be resolved or identified counts as different, and each is then
  // checked by itself.
  return disk.Resolve(a, &first) == 0 && disk.Resolve(b, &second) == 0 &&
         disk.IdentityOf(first.path, &first_id) && disk.IdentityOf(second.path, &second_id) &&
         first_id == second_id;
}

void CheckDirectory(Run& run, const std::string& directory, int messages) {
  // Must start at 0, or the search would be skipped; it stays 0 for a directory without messages.
  std::int16_t highest = 0;
  if (HighestMessageNumber(directory, highest, &run.files) == -3) return;
  // Numbering starts above the highest number, and never below 2.
  long first = highest + 1L < 2 ? 2 : highest + 1L;
  // With 32765 as the highest number, two messages fit (32766 and 32767) but three do not.
  if (first + messages - 1 <= 32767) return;
  FatalExit(run, "Error!  No room for " + DecimalText(messages) + " new message" +
                     (messages > 1 ? "s" : "") + " in " + directory +
                     " above its highest message number " + DecimalText(highest) +
                     "; renumber the messages there");
}

}  // namespace

void CheckMessageRoom(Run& run) {
  const Settings& s = run.settings;
  // One SysOp report plus a request for every forward link.
  int netmail = 1 + static_cast<int>(s.ForwardLinks.size());
  if (!s.FanaticsDir.empty()) {
    if (SameDirectory(run.disk, s.FanaticsDir, s.NetmailDir)) {
      // A shared directory needs one combined count, since two separate checks could both pass
      // where the sum does not fit.
      ++netmail;
    } else {
      CheckDirectory(run, s.FanaticsDir, 1);
    }
  }
  CheckDirectory(run, s.NetmailDir, netmail);
}

}  // namespace echoreap

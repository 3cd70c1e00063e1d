#include "retire/journal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "io/errors.h"
#include "io/file_system.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/writer.h"
#include "retire/replacement.h"
#include "run/report.h"

namespace echoreap {

namespace {

constexpr char kPendingPrefix[] = ".echoreap-";
constexpr char kPendingSuffix[] = ".tmp";

// The identity of the file a replacement changes: the areas file, or the
// file `name` (an include of a fidoconfig) the journal names.
bool AreasIdentity(const Run& run, const std::string& name, FileId* id) {
  HostName areas;
  return run.disk.Resolve(name, &areas) == 0 && run.disk.IdentityOf(areas.path, id);
}

constexpr char kFileEntry[] = "FILE ";

// The host directory of a DOS directory of the settings, when it exists.
bool HostDirectory(FileSystem& disk, const std::string& dos_directory, HostName* dir) {
  return !dos_directory.empty() && disk.Resolve(dos_directory, dir) == 0 && dir->exists;
}

// Removes the hidden pending files of interrupted runs from a directory.
void RemoveStrayPending(FileSystem& disk, const std::string& dos_directory) {
  HostName dir;
  if (HostDirectory(disk, dos_directory, &dir)) {
    disk.RemoveMatching(dir.path, kPendingPrefix, kPendingSuffix);
  }
}

// The checksum line of a journal: FNV-1a (64 bits) of every byte before it,
// in sixteen lower-case hexadecimal digits.
std::string SumLine(std::string_view contents) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : contents) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char digits[24];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
  return std::string("SUM ") + digits + "\n";
}

// The lines of a journal whose checksum holds, without the checksum line;
// false for a journal that is damaged or of another form.
bool CheckedLines(const std::string& text, std::vector<std::string>* lines) {
  if (text.empty() || text.back() != '\n') return false;
  size_t last = text.rfind('\n', text.size() - 2);
  size_t sum_at = last == std::string::npos ? 0 : last + 1;
  if (text.compare(sum_at, std::string::npos, SumLine(std::string_view(text).substr(0, sum_at))) !=
      0) {
    return false;
  }
  for (size_t at = 0; at < sum_at;) {
    size_t end = text.find('\n', at);
    lines->push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return !lines->empty() && lines->front().compare(0, 6, "AREAS ") == 0;
}

// Splits "WORD number rest" into its three parts.
bool SplitEntry(const std::string& line, std::string* word, std::string* number,
                std::string* rest) {
  size_t a = line.find(' ');
  if (a == std::string::npos) return false;
  size_t b = line.find(' ', a + 1);
  if (b == std::string::npos) return false;
  *word = line.substr(0, a);
  *number = line.substr(a + 1, b - a - 1);
  *rest = line.substr(b + 1);
  return true;
}

// A message number as the writer uses it: 2 to 32767, in digits alone.
int MessageNumber(const std::string& digits) {
  if (digits.empty() || digits.size() > 5 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  int n = std::atoi(digits.c_str());
  return n >= 2 && n <= 32767 ? n : 0;
}

// True when `path` is a pending message of this program's own form: the
// hidden name ".echoreap-N.tmp" of its number N, a regular file, in the
// netmail or the fanatics directory of the settings. A journal entry that is
// not is never acted on.
bool OwnPendingMessage(const Run& run, const std::string& path, int number) {
  size_t slash = path.rfind('/');
  if (number == 0 || slash == std::string::npos || slash == 0) return false;
  if (path.compare(slash + 1, std::string::npos,
                   kPendingPrefix + std::to_string(number) + kPendingSuffix) != 0) {
    return false;
  }
  FileId in_dir;
  if (!run.disk.IsRegularEntry(path)) return false;
  if (!run.disk.IdentityOf(path.substr(0, slash), &in_dir)) return false;
  for (const std::string* dos : {&run.settings.NetmailDir, &run.settings.FanaticsDir}) {
    HostName dir;
    FileId own;
    if (HostDirectory(run.disk, *dos, &dir) && run.disk.IdentityOf(dir.path, &own) &&
        own == in_dir) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool WriteJournal(Run& run) {
  if (run.settings.DryRun) return true;
  FileId areas;
  const std::vector<RunState::Replacement>& files = run.state.Replacements;
  const std::string& first = files.empty() ? run.settings.AreasFile : files.front().Name;
  if (!AreasIdentity(run, first, &areas)) return false;
  std::string bytes = "AREAS " + std::to_string(areas.dev) + " " + std::to_string(areas.ino) + "\n";
  if (first != run.settings.AreasFile) {
    bytes += kFileEntry + run.disk.AbsolutePath(files.front().HostPath) + "\n";
  }
  bytes += JournalFileLines(run);
  for (const RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.done) continue;
    bytes += "MSG " + std::to_string(m.number) + " " + run.disk.AbsolutePath(m.directory) + "/" +
             m.pending.substr(m.pending.rfind('/') + 1) + "\n";
  }
  bytes += SumLine(bytes);
  WriteHeldLog(run);
  // A journal that cannot be written whole, or whose directory entry cannot
  // be synced, is removed again.
  if (run.disk.WriteDurably(kJournalName, bytes, 0600) != 0) return false;
  if (run.disk.SyncDirectoryOf(std::string("./") + kJournalName) != 0) {
    run.disk.RemoveQuietly(kJournalName);
    return false;
  }
  run.state.JournalWritten = true;
  return true;
}

void RemoveJournal(Run& run) {
  if (run.settings.DryRun) return;
  WriteHeldLog(run);
  run.disk.RemoveQuietly(kJournalName);
  run.disk.SyncDirectoryOf(std::string("./") + kJournalName);
  run.state.JournalWritten = false;
}

namespace {

// The messages the journal's "MSG number path" lines list that are still
// hidden and are this node's own; every other entry is told about and
// left alone.
std::vector<RunState::PendingMessage> JournalMessages(Run& run,
                                                      const std::vector<std::string>& lines) {
  std::vector<RunState::PendingMessage> found;
  std::string word;
  for (size_t k = 1; k < lines.size(); ++k) {
    if ((k == 1 && lines[k].rfind(kFileEntry, 0) == 0) || IsJournalFileLine(lines[k])) continue;
    std::string number, path;
    bool entry = SplitEntry(lines[k], &word, &number, &path) && word == "MSG";
    // A message named already (or removed) has done its part.
    if (entry && run.disk.IsMissing(path)) continue;
    if (!entry || !OwnPendingMessage(run, path, MessageNumber(number))) {
      Report(run, "Warning: Ignored the entry " + (entry ? path : lines[k]) + " of " + kJournalName,
             kWarning);
      continue;
    }
    RunState::PendingMessage m;
    m.pending = path;
    m.directory = path.substr(0, path.rfind('/'));
    m.number = MessageNumber(number);
    found.push_back(std::move(m));
  }
  return found;
}

// Names the messages of an interrupted run whose areas file was replaced:
// its requests must still reach the uplinks. Ends the run when they cannot
// be named.
void FinishInterruptedMessages(Run& run, std::vector<RunState::PendingMessage> found) {
  run.state.PendingMessages = std::move(found);
  int failed = PublishMessages(run);
  run.state.PendingMessages.clear();
  if (failed != 0) {
    // The journal and every message not named stay for a later run;
    // this one goes no further, since its own journal would take the
    // place of that one.
    ErrorTrap(run, failed);
    Report(run,
           "Warning: Could not name the messages of an interrupted run; a later run will "
           "try again",
           kWarning);
    throw FatalExitSignal{};
  }
  Report(run, "Warning: Finished the messages of an interrupted run", kWarning);
}

// Settles the interrupted run that left the journal `text`: finishes its
// messages when its areas file was replaced, removes them when it was not,
// and removes the journal. A damaged journal is told about and stays, and
// so do the hidden messages: false then.
bool SettleJournal(Run& run, const std::string& text) {
  // Line 1: "AREAS dev ino"; then one "MSG number path" line per message;
  // last the checksum line.
  std::vector<std::string> lines;
  if (!CheckedLines(text, &lines)) {
    // Its hidden messages may be what an interrupted run still owes an
    // uplink: they stay, and so does the journal, for the SysOp to see.
    Report(run, std::string("Warning: Ignored ") + kJournalName + ", which is damaged", kWarning);
    return false;
  }
  std::string word, first, second;
  FileId current;
  // The file replaced: the areas file, or the include its second line names.
  std::string file = run.settings.AreasFile;
  if (lines.size() > 1 && lines[1].rfind(kFileEntry, 0) == 0) file = lines[1].substr(5);
  bool replaced = SplitEntry(lines[0], &word, &first, &second) &&
                  AreasIdentity(run, file, &current) &&
                  !(std::to_string(current.dev) == first && std::to_string(current.ino) == second);
  // A run that replaced several files together: all or none.
  std::vector<JournalFile> files;
  if (!ReadJournalFiles(lines, &files)) {
    Report(run, std::string("Warning: Ignored ") + kJournalName + ", which is damaged", kWarning);
    return false;
  }
  if (!files.empty()) replaced = SettleJournalFiles(run, files);
  std::vector<RunState::PendingMessage> found = JournalMessages(run, lines);
  if (replaced && !found.empty()) {
    FinishInterruptedMessages(run, std::move(found));
  } else if (!replaced) {
    for (const RunState::PendingMessage& m : found) run.disk.RemoveQuietly(m.pending);
  }
  RemoveJournal(run);
  return true;
}

}  // namespace

void RecoverInterruptedRun(Run& run) {
  if (run.settings.DryRun) return;
  std::string text;
  int rc = run.disk.ReadWhole(kJournalName, &text);
  // Without its journal the messages of an interrupted run could be lost.
  if (rc != 0 && rc != kFileNotFound) {
    FatalExit(run, std::string("Error!  Could not read ") + kJournalName);
  }
  // Settling an interrupted run names or removes its messages, and the
  // pending files of any run go: none of it can be taken back.
  WriteHeldLog(run);
  if (rc == 0 && !SettleJournal(run, text)) return;
  RemoveStrayPending(run.disk, run.settings.NetmailDir);
  RemoveStrayPending(run.disk, run.settings.FanaticsDir);
}

}  // namespace echoreap

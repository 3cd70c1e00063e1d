#include "retire/journal.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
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

// The host path of the areas file: the file itself, or the one a symbolic
// link at its name leads to.
bool AreasTarget(const Run& run, std::string* path) {
  HostName areas;
  if (run.disk.Resolve(run.settings.AreasFile, &areas) != 0 || !areas.exists) return false;
  *path = run.disk.AbsolutePath(areas.path);
  return true;
}

// The host directory of a DOS directory of the settings, when it exists.
bool HostDirectory(FileSystem& disk, const std::string& dos_directory, HostName* dir) {
  return !dos_directory.empty() && disk.Resolve(dos_directory, dir) == 0 && dir->exists;
}

// Removes the hidden pending files of interrupted runs from a directory; a
// dry run counts them as removed.
void RemoveStrayPending(Run& run, const std::string& dos_directory) {
  HostName dir;
  if (!HostDirectory(run.disk, dos_directory, &dir)) return;
  if (!run.settings.DryRun) {
    run.disk.RemoveMatching(dir.path, kPendingPrefix, kPendingSuffix);
    return;
  }
  std::vector<std::string> names;
  run.disk.ListDirectory(dir.path, &names);
  for (const std::string& name : names) {
    if (name.size() > std::strlen(kPendingPrefix) + std::strlen(kPendingSuffix) &&
        name.compare(0, std::strlen(kPendingPrefix), kPendingPrefix) == 0 &&
        name.compare(name.size() - std::strlen(kPendingSuffix), std::string::npos,
                     kPendingSuffix) == 0) {
      run.files.DeleteFile(dos_directory + name);
    }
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
  return !lines->empty() && (lines->front().compare(0, 8, "REPLACE ") == 0 ||
                             lines->front().compare(0, 6, "AREAS ") == 0);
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

// The netmail or fanatics directory of the settings (as a DOS name with
// its separator) when `path` is a pending message of this program's own
// form there: the hidden name ".echoreap-N.tmp" of its number N, a regular
// file. Null otherwise: a journal entry that is not such a message is never
// acted on.
const std::string* OwnPendingMessage(const Run& run, const std::string& path, int number) {
  size_t slash = path.rfind('/');
  if (number == 0 || slash == std::string::npos || slash == 0) return nullptr;
  if (path.compare(slash + 1, std::string::npos,
                   kPendingPrefix + std::to_string(number) + kPendingSuffix) != 0) {
    return nullptr;
  }
  FileId in_dir;
  if (!run.disk.IsRegularEntry(path)) return nullptr;
  if (!run.disk.IdentityOf(path.substr(0, slash), &in_dir)) return nullptr;
  for (const std::string* dos : {&run.settings.NetmailDir, &run.settings.FanaticsDir}) {
    HostName dir;
    FileId own;
    if (HostDirectory(run.disk, *dos, &dir) && run.disk.IdentityOf(dir.path, &own) &&
        own == in_dir) {
      return dos;
    }
  }
  return nullptr;
}

}  // namespace

bool WriteJournal(Run& run, const std::string& new_areas_path) {
  if (run.settings.DryRun) return true;
  // The first file replaced (the areas file, or the first file of a Husky
  // fidoconfig that loses lines) with its identities and the areas retired;
  // a run that replaces several files lists them all after it.
  std::string target, new_path = new_areas_path;
  FileStamp old_file;
  const std::vector<RunState::Replacement>& files = run.state.Replacements;
  if (!files.empty()) {
    target = run.disk.AbsolutePath(files.front().HostPath);
    new_path = files.front().NewPath;
    if (!run.disk.StampOf(target, &old_file)) return false;
  } else if (!AreasTarget(run, &target) || !run.disk.StampOf(target, &old_file)) {
    return false;
  }
  std::string new_file = IdentityAt(run.disk, new_path);
  if (new_file.empty()) return false;
  std::string bytes = "REPLACE " + IdentityWords(old_file) + " " + new_file + " " + target + "\n";
  for (const std::string& tag : run.state.RetiredTags) bytes += "RETIRED " + tag + "\n";
  bytes += JournalFileLines(run);
  for (const RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.done) continue;
    bytes += "MSG " + std::to_string(m.number) + " " + run.disk.AbsolutePath(m.directory) + "/" +
             m.pending.substr(m.pending.rfind('/') + 1) + "\n";
  }
  bytes += SumLine(bytes);
  WriteHeldLog(run);
  // Written whole and synced under a name of its own first: a run cut off
  // while it writes leaves no part of a journal at the journal's name. A
  // journal that cannot be put there, or whose directory entry cannot be
  // synced, is removed again.
  if (run.disk.WriteDurably(kNewJournalName, bytes, 0600) != 0) return false;
  if (run.disk.Replace(kNewJournalName, kJournalName) != 0) {
    run.disk.RemoveQuietly(kNewJournalName);
    return false;
  }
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

constexpr char kDamaged[] =
    "Error!  Echoreap.Jnl is damaged; check the messages it lists, then remove it";

// A message of an interrupted run that its journal lists, still hidden.
struct JournalMessage {
  RunState::PendingMessage pending;
  const std::string* dos_directory = nullptr;  // the settings' directory it lies in
};

// The messages the journal's "MSG number path" lines list that are still
// hidden and are this node's own; every other entry is told about and
// left alone. The lines of the replaced files are not entries of this kind.
std::vector<JournalMessage> JournalMessages(Run& run, const std::vector<std::string>& lines) {
  std::vector<JournalMessage> found;
  std::string word;
  for (const std::string& line : lines) {
    if (line.compare(0, 8, "REPLACE ") == 0 || line.compare(0, 8, "RETIRED ") == 0 ||
        line.compare(0, 6, "AREAS ") == 0 || line.compare(0, 5, "FILE ") == 0 ||
        IsJournalFileLine(line)) {
      continue;
    }
    std::string number, path;
    bool entry = SplitEntry(line, &word, &number, &path) && word == "MSG";
    // A message named already (or removed) has done its part.
    if (entry && run.disk.IsMissing(path)) continue;
    const std::string* dir = entry ? OwnPendingMessage(run, path, MessageNumber(number)) : nullptr;
    if (dir == nullptr) {
      Report(run, "Warning: Ignored the entry " + (entry ? path : line) + " of " + kJournalName,
             kWarning);
      continue;
    }
    JournalMessage m;
    m.pending.pending = path;
    m.pending.directory = path.substr(0, path.rfind('/'));
    m.pending.number = MessageNumber(number);
    m.dos_directory = dir;
    found.push_back(std::move(m));
  }
  return found;
}

// A file the interrupted run replaced, as its journal tells it:
//   REPLACE old-dev old-ino old-size new-dev new-ino new-size path
// followed by one "RETIRED tag" line for each area that left it. A journal
// of the older form has only "AREAS old-dev old-ino", for the areas file
// or for the file a "FILE path" line after it names.
struct Replacement {
  std::string old_dev, old_ino;
  std::string new_identity;  // "dev ino size"; empty in the older form
  std::string path;          // host path of the file
  std::vector<std::string> retired;
};

// The replacements a journal lists; false when one of its lines is not of
// that form.
bool ReadReplacements(const Run& run, const std::vector<std::string>& lines,
                      std::vector<Replacement>* out) {
  for (const std::string& line : lines) {
    std::vector<std::string> words;
    for (size_t at = 0; at <= line.size() && words.size() < 7;) {
      size_t blank = line.find(' ', at);
      if (blank == std::string::npos) blank = line.size();
      words.push_back(line.substr(at, blank - at));
      at = blank + 1;
    }
    if (words[0] == "AREAS") {
      Replacement r;
      if (words.size() != 3) return false;
      AreasTarget(run, &r.path);  // none: the old file is not there either
      r.old_dev = words[1];
      r.old_ino = words[2];
      out->push_back(std::move(r));
    } else if (words[0] == "REPLACE") {
      size_t path_at = 0;
      for (size_t k = 0; k < 7 && path_at != std::string::npos; ++k) {
        path_at = line.find(' ', path_at == 0 ? 0 : path_at + 1);
      }
      if (words.size() != 7 || path_at == std::string::npos) return false;
      Replacement r;
      r.old_dev = words[1];
      r.old_ino = words[2];
      r.new_identity = words[4] + " " + words[5] + " " + words[6];
      r.path = line.substr(path_at + 1);
      out->push_back(std::move(r));
    } else if (words[0] == "FILE") {
      // The older form's name of a file other than the areas file.
      if (out->empty() || !out->back().new_identity.empty() || line.size() <= 5) return false;
      out->back().path = line.substr(5);
    } else if (words[0] == "RETIRED") {
      if (out->empty() || line.size() <= 8) return false;
      out->back().retired.push_back(line.substr(8));
    }
  }
  return !out->empty();
}

// True when a word of the file's lines (words end at blanks, tabs, line
// ends and double quotes) is one of the tags, compared in capitals; also
// when the file cannot be read, which proves nothing.
bool NamesAnyTag(const Run& run, const std::string& path, const std::vector<std::string>& tags) {
  if (tags.empty()) return false;
  std::string text;
  int rc = run.disk.ReadWhole(path, &text);
  if (rc == kFileNotFound) return false;
  if (rc != 0) return true;
  std::unordered_set<std::string> wanted;
  for (const std::string& tag : tags) wanted.insert(UpperCase(tag));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of(std::string_view(" \t\r\n\"\0\x1A", 7), at);
    if (end == std::string::npos) end = text.size();
    if (end > at && wanted.count(UpperCase(std::string_view(text).substr(at, end - at)))) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

// What became of a replacement of the interrupted run.
enum class Outcome {
  kReplaced,     // the file at the name is the new file, or one without the retired areas
  kNotReplaced,  // the file at the name is the old file
  kChanged,      // another file holds the name, with a line of a retired area
};

Outcome Settle(const Run& run, const Replacement& r) {
  FileStamp now;
  bool present = run.disk.StampOf(r.path, &now);
  if (present && std::to_string(now.dev) == r.old_dev && std::to_string(now.ino) == r.old_ino) {
    return Outcome::kNotReplaced;
  }
  if (r.new_identity.empty()) return Outcome::kReplaced;  // the older form tells no more
  if (present && IdentityWords(now) == r.new_identity) return Outcome::kReplaced;
  // The tosser wrote another file since: the replacement counts only when
  // no area the run retired has come back into it.
  return NamesAnyTag(run, r.path, r.retired) ? Outcome::kChanged : Outcome::kReplaced;
}

// The name a message of an interrupted run takes in a dry run: the first
// number from its own on whose name no entry stands in any letter case, as
// the run sees its directory; the name then counts as created.
void NameInDryRun(Run& run, const JournalMessage& m) {
  int number = m.pending.number;
  auto name = [&](int n) { return *m.dos_directory + DecimalText(n) + ".msg"; };
  while (number < 32767 && run.files.Exists(name(number))) ++number;
  run.files.AddNameDry(m.pending.pending, name(number));
}

// Names the messages of an interrupted run whose areas file was replaced:
// its requests must still reach the uplinks, and count as sent by this run.
// Ends the run when they cannot be named.
void FinishInterruptedMessages(Run& run, std::vector<JournalMessage> found) {
  run.state.RecoveredCount = static_cast<int>(found.size());
  if (run.settings.DryRun) {
    for (const JournalMessage& m : found) NameInDryRun(run, m);
    Report(run, "Warning: Finished the messages of an interrupted run", kWarning);
    return;
  }
  for (JournalMessage& m : found) run.state.PendingMessages.push_back(std::move(m.pending));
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
// and removes the journal. A damaged journal stops the run: it stays, and
// so do the hidden messages, which may be what that run still owes an
// uplink.
void SettleJournal(Run& run, const std::string& text) {
  std::vector<std::string> lines;
  std::vector<Replacement> replacements;
  if (!CheckedLines(text, &lines) || !ReadReplacements(run, lines, &replacements)) {
    FatalExit(run, kDamaged);
  }
  // A run that replaced several files together: all or none, settled by
  // finishing or taking back the replacements.
  std::vector<JournalFile> files;
  if (!ReadJournalFiles(lines, &files)) FatalExit(run, kDamaged);
  Outcome outcome = Outcome::kReplaced;
  if (!files.empty()) {
    if (!SettleJournalFiles(run, files)) outcome = Outcome::kNotReplaced;
    replacements.clear();
  }
  for (const Replacement& r : replacements) {
    Outcome one = Settle(run, r);
    if (one == Outcome::kChanged ||
        (one == Outcome::kNotReplaced && outcome == Outcome::kReplaced)) {
      outcome = one;
    }
  }
  std::vector<JournalMessage> found = JournalMessages(run, lines);
  if (outcome == Outcome::kReplaced && !found.empty()) {
    FinishInterruptedMessages(run, std::move(found));
  } else if (outcome != Outcome::kReplaced) {
    // The areas are still in the areas file: their requests go, and this
    // run retires them again.
    if (outcome == Outcome::kChanged && !found.empty()) {
      Report(run,
             "Warning: The areas file changed after an interrupted run; its requests were "
             "withdrawn",
             kWarning);
    }
    for (const JournalMessage& m : found) {
      if (run.settings.DryRun) {
        const std::string& path = m.pending.pending;
        run.files.DeleteFile(*m.dos_directory + path.substr(path.rfind('/') + 1));
      } else {
        run.disk.RemoveQuietly(m.pending.pending);
      }
    }
  }
  RemoveJournal(run);
}

}  // namespace

void RecoverInterruptedRun(Run& run) {
  std::string text;
  int rc = run.disk.ReadWhole(kJournalName, &text);
  // Without its journal the messages of an interrupted run could be lost.
  if (rc != 0 && rc != kFileNotFound) {
    FatalExit(run, std::string("Error!  Could not read ") + kJournalName);
  }
  // Settling an interrupted run names or removes its messages, and the
  // pending files of any run go: none of it can be taken back.
  if (!run.settings.DryRun) WriteHeldLog(run);
  if (rc == 0) SettleJournal(run, text);
  // A journal a run was cut off writing: that run replaced nothing.
  if (!run.settings.DryRun && !run.disk.IsMissing(kNewJournalName)) {
    run.disk.RemoveQuietly(kNewJournalName);
  }
  RemoveStrayPending(run, run.settings.NetmailDir);
  RemoveStrayPending(run, run.settings.FanaticsDir);
}

}  // namespace echoreap

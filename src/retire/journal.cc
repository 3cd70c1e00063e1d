#include "retire/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "run/report.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/writer.h"
#include "platform/host.h"

namespace echoreap {

namespace {

constexpr char kPendingPrefix[] = ".echoreap-";
constexpr char kPendingSuffix[] = ".tmp";

std::string AbsolutePath(const std::string& host_path) {
  char* real = realpath(host_path.c_str(), nullptr);
  if (real == nullptr) return host_path;
  std::string absolute(real);
  std::free(real);
  return absolute;
}

bool AreasIdentity(const Run& run, host::FileId* id) {
  host::HostName areas;
  return host::Resolve(run.settings.AreasFile, &areas) == 0 && host::IdentityOf(areas.path, id);
}

// The whole content of a small file: 0, 1 when there is no such file, 2
// when it cannot be read.
int ReadWholeFile(const char* name, std::string* text) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 1 : 2;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(got));
  close(fd);
  return got == 0 ? 0 : 2;
}

// The host directory of a DOS directory of the settings, when it exists.
bool HostDirectory(const std::string& dos_directory, host::HostName* dir) {
  return !dos_directory.empty() && host::Resolve(dos_directory, dir) == 0 && dir->exists;
}

// Removes the hidden pending files of interrupted runs from a directory.
void RemoveStrayPending(const std::string& dos_directory) {
  host::HostName dir;
  if (HostDirectory(dos_directory, &dir)) {
    host::RemoveMatching(dir.path, kPendingPrefix, kPendingSuffix);
  }
}

// The checksum line of a journal: FNV-1a (64 bits) of every byte before it,
// in sixteen lower-case hexadecimal digits.
std::string SumLine(std::string_view contents) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (unsigned char c : contents) {
    hash ^= c;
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
  struct stat entry, in_dir;
  if (lstat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return false;
  if (stat(path.substr(0, slash).c_str(), &in_dir) != 0) return false;
  for (const std::string* dos : {&run.settings.NetmailDir, &run.settings.FanaticsDir}) {
    host::HostName dir;
    struct stat own;
    if (HostDirectory(*dos, &dir) && stat(dir.path.c_str(), &own) == 0 &&
        own.st_dev == in_dir.st_dev && own.st_ino == in_dir.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool WriteJournal(Run& run) {
  if (run.files.DryRun()) return true;
  host::FileId areas;
  if (!AreasIdentity(run, &areas)) return false;
  std::string bytes = "AREAS " + std::to_string(areas.dev) + " " + std::to_string(areas.ino) + "\n";
  for (const RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.done) continue;
    bytes += "MSG " + std::to_string(m.number) + " " + AbsolutePath(m.directory) + "/" +
             m.pending.substr(m.pending.rfind('/') + 1) + "\n";
  }
  bytes += SumLine(bytes);
  int fd = open(kJournalName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  run.state.JournalWritten = true;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(kJournalName);
    run.state.JournalWritten = false;
    return false;
  }
  host::SyncDirectoryOf(std::string("./") + kJournalName);
  return true;
}

void RemoveJournal(Run& run) {
  if (run.files.DryRun()) return;
  unlink(kJournalName);
  host::SyncDirectoryOf(std::string("./") + kJournalName);
  run.state.JournalWritten = false;
}

void RecoverInterruptedRun(Run& run) {
  if (run.files.DryRun()) return;
  std::string text;
  int rc = ReadWholeFile(kJournalName, &text);
  // Without its journal the messages of an interrupted run could be lost.
  if (rc == 2) FatalExit(run, std::string("Error!  Could not read ") + kJournalName);
  if (rc == 0) {
    // Line 1: "AREAS dev ino"; then one "MSG number path" line per message;
    // last the checksum line.
    std::vector<std::string> lines;
    if (!CheckedLines(text, &lines)) {
      // Its hidden messages may be what an interrupted run still owes an
      // uplink: they stay, and so does the journal, for the SysOp to see.
      Report(run, std::string("Warning: Ignored ") + kJournalName + ", which is damaged",
             kWarning);
      return;
    }
    std::string word, first, second;
    host::FileId now;
    bool replaced = SplitEntry(lines[0], &word, &first, &second) && AreasIdentity(run, &now) &&
                    !(std::to_string(now.dev) == first && std::to_string(now.ino) == second);
    std::vector<RunState::PendingMessage> found;
    for (size_t k = 1; k < lines.size(); ++k) {
      std::string number, path;
      bool entry = SplitEntry(lines[k], &word, &number, &path) && word == "MSG";
      // A message named already (or removed) has done its part.
      if (entry && access(path.c_str(), F_OK) != 0 && errno == ENOENT) continue;
      if (!entry || !OwnPendingMessage(run, path, MessageNumber(number))) {
        Report(run, "Warning: Ignored the entry " + (entry ? path : lines[k]) + " of " +
                        kJournalName,
               kWarning);
        continue;
      }
      RunState::PendingMessage m;
      m.pending = path;
      m.directory = path.substr(0, path.rfind('/'));
      m.number = MessageNumber(number);
      found.push_back(std::move(m));
    }
    if (replaced && !found.empty()) {
      // The areas file of the interrupted run was replaced: its requests
      // must still reach the uplinks.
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
    } else if (!replaced) {
      for (const RunState::PendingMessage& m : found) host::RemoveQuietly(m.pending);
    }
    RemoveJournal(run);
  }
  RemoveStrayPending(run.settings.NetmailDir);
  RemoveStrayPending(run.settings.FanaticsDir);
}

}  // namespace echoreap

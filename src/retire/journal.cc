#include "retire/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/report.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/writer.h"
#include "platform/host.h"

namespace echoreap {

namespace {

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

// Removes the hidden pending files of interrupted runs from a directory.
void RemoveStrayPending(const std::string& dos_directory) {
  if (dos_directory.empty()) return;
  host::HostName dir;
  if (host::Resolve(dos_directory, &dir) != 0 || !dir.exists) return;
  host::RemoveMatching(dir.path, ".echoreap-", ".tmp");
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
  int fd = open(kJournalName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(kJournalName);
    return false;
  }
  if (host::SyncDirectoryOf(std::string("./") + kJournalName) != 0) {
    unlink(kJournalName);
    return false;
  }
  return true;
}

void RemoveJournal(Run& run) {
  if (run.files.DryRun()) return;
  unlink(kJournalName);
  host::SyncDirectoryOf(std::string("./") + kJournalName);
}

void RecoverInterruptedRun(Run& run) {
  if (run.files.DryRun()) return;
  std::string text;
  int rc = ReadWholeFile(kJournalName, &text);
  // Without its journal the messages of an interrupted run could be lost.
  if (rc == 2) FatalExit(run, std::string("Error!  Could not read ") + kJournalName);
  if (rc == 0) {
    // Line 1: "AREAS dev ino"; then one "MSG number path" line per message.
    std::vector<std::vector<std::string>> lines;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::vector<std::string> words;
      std::string line = text.substr(at, end - at);
      size_t w = 0;
      for (int k = 0; k < 2 && w < line.size(); ++k) {
        size_t blank = line.find(' ', w);
        words.push_back(line.substr(w, blank == std::string::npos ? std::string::npos : blank - w));
        w = blank == std::string::npos ? line.size() : blank + 1;
      }
      words.push_back(w < line.size() ? line.substr(w) : std::string());
      lines.push_back(std::move(words));
      at = end + 1;
    }
    host::FileId now;
    bool replaced = !lines.empty() && lines[0][0] == "AREAS" && AreasIdentity(run, &now) &&
                    !(std::to_string(now.dev) == lines[0][1] && std::to_string(now.ino) == lines[0][2]);
    bool any = false;
    for (size_t k = 1; k < lines.size(); ++k) {
      const std::vector<std::string>& words = lines[k];
      if (words.size() < 3 || words[0] != "MSG" || access(words[2].c_str(), F_OK) != 0) continue;
      any = true;
      if (replaced) {
        RunState::PendingMessage m;
        m.pending = words[2];
        m.directory = m.pending.substr(0, m.pending.rfind('/'));
        m.number = std::atoi(words[1].c_str());
        run.state.PendingMessages.push_back(std::move(m));
      } else {
        host::RemoveQuietly(words[2]);
      }
    }
    if (replaced && any) {
      // The areas file of the interrupted run was replaced: its requests
      // must still reach the uplinks.
      PublishMessages(run);
      run.state.PendingMessages.clear();
      Report(run, "Warning: Finished the messages of an interrupted run", kWarning);
    }
    RemoveJournal(run);
  }
  RemoveStrayPending(run.settings.NetmailDir);
  RemoveStrayPending(run.settings.FanaticsDir);
}

}  // namespace echoreap

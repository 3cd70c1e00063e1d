#include "retire/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
  std::ostringstream text;
  text << "AREAS " << areas.dev << " " << areas.ino << "\n";
  for (const RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.done) continue;
    text << "MSG " << m.number << " " << AbsolutePath(m.directory) << "/"
         << m.pending.substr(m.pending.rfind('/') + 1) << "\n";
  }
  std::string bytes = text.str();
  int fd = open(kJournalName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(kJournalName);
    return false;
  }
  host::SyncDirectoryOf(std::string("./") + kJournalName);
  return true;
}

void RemoveJournal(Run& run) {
  if (run.files.DryRun()) return;
  unlink(kJournalName);
  host::SyncDirectoryOf(std::string("./") + kJournalName);
}

void RecoverInterruptedRun(Run& run) {
  if (run.files.DryRun()) return;
  std::ifstream in(kJournalName);
  if (in) {
    std::string word;
    unsigned long long dev = 0, ino = 0;
    in >> word >> dev >> ino;
    host::FileId now;
    bool replaced = word == "AREAS" && AreasIdentity(run, &now) &&
                    !(static_cast<unsigned long long>(now.dev) == dev &&
                      static_cast<unsigned long long>(now.ino) == ino);
    int number;
    std::string path;
    bool any = false;
    while (in >> word >> number >> path) {
      if (word != "MSG" || access(path.c_str(), F_OK) != 0) continue;
      any = true;
      if (replaced) {
        RunState::PendingMessage m;
        m.pending = path;
        m.directory = path.substr(0, path.rfind('/'));
        m.number = number;
        run.state.PendingMessages.push_back(std::move(m));
      } else {
        host::RemoveQuietly(path);
      }
    }
    in.close();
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

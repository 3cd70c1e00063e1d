#include "retire/retire_area.h"

#include <unistd.h>

#include <cstring>

#include "app/report.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "platform/host.h"

extern char** environ;

namespace echoreap {

void CopyAreaLine(Run& run, std::string_view line) {
  if (!Guarded(run, run.files.WriteLine(kTempSlot, line))) {
    FatalExit(run, "Error writing temporary output file; " + run.settings.AreasFile +
                       " left unchanged");
  }
}

namespace {

// The identities of the directories that are never an area's storage: the
// current and the root directory, the directories of the drives, and the
// netmail and fanatics directories.
std::vector<host::FileId> ReadProtectedDirectories(const Run& run) {
  std::vector<host::FileId> ids;
  host::FileId id;
  for (const char* root : {".", "/"}) {
    if (host::IdentityOf(root, &id)) ids.push_back(id);
  }
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* prefix = "ECHOREAP_DRIVE_";
    if (std::strncmp(*e, prefix, std::strlen(prefix)) != 0) continue;
    const char* value = std::strchr(*e, '=');
    if (value != nullptr && host::IdentityOf(value + 1, &id)) ids.push_back(id);
  }
  for (const std::string* dir : {&run.settings.NetmailDir, &run.settings.FanaticsDir}) {
    if (dir->empty()) continue;
    host::HostName resolved;
    if (host::Resolve(*dir, &resolved) == 0 && host::IdentityOf(resolved.path, &id)) {
      ids.push_back(id);
    }
  }
  return ids;
}

}  // namespace

bool IsProtectedDirectory(Run& run, const std::string& storage_path) {
  host::HostName resolved;
  host::FileId id;
  if (host::Resolve(storage_path + "\\", &resolved) != 0) return false;  // nothing there
  if (resolved.stat_known) {
    id = host::FileId{resolved.st.st_dev, resolved.st.st_ino};
  } else if (!host::IdentityOf(resolved.path, &id)) {
    return false;
  }
  if (!run.state.ProtectedDirectoriesKnown) {
    run.state.ProtectedDirectories = ReadProtectedDirectories(run);
    run.state.ProtectedDirectoriesKnown = true;
  }
  for (const host::FileId& other : run.state.ProtectedDirectories) {
    if (other == id) return true;
  }
  return false;
}

bool RetireArea(Run& run, const AreaLine& area) {
  Settings& s = run.settings;
  int link = 0;
  for (size_t k = 0; k < s.ForwardLinks.size(); ++k) {
    if (s.ForwardLinks[k].Address == area.Uplink) {
      link = static_cast<int>(k) + 1;
      break;
    }
  }
  if (link == 0) {
    Report(run,
           "Warning: Can't remove " + area.Tag + " from " + area.Uplink +
               "; no forwarding list exists for link",
           kWarning);
    CopyAreaLine(run, area.Line);
    return false;
  }
  if (!s.ForwardLinks[static_cast<size_t>(link - 1)].RequestOpen) StartAreaFixRequest(run, link);
  ++run.state.RemovedCount;
  std::string deleting = "Deleting " + area.Tag + " from " + area.Uplink;
  PutBytes(run, kSysopSlot, deleting + "\r");
  Report(run, deleting, kProgress);
  if (!s.FanaticsDir.empty()) {
    PutBytes(run, kFanaticsSlot, "  " + area.Tag + " feeding from " + area.Uplink + "\r");
  }
  PutBytes(run, RequestSlot(link), "-" + area.Tag + "\r");

  switch (area.Kind) {
    case StorageKind::MsgDirectory: {
      const std::string& path = area.StoragePath;
      if (IsProtectedDirectory(run, path)) {
        // Reported as a deletion that failed: the area goes, its "storage"
        // is one of the node's own directories and stays.
        Report(run, "Warning: Could not delete files in " + path, kWarning);
        Report(run, "Warning: Directory " + path + " not removed", kWarning);
        break;
      }
      if (!Guarded(run, run.files.DeleteFiles(path + "\\*.*"))) {
        Report(run, "Warning: Could not delete files in " + path, kWarning);
      }
      if (!Guarded(run, run.files.RemoveDirectory(path))) {
        Report(run, "Warning: Directory " + path + " not removed", kWarning);
      }
      break;
    }
    case StorageKind::SquishBase:
      if (!Guarded(run, run.files.DeleteFiles(area.StoragePath + ".Sqb"))) {
        Report(run, "Warning: Squish dupe file " + area.StoragePath + ".Sqb" + " not removed",
               kWarning);
      }
      break;
    case StorageKind::HudsonBase:
      if (s.DebugMode) run.console.PrintLine("No dupe file to remove");
      break;
  }
  return true;
}

}  // namespace echoreap

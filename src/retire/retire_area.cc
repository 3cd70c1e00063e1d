#include "retire/retire_area.h"

#include <unistd.h>

#include <cstring>

#include "app/report.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "platform/host.h"

extern char** environ;

namespace echoreap {

void CopyAreaLine(Run& run, const std::string& line) {
  if (!Guarded(run, run.files.WriteLine(kTempSlot, line))) {
    FatalExit(run, "Error writing temporary output file; " + run.settings.AreasFile +
                       " left unchanged");
  }
}

namespace {

bool SameDirectory(const host::FileId& id, std::string_view dos_name) {
  host::HostName resolved;
  host::FileId other;
  return host::Resolve(dos_name, &resolved) == 0 && host::IdentityOf(resolved.path, &other) &&
         other == id;
}

}  // namespace

bool IsProtectedDirectory(const Run& run, const std::string& storage_path) {
  host::HostName resolved;
  host::FileId id;
  if (host::Resolve(storage_path + "\\", &resolved) != 0 ||
      !host::IdentityOf(resolved.path, &id)) {
    return false;  // nothing there to protect
  }
  host::FileId other;
  for (const char* root : {".", "/"}) {
    if (host::IdentityOf(root, &other) && other == id) return true;
  }
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* prefix = "ECHOREAP_DRIVE_";
    if (std::strncmp(*e, prefix, std::strlen(prefix)) != 0) continue;
    const char* value = std::strchr(*e, '=');
    if (value != nullptr && host::IdentityOf(value + 1, &other) && other == id) return true;
  }
  if (SameDirectory(id, run.settings.NetmailDir)) return true;
  if (!run.settings.FanaticsDir.empty() && SameDirectory(id, run.settings.FanaticsDir)) return true;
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

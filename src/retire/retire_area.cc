#include "retire/retire_area.h"

#include <string>
#include <utility>

#include "io/errors.h"
#include "io/file_system.h"
#include "io/text.h"
#include "msg/reports.h"
#include "msg/writer.h"
#include "retire/backup.h"
#include "retire/quarantine.h"
#include "retire/queue_file.h"
#include "retire/shared_storage.h"
#include "run/report.h"

namespace echoreap {

namespace {

void CheckTemporaryWrite(Run& run, int rc) {
  if (!Guarded(run, rc)) {
    FatalExit(run,
              "Error writing temporary output file; " + run.settings.AreasFile + " left unchanged");
  }
}

}  // namespace

void CopyAreaLine(Run& run) {
  CheckTemporaryWrite(run,
                      run.files.WriteText(kTempSlot, run.files.Reader(kReadSlot).LastLineAsRead()));
}

void CopyAreaFileRest(Run& run) {
  CheckTemporaryWrite(run, run.files.CopyRest(kReadSlot, kTempSlot));
}

namespace {

// Adds the directory a file of the node lives in, and the directory its link
// leads to when it is one, each with every directory above it. The file need
// not exist yet (a log or queue file the run creates): its directory is the
// node's all the same.
void AddHoldersOf(FileSystem& disk, const std::string& dos_name, std::vector<FileId>* ids) {
  HostName resolved;
  if (disk.Resolve(dos_name, &resolved) != 0) return;
  disk.AddDirectoryAndAncestors(DirectoryOf(resolved.path), ids);
  std::string target;
  if (resolved.exists && disk.LinkTarget(resolved.path, &target)) {
    disk.AddDirectoryAndAncestors(DirectoryOf(target), ids);
  }
}

// The identities of the directories in which a retirement deletes nothing:
// the current and the root directory, the directories of the drives, every
// directory that holds a file of the node's own configuration or state (the
// control, settings, queue, areas, log and origin files), the netmail and
// the fanatics directory, and every directory above any of these.
std::vector<FileId> ReadProtectedDirectories(const Run& run) {
  const Settings& s = run.settings;
  std::vector<FileId> ids;
  FileId id;
  for (const char* root : {".", "/"}) {
    if (run.disk.IdentityOf(root, &id)) ids.push_back(id);
  }
  for (const std::string& drive : run.disk.DriveDirectories()) {
    if (run.disk.IdentityOf(drive, &id)) ids.push_back(id);
  }
  for (const std::string& file :
       {std::string("AreaFix.Ctl"), std::string("Echoreap.Cfg"), std::string(kQueueFileName),
        s.AreasFile, s.LogFile, s.FanaticsDir.empty() ? std::string() : s.FanaticsDir + "Origin"}) {
    if (!file.empty()) AddHoldersOf(run.disk, file, &ids);
  }
  for (const std::string* dir : {&s.NetmailDir, &s.FanaticsDir}) {
    if (dir->empty()) continue;
    HostName resolved;
    if (run.disk.Resolve(*dir, &resolved) == 0 && resolved.exists) {
      run.disk.AddDirectoryAndAncestors(resolved.path, &ids);
    }
  }
  return ids;
}

bool IsProtected(Run& run, const FileId& id) {
  if (!run.state.ProtectedDirectoriesKnown) {
    run.state.ProtectedDirectories = ReadProtectedDirectories(run);
    run.state.ProtectedDirectoriesKnown = true;
  }
  for (const FileId& other : run.state.ProtectedDirectories) {
    if (other == id) return true;
  }
  return false;
}

// True when a resolved directory name is protected (false when nothing is
// there).
bool IsProtectedName(Run& run, const HostName& resolved) {
  FileId id;
  if (resolved.stat_known) {
    id = resolved.Id();
  } else if (!run.disk.IdentityOf(resolved.path, &id)) {
    return false;
  }
  return IsProtected(run, id);
}

}  // namespace

bool IsMessageStorageName(std::string_view name) {
  size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
  if (digits > 0) return name.size() == digits + 4 && UpperCase(name.substr(digits)) == ".MSG";
  if (name.size() < 8 || UpperCase(name.substr(0, 8)) != "LASTREAD") return false;
  return name.size() == 8 || (name[8] == '.' && name.find('.', 9) == std::string_view::npos);
}

bool IsProtectedDirectory(Run& run, const std::string& storage_path) {
  HostName resolved;
  if (run.disk.Resolve(storage_path + "\\", &resolved) != 0) return false;  // nothing there
  return IsProtectedName(run, resolved);
}

namespace {

// An area's storage directory, resolved once for the checks, the search,
// the deletion of its files and its removal.
struct MessageDirectory {
  std::string dos;  // the storage path with a separator after it
  int resolved = 0;
  HostName name;
  bool searched = false;
  int search_result = 0;
  SearchResult found;
};

void SearchMessageDirectory(Run& run, MessageDirectory* d) {
  if (d->searched) return;
  d->search_result = run.files.SearchIn(d->dos, d->resolved, d->name, "*.*", &d->found);
  d->searched = true;
}

// True when what a *.MSG area's storage path names may be emptied and
// removed: the name holds no wildcard, the directory is no symbolic link
// and not protected, and every file its search finds has a message storage
// name. A directory that is not there is left to fail by itself.
bool MayBeEmptied(Run& run, const std::string& storage_path, MessageDirectory* d) {
  if (HasWildcard(storage_path)) return false;
  d->dos = StorageDirectoryName(storage_path) + "\\";
  d->resolved = run.files.Resolve(d->dos, &d->name);
  if (d->resolved != 0 || !d->name.exists)
    return true;  // nothing there: the deletion fails by itself
  // A lookup that kept its lstat found no symbolic link.
  if (!d->name.stat_known && run.disk.IsSymbolicLink(d->name.path)) return false;
  if (IsProtectedName(run, d->name)) return false;
  SearchMessageDirectory(run, d);
  if (d->search_result != 0) return true;
  for (const std::string& name : d->found.names) {
    if (!IsMessageStorageName(name)) return false;
  }
  return true;
}

// What deleting every file of the directory gives: 0, or 53 when none was
// found, or the number of the first deletion that failed.
int DeleteMessageFiles(Run& run, MessageDirectory* d) {
  SearchMessageDirectory(run, d);
  int rc = d->search_result;
  if (rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  if (rc != 0) return kFileNotFound;
  return run.files.DeleteFound(d->found);
}

}  // namespace

bool SquishDupeMayBeDeleted(Run& run, const std::string& storage_path) {
  if (HasWildcard(storage_path)) return false;
  HostName resolved;
  if (run.disk.Resolve(storage_path + ".Sqb", &resolved) != 0 || !resolved.exists) return true;
  FileId id;
  return !run.disk.IdentityOf(DirectoryOf(resolved.path), &id) || !IsProtected(run, id);
}

namespace {

// The forward link (1 to 10) of an uplink address; 0 when there is none.
int ForwardLinkOf(const Settings& s, const std::string& address) {
  for (size_t k = 0; k < s.ForwardLinks.size(); ++k) {
    if (s.ForwardLinks[k].Address == address) return static_cast<int>(k) + 1;
  }
  return 0;
}

// What is told of a deletion of a storage directory's files and of its
// removal that gave `result`.
void WarnFilesLeft(Run& run, const std::string& path, int result) {
  if (!Guarded(run, result)) Report(run, "Warning: Could not delete files in " + path, kWarning);
}

void WarnDirectoryLeft(Run& run, const std::string& path, int result) {
  if (!Guarded(run, result)) Report(run, "Warning: Directory " + path + " not removed", kWarning);
}

// True when the message directory that is there to delete is also what a
// line that stays names (or lies in it).
bool SharedDirectory(Run& run, const AreaLine& area, const MessageDirectory& dir) {
  if (dir.resolved != 0 || !dir.name.exists) return false;
  FileId id;
  if (dir.name.stat_known) {
    id = FileId{dir.name.st.st_dev, dir.name.st.st_ino};
  } else if (!run.disk.IdentityOf(dir.name.path, &id)) {
    return false;
  }
  return StorageSharedWithStayingLine(run, area, id);
}

// True when the Squish dupe file that is there to delete is also a staying
// line's.
bool SharedDupeFile(Run& run, const AreaLine& area) {
  HostName dupe;
  FileId id;
  return run.files.Resolve(area.StoragePath + ".Sqb", &dupe) == 0 && dupe.exists &&
         run.disk.IdentityOf(dupe.path, &id) && StorageSharedWithStayingLine(run, area, id);
}

// Ends the run before its first retirement changes anything when the areas
// file has a name besides its own (a hard link: the tosser's copy) other
// than its backup name, which a run cut off between its backup and its
// replacement leaves: the replacement would leave the other name listing
// the areas.
void StopWhenAreasFileHasOtherNames(Run& run) {
  RunState& st = run.state;
  if (st.AreasNamesChecked) return;
  st.AreasNamesChecked = true;
  const std::string& areas = run.settings.AreasFile;
  HostName name, backup;
  FileFacts file, copy;
  if (run.disk.Resolve(areas, &name) != 0 || !name.exists || !run.disk.FactsOf(name.path, &file)) {
    return;
  }
  unsigned names = file.links;
  if (names > 1 && run.disk.Resolve(RunBackupName(run.disk, areas), &backup) == 0 &&
      backup.exists && run.disk.IsRegularEntry(backup.path) &&
      run.disk.FactsOf(backup.path, &copy) && copy.id == file.id) {
    --names;
  }
  if (names > 1) {
    FatalExit(run, "Error!  " + areas +
                       " has other names (hard links); a replacement would leave them behind");
  }
}

// Deletes the message storage of a retired area, as its kind says; what
// cannot be deleted is told about and stays.
void DeleteStorage(Run& run, const AreaLine& area) {
  switch (area.Kind) {
    case StorageKind::MsgDirectory: {
      const std::string& path = area.StoragePath;
      MessageDirectory dir;
      if (!MayBeEmptied(run, path, &dir) || SharedDirectory(run, area, dir)) {
        // Reported as a deletion that failed: the area goes, and what its
        // line names, being more than its own message storage, stays.
        Report(run, "Warning: Could not delete files in " + path, kWarning);
        Report(run, "Warning: Directory " + path + " not removed", kWarning);
        break;
      }
      WarnFilesLeft(run, path, DeleteMessageFiles(run, &dir));
      WarnDirectoryLeft(run, path, run.files.RemoveResolvedDirectory(dir.resolved, dir.name));
      break;
    }
    case StorageKind::SquishBase:
      if (!SquishDupeMayBeDeleted(run, area.StoragePath) || SharedDupeFile(run, area) ||
          !Guarded(run, run.files.DeleteFile(area.StoragePath + ".Sqb"))) {
        Report(run, "Warning: Squish dupe file " + area.StoragePath + ".Sqb" + " not removed",
               kWarning);
      }
      break;
    case StorageKind::HudsonBase:
      if (run.settings.DebugMode) run.console.PrintLine("No dupe file to remove");
      break;
    case StorageKind::NoStorage:
      break;
  }
}

}  // namespace

std::string ReportNotes(const AreaLine& area) {
  std::string notes;
  if (!area.PassiveLinks.empty()) {
    notes = "passive links";
    for (const std::string& passive : area.PassiveLinks) notes += " " + passive;
  }
  if (!area.CameBackFrom.empty()) {
    notes += (notes.empty() ? "" : "; ") + std::string("came back, retired ") + area.CameBackFrom;
  }
  return notes.empty() ? notes : " (" + notes + ")";
}

void ReportAreaEvent(Run& run, std::string_view notes,
                     std::initializer_list<std::string_view> text) {
  size_t size = notes.size() + 1;
  for (std::string_view piece : text) size += piece.size();
  // One text holds both lines: the progress line is its start.
  std::string line;
  line.reserve(size);
  for (std::string_view piece : text) line.append(piece);
  const size_t progress = line.size();
  line.append(notes);
  line.push_back('\r');
  PutBytes(run, kSysopSlot, line);
  Report(run, std::string_view(line).substr(0, progress), kProgress);
}

bool RetireArea(Run& run, const AreaLine& area) {
  Settings& s = run.settings;
  int link = ForwardLinkOf(s, area.Uplink);
  if (link == 0) {
    Report(run,
           "Warning: Can't remove " + area.Tag + " from " + area.Uplink +
               "; no forwarding list exists for link",
           kWarning);
    return false;
  }
  StopWhenAreasFileHasOtherNames(run);
  // A shared feed goes at each of its uplinks: every one gets a request
  // line and a report line; it counts once and the fanatics report names
  // its first uplink.
  std::vector<std::pair<int, const std::string*>> feeds{{link, &area.Uplink}};
  for (const std::string& more : area.MoreUplinks) {
    if (int k = ForwardLinkOf(s, more)) feeds.emplace_back(k, &more);
  }
  for (const auto& [k, address] : feeds) {
    if (!s.ForwardLinks[static_cast<size_t>(k - 1)].RequestOpen) StartAreaFixRequest(run, k);
  }
  ++run.state.RemovedCount;
  const std::string notes = ReportNotes(area);
  for (const auto& [k, address] : feeds) {
    ReportAreaEvent(run, notes, {"Deleting ", area.Tag, " from ", *address});
  }
  if (!s.FanaticsDir.empty()) {
    PutBytes(run, kFanaticsSlot, {"  ", area.Tag, " feeding from ", area.Uplink, "\r"});
  }
  for (const auto& [k, address] : feeds) PutBytes(run, RequestSlot(k), {"-", area.Tag, "\r"});
  RememberRetiredArea(run, area.Tag);
  run.state.RetiredTags.push_back(area.Tag);

  DeleteStorage(run, area);
  return true;
}

}  // namespace echoreap

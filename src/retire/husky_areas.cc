#include "retire/husky_areas.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "config/hub_keywords.h"
#include "fido/address.h"
#include "io/errors.h"
#include "io/file_system.h"
#include "io/text.h"
#include "retire/area_use.h"
#include "retire/backup.h"
#include "retire/crashmail_areas.h"
#include "retire/repeated_tags.h"
#include "retire/scan.h"
#include "run/report.h"

namespace echoreap {

namespace {

// What tells two files apart: device and inode.
std::string FileKey(FileSystem& disk, const std::string& host_path) {
  FileId id;
  if (!disk.IdentityOf(host_path, &id)) return host_path;
  return std::to_string(id.dev) + ":" + std::to_string(id.ino);
}

// An include as the scan read it: the stamp taken before its bytes.
struct IncludeRead {
  std::string Name;
  FileStamp Stamp;
  bool StampKnown = false;
};

// Reads the fidoconfig whose main file (at `main_path`) holds `bytes`, its
// includes from the current directory, as hpt opens them.
HuskyConfig ReadWithIncludes(Run& run, const std::string& main_path, std::string bytes,
                             std::vector<IncludeRead>* reads) {
  HuskyIncludeLoader load = [&](const std::string& name, std::string* out, std::string* key) {
    IncludeRead read;
    read.Name = name;
    read.StampKnown = run.disk.StampOf(name, &read.Stamp);
    if (run.disk.ReadWhole(name, out) != 0) return false;
    *key = FileKey(run.disk, name);
    reads->push_back(std::move(read));
    return true;
  };
  return ReadHuskyConfig(run.settings.AreasFile, FileKey(run.disk, main_path), std::move(bytes),
                         load);
}

// Ends the run unless a NetmailArea of the fidoconfig whose path is the
// netmail directory is a *.MSG area: the requests and the report are
// written there, and hpt packs netmail only from its NetmailAreas.
void CheckNetmailArea(Run& run, const HuskyConfig& config) {
  const Settings& s = run.settings;
  HostName netmail;
  FileId netmail_id;
  bool known = run.disk.Resolve(s.NetmailDir, &netmail) == 0 && netmail.exists &&
               run.disk.IdentityOf(netmail.path, &netmail_id);
  const HuskyArea* other_kind = nullptr;
  for (const HuskyArea& area : config.Areas) {
    FileId id;
    if (!known || area.Kind != HuskyAreaKind::Netmail || !area.NotJudged.empty() ||
        area.Path.empty() || !run.disk.IdentityOf(area.Path, &id) || !(id == netmail_id)) {
      continue;
    }
    if (EqualsFolded(area.BaseType, "msg")) return;
    if (other_kind == nullptr) other_kind = &area;
  }
  if (other_kind != nullptr) {
    // Without -b hpt keeps a NetmailArea as a Squish base.
    std::string type = other_kind->BaseType.empty() ? "Squish" : other_kind->BaseType;
    FatalExit(run, "Error!  The NetmailArea " + other_kind->Tag + " of " + s.AreasFile + " is a " +
                       type + " area, not a *.MSG area");
  }
  FatalExit(run, "Error!  No NetmailArea of " + s.AreasFile + " is the netmail directory " +
                     s.NetmailDir);
}

// What the Link sections tell: the areafixName of a forward link names its
// robot, as ROBOT would (a ROBOT line wins). Returns the settings an area
// is judged by where paused links count as passive ones, as if PASSIVE
// listed them: Pause on and Pause Earea stop echomail to a link.
Settings TakeLinkSettings(Run& run, const HuskyConfig& config) {
  for (const HuskyLink& link : config.Links) {
    if (!link.Address.empty()) TakeRobotName(run, link.Address, link.RobotName, "areafixName");
  }
  Settings paused = run.settings;
  for (const HuskyLink& link : config.Links) {
    if (link.EchoPaused && !link.Address.empty() && !IsPassiveLink(paused, link.Address)) {
      paused.Hub.PassiveLinks.push_back(link.Address);
    }
  }
  return paused;
}

// The backup name of the file of the configuration that is replaced: the
// areas file's rule, except that a name that is a file of the
// configuration itself takes the file's name + ".Bak".
// True when `name` leads to a file of the configuration.
bool InConfig(Run& run, const HuskyConfig& config, const std::string& name) {
  HostName held;
  if (run.disk.Resolve(name, &held) != 0 || !held.exists) return false;
  std::string key = FileKey(run.disk, held.path);
  for (size_t f = 0; f < config.Files.size(); ++f) {
    std::string path = f == 0 ? run.files.HostPath(kReadSlot) : config.Files[f].Name;
    if (FileKey(run.disk, path) == key) return true;
  }
  return false;
}

std::string ConfigBackupName(Run& run, const HuskyConfig& config, const std::string& name) {
  std::string backup = RunBackupName(run.disk, name);
  if (!InConfig(run, config, backup)) return backup;
  backup = name + ".Bak";
  while (InConfig(run, config, backup)) backup += ".Bak";
  return backup;
}

// Writes the new version of the file to the temporary areas file; a failed
// write ends the run, as for a kept line of an areas file.
void WriteNewFile(Run& run, const std::string& name, std::string_view bytes) {
  if (!Guarded(run, run.files.WriteText(kTempSlot, bytes))) {
    FatalExit(run, "Error writing temporary output file; " + name + " left unchanged");
  }
}

// Notes the tags (compared in capitals) that more than one EchoArea line
// names: which of them hpt goes by is not for the run to guess, so none is
// judged.
void NoteRepeatedAreas(Run& run, const HuskyConfig& config) {
  std::unordered_map<std::string, const HuskyArea*> first;
  for (const HuskyArea& area : config.Areas) {
    if (area.Kind != HuskyAreaKind::Echo || area.Tag.empty()) continue;
    auto [it, added] = first.try_emplace(UpperCase(area.Tag), &area);
    if (!added) {
      NoteRepeatedTag(run, it->first, it->second->Tag);
    }
  }
}

// Lists the files that lose lines for the closing, in the order of the
// configuration, each with the backup name it takes: a name that is a file
// of the configuration, or the backup name of a file before it, is not
// taken (the file's whole name + ".Bak" is). The first file's new version
// is the temporary areas file, each other's its own file beside it.
void ListChangedFiles(Run& run, const HuskyConfig& config, const std::vector<bool>& changed,
                      const std::vector<IncludeRead>& reads) {
  std::vector<std::string> backups;  // absolute host paths of the backups named so far
  auto taken = [&](const std::string& backup) {
    HostName held;
    if (run.disk.Resolve(backup, &held) != 0) return false;
    std::string path = run.disk.AbsolutePath(held.path);
    return std::any_of(backups.begin(), backups.end(),
                       [&](const std::string& b) { return EqualsFolded(b, path); });
  };
  RunState& st = run.state;
  for (size_t f = 0; f < config.Files.size(); ++f) {
    if (!changed[f]) continue;
    RunState::Replacement file;
    file.Name = config.Files[f].Name;
    file.HostPath = f == 0 ? run.files.HostPath(kReadSlot) : file.Name;
    file.Backup = ConfigBackupName(run, config, file.Name);
    if (taken(file.Backup)) {
      file.Backup = file.Name + ".Bak";
      while (taken(file.Backup) || InConfig(run, config, file.Backup)) file.Backup += ".Bak";
    }
    HostName resolved;
    if (run.disk.Resolve(file.Backup, &resolved) == 0) {
      backups.push_back(run.disk.AbsolutePath(resolved.path));
    }
    if (f == 0) {
      file.Stamp = st.AreasStamp;
      file.StampKnown = st.AreasStampKnown;
    }
    for (const IncludeRead& read : reads) {
      if (f == 0 || read.Name != file.Name) continue;
      file.Stamp = read.Stamp;
      file.StampKnown = read.StampKnown;
      break;
    }
    if (!st.Replacements.empty()) {
      // Beside the temporary areas file: "Echoreap.$01", "Echoreap.$02", ...
      std::string number = std::to_string(st.Replacements.size());
      file.NewPath = "./" + std::string(kTempFileName).substr(0, 10);
      if (number.size() < 2) file.NewPath += '0';
      file.NewPath += number;
    }
    st.Replacements.push_back(std::move(file));
  }
}

// Decides about one area line of `file`, judging its links under
// `judged_by`. True when it was retired.
bool JudgeArea(Run& run, KillQueue& queue, const HuskyFile& file, const HuskyArea& record,
               const Settings& judged_by) {
  if (record.Kind != HuskyAreaKind::Echo) return false;
  if (!record.NotJudged.empty()) {
    if (run.settings.DebugMode) {
      run.console.PrintLine("Not judging " + record.Tag + ": " + record.NotJudged);
    }
    return false;
  }
  if (!record.Passthrough || record.Mandatory || record.Links.empty()) return false;
  std::string node_list = record.Links.front();
  for (size_t k = 1; k < record.Links.size(); ++k) node_list += " " + record.Links[k];
  AreaUse use = JudgeAreaUse(judged_by, node_list);
  if (use.verdict == AreaUse::Verdict::kInUse) return false;
  AreaLine area;
  area.Line = file.Line(record.FirstLine);
  area.Kind = StorageKind::NoStorage;
  area.Tag = UpperCase(record.Tag);
  return DecideUnusedArea(run, queue, area, std::move(use));
}

// Reads the fidoconfig whose main file is open in the read slot, with its
// includes, and takes it in: ends the run when the netmail directory is no
// *.MSG NetmailArea, takes the robot names of its Link sections and notes
// its repeated areas. `paused` gets the settings with the links that are
// paused as passive links.
HuskyConfig TakeHuskyConfig(Run& run, std::vector<IncludeRead>* reads, Settings* paused) {
  std::string bytes;
  if (int rc = run.files.ReadRest(kReadSlot, &bytes)) RaiseError(rc);
  HuskyConfig config =
      ReadWithIncludes(run, run.files.HostPath(kReadSlot), std::move(bytes), reads);
  CheckNetmailArea(run, config);
  *paused = TakeLinkSettings(run, config);
  NoteRepeatedAreas(run, config);
  return config;
}

}  // namespace

void ForEachHuskyEchoArea(Run& run, const HuskyAreaVisitor& see) {
  std::vector<IncludeRead> reads;
  Settings paused;
  const HuskyConfig config = TakeHuskyConfig(run, &reads, &paused);
  for (const HuskyArea& record : config.Areas) {
    if (record.Kind != HuskyAreaKind::Echo) continue;
    std::string node_list;
    if (record.Passthrough && !record.Mandatory) {
      for (const std::string& link : record.Links) {
        if (!node_list.empty()) node_list += ' ';
        node_list += link;
      }
    }
    see(record.Tag, node_list, record.NotJudged.empty(), record.NoPause ? run.settings : paused);
  }
}

void ScanHuskyConfig(Run& run, KillQueue& queue) {
  std::vector<IncludeRead> reads;
  Settings paused;
  const HuskyConfig config = TakeHuskyConfig(run, &reads, &paused);
  KeepQueueWithoutCandidates(
      run, queue,
      std::any_of(config.Areas.begin(), config.Areas.end(),
                  [](const HuskyArea& area) { return area.Kind == HuskyAreaKind::Echo; }),
      "as a Husky fidoconfig");
  StartTemporaryAreasFile(run);
  std::vector<std::vector<bool>> removed(config.Files.size());
  for (size_t f = 0; f < config.Files.size(); ++f) {
    removed[f].assign(config.Files[f].LineCount(), false);
  }
  std::vector<bool> changed(config.Files.size(), false);  // the files that lose lines
  for (const HuskyArea& record : config.Areas) {
    const Settings& judged_by = record.NoPause ? run.settings : paused;
    if (JudgeArea(run, queue, config.Files[record.File], record, judged_by)) {
      for (size_t n = 0; n < record.LineCount; ++n)
        removed[record.File][record.FirstLine + n] = true;
      changed[record.File] = true;
    }
  }
  ListChangedFiles(run, config, changed, reads);
  for (size_t f = 0, k = 0; f < config.Files.size(); ++f) {
    if (!changed[f]) continue;
    const std::string version = WithoutHuskyLines(config.Files[f], removed[f]);
    const RunState::Replacement& file = run.state.Replacements[k++];
    if (k == 1) {
      WriteNewFile(run, file.Name, version);
    } else if (!run.settings.DryRun &&
               !Guarded(run, run.disk.WriteDurably(file.NewPath, version, 0600))) {
      FatalExit(run,
                "Error writing temporary output file; " + ReplacedFiles(run) + " left unchanged");
    }
  }
}

bool ReadHuskyLock(Run& run, std::string* lock_file, unsigned* advisory) {
  HostName main;
  std::string bytes;
  if (run.disk.Resolve(run.settings.AreasFile, &main) != 0 || !main.exists ||
      run.disk.ReadWhole(main.path, &bytes) != 0) {
    return false;
  }
  std::vector<IncludeRead> reads;
  HuskyConfig config = ReadWithIncludes(run, main.path, std::move(bytes), &reads);
  *lock_file = config.LockFile;
  *advisory = config.AdvisoryLock;
  return true;
}

}  // namespace echoreap

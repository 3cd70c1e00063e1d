#include "retire/crashmail_areas.h"

#include <algorithm>
#include <unordered_map>

#include "config/hub_keywords.h"
#include "io/errors.h"
#include "io/file_system.h"
#include "io/number.h"
#include "io/text.h"
#include "retire/area_use.h"
#include "retire/repeated_tags.h"
#include "retire/retire_area.h"
#include "retire/scan.h"
#include "run/report.h"

namespace echoreap {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line: separated by blanks and tabs; a word that begins
// with a double quote runs to the next one (or the end of the line), the
// quotes not included.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) break;
    size_t end;
    if (text[i] == '"') {
      size_t close = text.find('"', i + 1);
      end = close == std::string_view::npos ? text.size() : close;
      words.push_back(text.substr(i + 1, end - i - 1));
      i = end == text.size() ? end : end + 1;
      continue;
    }
    end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// A number of digits only that fits a signed 16-bit integer.
bool ReadNumber(std::string_view text, std::int16_t* number) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 32767) return false;
  *number = static_cast<std::int16_t>(value);
  return true;
}

// "node" or "node.point"; the point is 0 when not given.
bool ReadNodeAndPoint(std::string_view text, NodeAddress* node) {
  size_t dot = text.find('.');
  node->point = 0;
  if (dot != std::string_view::npos && !ReadNumber(text.substr(dot + 1), &node->point)) {
    return false;
  }
  return ReadNumber(text.substr(0, dot), &node->node);
}

// "net/node[.point]".
bool ReadNetNode(std::string_view text, NodeAddress* node) {
  size_t slash = text.find('/');
  return slash != std::string_view::npos && ReadNumber(text.substr(0, slash), &node->net) &&
         ReadNodeAndPoint(text.substr(slash + 1), node);
}

bool IsAreaKeyword(std::string_view keyword) {
  for (const char* k : {"EXPORT", "IMPORT", "BANNED", "DESCRIPTION", "GROUP", "KEEPNUM", "KEEPDAYS",
                        "UNCONFIRMED", "MANDATORY", "DEFREADONLY", "IGNOREDUPES", "IGNORESEENBY"}) {
    if (keyword == k) return true;
  }
  return false;
}

// The nodes of an EXPORT line's words (the keyword first) added to the
// area's, each once. False when an entry is no node.
bool AddExportNodes(const std::vector<std::string_view>& words, CrashmailArea* area) {
  NodeAddress before;
  bool have_before = false;
  for (size_t w = 1; w < words.size(); ++w) {
    std::string_view entry = words[w];
    if (!entry.empty() && (entry[0] == '!' || entry[0] == '@' || entry[0] == '%')) {
      entry.remove_prefix(1);
    }
    NodeAddress node;
    if (!ReadExportNode(entry, have_before ? &before : nullptr, &node)) return false;
    before = node;
    have_before = true;
    std::string text;
    FormatAddress(text, node);
    bool known = false;
    for (const std::string& other : area->Nodes) known = known || other == text;
    if (!known) area->Nodes.push_back(text);
  }
  return true;
}

}  // namespace

bool ReadExportNode(std::string_view text, const NodeAddress* before, NodeAddress* node) {
  size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    return ReadNumber(text.substr(0, colon), &node->zone) &&
           ReadNetNode(text.substr(colon + 1), node);
  }
  if (before == nullptr) return false;
  *node = *before;
  if (text.find('/') != std::string_view::npos) return ReadNetNode(text, node);
  if (!text.empty() && text[0] == '.') return ReadNumber(text.substr(1), &node->point);
  return ReadNodeAndPoint(text, node);
}

bool IsCrashmailSpecialArea(std::string_view tag) {
  std::string upper = UpperCase(tag);
  return upper == "BAD" || upper == "DEFAULT" || upper.rfind("DEFAULT_", 0) == 0;
}

CrashmailConfig ReadCrashmailConfig(std::string_view bytes) {
  CrashmailConfig config;
  for (size_t at = 0; at < bytes.size();) {
    size_t lf = bytes.find('\n', at);
    size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
    config.Lines.push_back(bytes.substr(at, end - at));
    at = end;
  }
  CrashmailArea* area = nullptr;  // the record that area keyword lines belong to
  CrashmailNode* node = nullptr;  // the same for node keyword lines
  for (size_t n = 0; n < config.Lines.size(); ++n) {
    std::string_view text = config.Lines[n];
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    if (first == text.size() || text[first] == ';') continue;
    std::vector<std::string_view> words = SplitWords(text);
    std::string keyword = UpperCase(words[0]);
    if (keyword == "AREA" || keyword == "NETMAIL" || keyword == "LOCALAREA") {
      config.Areas.emplace_back();
      area = &config.Areas.back();
      area->Kind = keyword == "AREA"      ? CrashmailAreaKind::Echo
                   : keyword == "NETMAIL" ? CrashmailAreaKind::Netmail
                                          : CrashmailAreaKind::Local;
      if (words.size() > 1) area->Tag = words[1];
      if (words.size() > 3) area->Messagebase = words[3];
      if (words.size() > 4) area->Path = words[4];
      area->Lines.push_back(n);
    } else if (IsAreaKeyword(keyword)) {
      if (area == nullptr) continue;  // crashmail refuses such a file
      area->Lines.push_back(n);
      if (keyword == "MANDATORY") area->Mandatory = true;
      if (keyword == "UNCONFIRMED") area->Unconfirmed = true;
      if (keyword == "EXPORT" && !AddExportNodes(words, area) && area->UnreadableLine == 0) {
        area->UnreadableLine = n + 1;
      }
    } else if (keyword == "NODE") {
      config.Nodes.emplace_back();
      node = &config.Nodes.back();
      node->Line = n + 1;
      NodeAddress address;
      if (words.size() > 1 && ReadExportNode(words[1], nullptr, &address)) {
        FormatAddress(node->Address, address);
      }
      for (size_t k = 0; !node->Address.empty() && k + 1 < config.Nodes.size(); ++k) {
        node->Later = node->Later || config.Nodes[k].Address == node->Address;
      }
      for (size_t w = 4; w < words.size(); ++w) {
        if (UpperCase(words[w]) == "PASSIVE") node->Passive = true;
      }
    } else if (keyword == "REMOTEAF" && node != nullptr) {
      node->RemoteAfName = words.size() > 1 ? std::string(words[1]) : std::string();
      node->RemoteAfPassword = words.size() > 2 ? std::string(words[2]) : std::string();
    }
  }
  return config;
}

std::string WithoutLines(const CrashmailConfig& config, const std::vector<bool>& removed) {
  std::string out;
  for (size_t n = 0; n < config.Lines.size(); ++n) {
    if (!removed[n]) out.append(config.Lines[n]);
  }
  return out;
}

namespace {

// The identity of a directory crashmail names: a name relative to the
// directory of its configuration file, as crashmail reads the file from
// its own directory.
bool CrashmailDirectoryIdentity(FileSystem& disk, const std::string& config_host_path,
                                const std::string& path, FileId* id) {
  if (path.empty()) return false;
  std::string full = path[0] == '/' ? path : DirectoryOf(config_host_path) + "/" + path;
  return disk.IdentityOf(full, id);
}

// Ends the run unless a *.MSG NETMAIL area of the configuration is the
// netmail directory: the requests and the report are written there, and
// crashmail exports netmail only from its NETMAIL areas.
void CheckNetmailArea(Run& run, const CrashmailConfig& config) {
  const Settings& s = run.settings;
  HostName netmail;
  FileId netmail_id;
  bool known = run.disk.Resolve(s.NetmailDir, &netmail) == 0 && netmail.exists &&
               run.disk.IdentityOf(netmail.path, &netmail_id);
  const std::string& config_path = run.files.HostPath(kReadSlot);
  const CrashmailArea* other_kind = nullptr;
  for (const CrashmailArea& area : config.Areas) {
    FileId id;
    if (!known || area.Kind != CrashmailAreaKind::Netmail ||
        !CrashmailDirectoryIdentity(run.disk, config_path, area.Path, &id) || !(id == netmail_id)) {
      continue;
    }
    if (UpperCase(area.Messagebase) == "MSG") return;
    if (other_kind == nullptr) other_kind = &area;
  }
  if (other_kind != nullptr) {
    FatalExit(run, "Error!  The NETMAIL area " + other_kind->Tag + " of " + s.AreasFile + " is a " +
                       other_kind->Messagebase + " area, not a *.MSG area");
  }
  FatalExit(run, "Error!  No NETMAIL area of " + s.AreasFile + " is the netmail directory " +
                     s.NetmailDir);
}

// Writes the new version of the file to the temporary areas file; a failed
// write ends the run, as for a kept line of an areas file.
void WriteNewConfig(Run& run, std::string_view bytes) {
  if (!Guarded(run, run.files.WriteText(kTempSlot, bytes))) {
    FatalExit(run,
              "Error writing temporary output file; " + run.settings.AreasFile + " left unchanged");
  }
}

// What crashmail's NODE records tell about the links: a node with the flag
// PASSIVE (crashmail's %PAUSE) is a passive link, as if PASSIVE listed it;
// the REMOTEAF name of a forward link names its robot, as ROBOT would,
// unless a ROBOT line of Echoreap.Cfg names one already. The password of
// REMOTEAF is not used: FORWARD_LIST gives it.
void TakeNodeSettings(Run& run, const CrashmailConfig& config) {
  Settings& s = run.settings;
  for (const CrashmailNode& node : config.Nodes) {
    if (node.Address.empty()) continue;
    if (node.Later) {
      Report(run,
             "Warning: Ignoring line " + DecimalText(static_cast<long>(node.Line)) + " of " +
                 s.AreasFile + ": a second NODE line for " + node.Address,
             kWarning);
      continue;
    }
    if (node.Passive && !IsPassiveLink(s, node.Address)) s.Hub.PassiveLinks.push_back(node.Address);
    TakeRobotName(run, node.Address, node.RemoteAfName, "REMOTEAF");
  }
}

// Notes the tags (compared in capitals) that more than one record names:
// crashmail goes by the first of them, so none is judged alone.
void NoteRepeatedRecords(Run& run, const CrashmailConfig& config) {
  std::unordered_map<std::string, const CrashmailArea*> first;
  for (const CrashmailArea& area : config.Areas) {
    if (area.Tag.empty()) continue;
    auto [it, added] = first.try_emplace(UpperCase(area.Tag), &area);
    if (!added) NoteRepeatedTag(run, it->first, it->second->Tag);
  }
}

}  // namespace

CrashmailConfig TakeCrashmailConfig(Run& run, std::string* bytes) {
  if (int rc = run.files.ReadRest(kReadSlot, bytes)) RaiseError(rc);
  CrashmailConfig config = ReadCrashmailConfig(*bytes);
  CheckNetmailArea(run, config);
  TakeNodeSettings(run, config);
  NoteRepeatedRecords(run, config);
  return config;
}

bool IsCrashmailCandidate(const CrashmailArea& record) {
  return record.Kind == CrashmailAreaKind::Echo && record.Messagebase.empty() &&
         !IsCrashmailSpecialArea(record.Tag) && !record.Mandatory && !record.Unconfirmed;
}

std::string CrashmailNodeList(const CrashmailArea& record) {
  std::string node_list;
  for (const std::string& node : record.Nodes) {
    if (!node_list.empty()) node_list += ' ';
    node_list += node;
  }
  return node_list;
}

void ScanCrashmailConfig(Run& run, KillQueue& queue) {
  std::string bytes;
  CrashmailConfig config = TakeCrashmailConfig(run, &bytes);
  KeepQueueWithoutCandidates(
      run, queue,
      std::any_of(config.Areas.begin(), config.Areas.end(),
                  [](const CrashmailArea& area) { return area.Kind == CrashmailAreaKind::Echo; }),
      "as a crashmail configuration");
  StartTemporaryAreasFile(run);
  std::vector<bool> removed(config.Lines.size(), false);
  for (const CrashmailArea& record : config.Areas) {
    if (!IsCrashmailCandidate(record)) continue;
    std::string_view first = config.Lines[record.Lines.front()];
    if (record.UnreadableLine != 0) {
      // A record crashmail itself would refuse: kept as it is.
      Report(run, "Bad line in Areas file", kWarning);
      if (run.settings.DebugMode) {
        std::string_view bad = config.Lines[record.UnreadableLine - 1];
        run.console.PrintLine(bad.substr(0, bad.find_first_of("\r\n")));
      }
      continue;
    }
    if (record.Nodes.empty()) continue;  // linked to nothing at all
    AreaUse use = JudgeAreaUse(run.settings, CrashmailNodeList(record));
    if (use.verdict == AreaUse::Verdict::kInUse) continue;
    AreaLine area;
    area.Line = first;
    area.Kind = StorageKind::NoStorage;
    area.Tag = UpperCase(record.Tag);
    if (DecideUnusedArea(run, queue, area, std::move(use))) {
      for (size_t n : record.Lines) removed[n] = true;
    }
  }
  WriteNewConfig(run, WithoutLines(config, removed));
}

}  // namespace echoreap

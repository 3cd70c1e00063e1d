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

std::string_view HuskyFile::Line(size_t n) const {
  size_t start = n == 0 ? 0 : LineEnds[n - 1];
  return std::string_view(Bytes).substr(start, LineEnds[n] - start);
}

std::string WithoutHuskyLines(const HuskyFile& file, const std::vector<bool>& removed) {
  std::string out;
  out.reserve(file.Bytes.size());
  for (size_t n = 0; n < file.LineCount(); ++n) {
    if (!removed[n]) out.append(file.Line(n));
  }
  return out;
}

namespace {

// The white space of C's isspace, which hpt trims with.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool StartsFolded(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualsFolded(text.substr(0, start.size()), start);
}

// The words of a line as hpt's parser splits them: at blanks and tabs.
std::vector<std::string_view> Words(std::string_view text) {
  constexpr auto kNone = std::string_view::npos;
  std::vector<std::string_view> words;
  for (size_t at = text.find_first_not_of(" \t"); at != kNone;) {
    size_t end = text.find_first_of(" \t", at);
    words.push_back(text.substr(at, end == kNone ? kNone : end - at));
    at = end == kNone ? kNone : text.find_first_not_of(" \t", end);
  }
  return words;
}

// True when hpt would put something else in the place of a part of the
// text: a [variable] or a `command`.
bool HoldsVariable(std::string_view text) {
  size_t open = text.find('[');
  if (open != std::string_view::npos && text.find(']', open + 1) != std::string_view::npos) {
    return true;
  }
  size_t tick = text.find('`');
  return tick != std::string_view::npos && text.find('`', tick + 1) != std::string_view::npos;
}

// Cuts a comment off: from the comment character at the start, or after a
// blank or tab and before white space or the end; then the white space
// before the cut.
void StripComment(std::string& text, char comment) {
  if (text.empty()) return;
  if (text[0] == comment) {
    text.clear();
    return;
  }
  for (size_t at = text.find(comment, 1); at != std::string::npos;
       at = text.find(comment, at + 1)) {
    if (IsBlank(text[at - 1]) && (at + 1 == text.size() || IsSpace(text[at + 1]))) {
      text.resize(at - 1);
      break;
    }
  }
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
}

// A link word of an area line: a digit or "*" first, then ":" and a "/"
// after it.
bool IsLinkWord(std::string_view word) {
  if (word.empty() || !((word[0] >= '0' && word[0] <= '9') || word[0] == '*')) return false;
  size_t colon = word.find(':');
  return colon != std::string_view::npos && word.find('/', colon + 1) != std::string_view::npos;
}

bool IsLinkOption(std::string_view option) {
  std::string lower = LowerCase(option);
  return lower == "r" || lower == "w" || lower == "mn" || lower == "def";
}

// The area options that take the next word as their value.
bool TakesValue(const std::string& option) {
  for (const char* o :
       {"p", "$m", "a", "lr", "lw", "tooold", "toonew", "dupecheck", "dupehistory", "scan", "g"}) {
    if (option == o) return true;
  }
  return false;
}

// A full address (zone:net/node[.point]) in normal text form.
bool LinkAddress(std::string_view word, std::string* normal) {
  NodeAddress node;
  if (!ReadExportNode(word, nullptr, &node)) return false;
  normal->clear();
  FormatAddress(*normal, node);
  return true;
}

// What an area line or a set of defaults says about an area.
struct AreaSettings {
  bool Passthrough = false;
  std::string BaseType;
  bool Mandatory = false;
  bool NoPause = false;
  bool LinkMask = false;
  std::vector<std::string> Links;
  std::string NotJudged;
};

void AddLink(AreaSettings* s, const std::string& address) {
  if (std::find(s->Links.begin(), s->Links.end(), address) == s->Links.end()) {
    s->Links.push_back(address);
  }
}

void Refuse(AreaSettings* s, std::string why) {
  if (s->NotJudged.empty()) s->NotJudged = std::move(why);
}

// Skips the words of a description after -d: one word, or from a word that
// begins with a double quote to the one that ends with it.
size_t SkipDescription(const std::vector<std::string_view>& words, size_t at) {
  bool quoted = false;
  while (at < words.size()) {
    std::string_view part = words[at++];
    if (part[0] == '"' && !quoted) {
      quoted = true;
      if (part.size() == 1) continue;
    }
    if (!quoted || part.back() == '"') break;
  }
  return at;
}

// Reads the area option `option` (lower case, without its "-") whose value,
// if it takes one, is word `at`. Returns the word after it.
size_t ReadAreaOption(const std::string& option, const std::vector<std::string_view>& words,
                      size_t at, AreaSettings* s) {
  if (option == "b") {
    if (at == words.size()) {
      Refuse(s, "hpt finds no message base type after -b");
      return at;
    }
    std::string_view type = words[at++];
    if (s->Passthrough) return at;  // hpt keeps a passthrough area so
    if (!EqualsFolded(type, "msg") && !EqualsFolded(type, "squish") && !EqualsFolded(type, "jam")) {
      Refuse(s, "hpt knows no message base type " + std::string(type));
    }
    s->BaseType = type;
  } else if (option == "pass") {
    s->Passthrough = true;
  } else if (option == "mandatory" || option == "nomandatory") {
    s->Mandatory = option == "mandatory";
  } else if (option == "nopause" || option == "pause") {
    s->NoPause = option == "nopause";
  } else if (option == "d") {
    return SkipDescription(words, at);
  } else if (TakesValue(option) && at < words.size()) {
    ++at;
  }
  return at;
}

// Reads a link word and the link options after it. Returns the word after
// them.
size_t ReadLinkWord(std::string_view word, const std::vector<std::string_view>& words, size_t at,
                    AreaSettings* s) {
  if (word.find_first_of("*?") != std::string_view::npos) {
    // A mask links every Link it matches, each one mandatory.
    s->LinkMask = true;
  } else {
    std::string address;
    if (!LinkAddress(word, &address)) {
      Refuse(s, "its link " + std::string(word) + " is no address Echoreap reads");
    } else {
      AddLink(s, address);
    }
  }
  while (at < words.size() && words[at][0] == '-' && IsLinkOption(words[at].substr(1))) ++at;
  return at;
}

// Reads the options and links of an area line or of defaults from word
// `at` on. With `defaults`, the word "passthrough" may stand anywhere.
void ReadAreaWords(const std::vector<std::string_view>& words, size_t at, bool defaults,
                   AreaSettings* s) {
  while (at < words.size()) {
    std::string_view word = words[at++];
    if (defaults && EqualsFolded(word, "passthrough")) {
      s->Passthrough = true;
    } else if (word[0] == '-') {
      at = ReadAreaOption(LowerCase(word.substr(1)), words, at, s);
    } else if (IsLinkWord(word)) {
      at = ReadLinkWord(word, words, at, s);
    } else {
      Refuse(s, "hpt does not read its word " + std::string(word));
    }
  }
}

struct AreaGroup {
  std::string Name;
  std::vector<std::string> Patterns;  // upper-cased
  bool HasDefaults = false;
  AreaSettings Defaults;
};

class Reader {
 public:
  Reader(const HuskyIncludeLoader& load, HuskyConfig* config) : load_(load), config_(config) {}

  void ReadFile(size_t index) {
    std::string text;
    for (size_t n = 0; n < config_->Files[index].LineCount();) {
      size_t first = n;
      text.clear();
      for (;;) {
        std::string_view line = config_->Files[index].Line(n++);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        line = line.substr(0, line.find('\0'));
        std::string piece;
        for (char c : line) {
          if (c != '\r') piece += c;
        }
        bool goes_on = piece.size() >= 2 && piece.back() == '\\' && piece[piece.size() - 2] == ' ';
        if (goes_on) piece.pop_back();
        text += piece;
        if (!goes_on || n == config_->Files[index].LineCount()) break;
      }
      ReadLogicalLine(index, first, n - first, text);
    }
  }

  void AddFile(std::string name, std::string bytes) {
    HuskyFile file;
    file.Name = std::move(name);
    file.Bytes = std::move(bytes);
    for (size_t at = 0; at < file.Bytes.size();) {
      size_t lf = file.Bytes.find('\n', at);
      at = lf == std::string::npos ? file.Bytes.size() : lf + 1;
      file.LineEnds.push_back(at);
    }
    config_->Files.push_back(std::move(file));
  }

  void Known(std::string key) { keys_.push_back(std::move(key)); }

 private:
  std::string Where(size_t file, size_t line) const {
    return config_->Files[file].Name + " line " + std::to_string(line + 1);
  }

  // From here on no EchoArea line is judged.
  void Halt(const std::string& what, size_t file, size_t line) {
    if (halted_.empty()) halted_ = what + " (" + Where(file, line) + ")";
  }

  void ReadLogicalLine(size_t file, size_t first, size_t count, const std::string& text) {
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    std::string line = text.substr(start);
    StripComment(line, comment_);
    if (ReadPreprocessorLine(file, first, line)) return;
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) return;
    if (HoldsVariable(words[0])) {
      Halt("a line whose keyword is a variable", file, first);
      return;
    }
    const bool blocked = depth_ > 0;
    std::string keyword = LowerCase(words[0]);
    HuskyAreaKind kind;
    if (AreaKind(keyword, &kind)) {
      ReadArea(kind, file, first, count, line, words, blocked);
      return;
    }
    const bool settles_reading = keyword == "echoareadefaults" || keyword == "areagroup" ||
                                 keyword == "areagroupdefaults" || IsLinkKeyword(keyword);
    if (settles_reading && (blocked || HoldsVariable(line))) {
      Halt(std::string(words[0]) + (blocked ? " inside a preprocessor block" : " with a variable"),
           file, first);
      return;
    }
    if (!blocked) ReadSettingLine(keyword, words, line, file, first);
  }

  // The lines of hpt's preprocessor (if, ifdef, ifndef, elseif, elif,
  // else, endif, set), include and commentChar, which it reads before any
  // other. False for any other line.
  bool ReadPreprocessorLine(size_t file, size_t first, const std::string& line) {
    if (StartsFolded(line, "if ") || StartsFolded(line, "ifdef ") ||
        StartsFolded(line, "ifndef ")) {
      ++depth_;
      return true;
    }
    if (StartsFolded(line, "elseif ") || StartsFolded(line, "elif ") ||
        StartsFolded(line, "else")) {
      return true;
    }
    if (StartsFolded(line, "endif")) {
      if (depth_ > 0) --depth_;
      return true;
    }
    const bool blocked = depth_ > 0;
    if (!blocked && StartsFolded(line, "set ")) return true;
    if (StartsFolded(line, "include")) {
      ReadInclude(file, first, line.substr(7), blocked);
      return true;
    }
    if (!StartsFolded(line, "commentchar") || line.size() <= 11 || !IsSpace(line[11])) {
      return false;
    }
    if (blocked) {
      Halt("commentChar inside a preprocessor block", file, first);
      return true;
    }
    size_t at = line.find_first_not_of(" \t\n\v\f\r", 11);
    if (at != std::string::npos && std::strchr("!#$%;", line[at]) != nullptr) comment_ = line[at];
    return true;
  }

  // A line outside any preprocessor block that sets what area lines read.
  void ReadSettingLine(const std::string& keyword, const std::vector<std::string_view>& words,
                       const std::string& line, size_t file, size_t first) {
    if (keyword == "echoareadefaults") {
      echo_defaults_ = AreaSettings{};
      if (words.size() > 1 && !StartsFolded(words[1], "off")) {
        ReadAreaWords(words, 1, true, &echo_defaults_);
      }
    } else if (keyword == "areagroup") {
      if (words.size() > 2) AddGroupPatterns(words);
    } else if (keyword == "areagroupdefaults") {
      ReadGroupDefaults(words, file, first);
    } else if (IsLinkKeyword(keyword)) {
      ReadLinkLine(keyword, words, line);
    } else if (keyword == "lockfile" && !HoldsVariable(line)) {
      config_->LockFile = RestOfLine(line, words[0].size());
    } else if (keyword == "advisorylock" && words.size() > 1) {
      unsigned value = 0;
      for (char c : words[1]) {
        if (c < '0' || c > '9' || value > 100000) return;
        value = value * 10 + static_cast<unsigned>(c - '0');
      }
      config_->AdvisoryLock = value;
    }
  }

  static bool AreaKind(const std::string& keyword, HuskyAreaKind* kind) {
    if (keyword == "echoarea") {
      *kind = HuskyAreaKind::Echo;
    } else if (keyword == "netmailarea" || keyword == "netarea") {
      *kind = HuskyAreaKind::Netmail;
    } else if (keyword == "localarea") {
      *kind = HuskyAreaKind::Local;
    } else if (keyword == "badarea") {
      *kind = HuskyAreaKind::Bad;
    } else if (keyword == "dupearea") {
      *kind = HuskyAreaKind::Dupe;
    } else {
      return false;
    }
    return true;
  }

  static bool IsLinkKeyword(const std::string& keyword) {
    return keyword == "link" || keyword == "linkdefaults" || keyword == "aka" ||
           keyword == "pause" || keyword == "areafixname";
  }

  static std::string RestOfLine(const std::string& line, size_t keyword_size) {
    size_t at = line.find_first_not_of(" \t", keyword_size);
    return at == std::string::npos ? std::string() : line.substr(at);
  }

  void ReadInclude(size_t file, size_t line, std::string_view rest, bool blocked) {
    if (blocked) {
      Halt("an include inside a preprocessor block", file, line);
      return;
    }
    size_t at = rest.find_first_not_of(" \t");
    std::string name(at == std::string_view::npos ? std::string_view() : rest.substr(at));
    while (!name.empty() && IsSpace(name.back())) name.pop_back();
    if (HoldsVariable(name)) {
      Halt("an include whose name holds a variable", file, line);
      return;
    }
    std::string bytes, key;
    if (name.empty() || !load_ || !load_(name, &bytes, &key)) {
      Halt("the include " + name + ", which cannot be read", file, line);
      return;
    }
    if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) {
      Halt("the include " + name + ", a file read before", file, line);
      return;
    }
    keys_.push_back(key);
    AddFile(name, std::move(bytes));
    ReadFile(config_->Files.size() - 1);
  }

  void AddGroupPatterns(const std::vector<std::string_view>& words) {
    AreaGroup* group = FindGroup(words[1]);
    if (group == nullptr) {
      groups_.emplace_back();
      group = &groups_.back();
      group->Name = words[1];
    }
    for (size_t w = 2; w < words.size(); ++w) {
      std::string_view patterns = words[w];
      size_t at = 0;
      while (at <= patterns.size()) {
        size_t comma = patterns.find(',', at);
        if (comma == std::string_view::npos) comma = patterns.size();
        if (comma > at) group->Patterns.push_back(UpperCase(patterns.substr(at, comma - at)));
        at = comma + 1;
      }
    }
  }

  AreaGroup* FindGroup(std::string_view name) {
    for (AreaGroup& group : groups_) {
      if (EqualsFolded(group.Name, name)) return &group;
    }
    return nullptr;
  }

  void ReadGroupDefaults(const std::vector<std::string_view>& words, size_t file, size_t line) {
    AreaGroup* group = words.size() > 2 ? FindGroup(words[1]) : nullptr;
    if (group == nullptr) {
      Halt("areaGroupDefaults of a group no AreaGroup defines", file, line);
      return;
    }
    // The defaults of the moment, and the line's on top of them.
    group->HasDefaults = true;
    group->Defaults = echo_defaults_;
    ReadAreaWords(words, 2, true, &group->Defaults);
  }

  HuskyLink* DescribedLink() {
    if (describing_defaults_) return &link_defaults_;
    return config_->Links.empty() ? nullptr : &config_->Links.back();
  }

  void ReadLinkLine(const std::string& keyword, const std::vector<std::string_view>& words,
                    const std::string& line) {
    if (keyword == "link") {
      describing_defaults_ = false;
      config_->Links.push_back(have_link_defaults_ ? link_defaults_ : HuskyLink{});
      return;
    }
    if (keyword == "linkdefaults") {
      std::string how = words.size() > 1 ? LowerCase(words[1]) : "begin";
      if (how == "destroy") {
        have_link_defaults_ = false;
        link_defaults_ = HuskyLink{};
      }
      describing_defaults_ = how == "begin";
      if (describing_defaults_) have_link_defaults_ = true;
      return;
    }
    HuskyLink* link = DescribedLink();
    if (link == nullptr) return;
    if (keyword == "aka") {
      link->Address.clear();
      if (words.size() > 1) LinkAddress(words[1], &link->Address);
    } else if (keyword == "pause") {
      std::string how = words.size() > 1 ? LowerCase(words[1]) : "on";
      if (how == "on" || how == "earea") link->EchoPaused = true;
      if (how == "off") link->EchoPaused = false;
    } else {
      link->RobotName = RestOfLine(line, words[0].size());
    }
  }

  // The defaults an area line starts from: its area group's, when its tag
  // is in one, else the EchoAreaDefaults of the moment.
  AreaSettings DefaultsFor(const std::string& tag) {
    std::string upper = UpperCase(tag);
    const AreaGroup* found = nullptr;
    int groups = 0;
    for (const AreaGroup& group : groups_) {
      bool in = std::any_of(group.Patterns.begin(), group.Patterns.end(),
                            [&](const std::string& p) { return PatternMatch(p, upper); });
      if (!in) continue;
      ++groups;
      found = &group;
    }
    if (groups == 0) return echo_defaults_;
    AreaSettings defaults;
    if (groups > 1) {
      defaults.NotJudged = "its tag is in several AreaGroups";
    } else if (found->HasDefaults) {
      defaults = found->Defaults;
      // hpt gives such an area the links of other defaults, or stops.
      if (!defaults.Links.empty() || defaults.LinkMask) {
        defaults.NotJudged = "the areaGroupDefaults of its group " + found->Name + " name links";
      }
    }
    return defaults;
  }

  void ReadArea(HuskyAreaKind kind, size_t file, size_t first, size_t count,
                const std::string& line, const std::vector<std::string_view>& words, bool blocked) {
    HuskyArea area;
    area.Kind = kind;
    area.File = file;
    area.FirstLine = first;
    area.LineCount = count;
    if (words.size() > 1) {
      std::string_view tag = words[1];
      if (tag.size() > 1 && tag.front() == '"' && tag.back() == '"') {
        tag = tag.substr(1, tag.size() - 2);
      }
      area.Tag = tag;
    }
    AreaSettings s;
    if (blocked) {
      s.NotJudged = "it stands inside a preprocessor block";
    } else if (HoldsVariable(line)) {
      s.NotJudged = "it holds a variable";
    } else if (words.size() < 2) {
      s.NotJudged = "hpt finds no tag in it";
    } else {
      if (kind != HuskyAreaKind::Netmail) s = DefaultsFor(area.Tag);
      size_t at = 2;
      if (at < words.size() && EqualsFolded(words[at], "passthrough")) {
        s.Passthrough = true;
        ++at;
      } else if (at < words.size() && words[at].find('/') != std::string_view::npos) {
        area.Path = words[at++];
      } else if (!s.Passthrough && s.NotJudged.empty()) {
        s.NotJudged = "hpt finds no path in it";
      }
      ReadAreaWords(words, at, false, &s);
      if (kind == HuskyAreaKind::Echo && s.NotJudged.empty() && !halted_.empty()) {
        s.NotJudged = "it comes after " + halted_;
      }
    }
    area.Passthrough = s.Passthrough;
    area.BaseType = s.Passthrough ? std::string() : s.BaseType;
    area.Mandatory = s.Mandatory || s.LinkMask;
    area.NoPause = s.NoPause;
    area.Links = std::move(s.Links);
    area.NotJudged = std::move(s.NotJudged);
    config_->Areas.push_back(std::move(area));
  }

  const HuskyIncludeLoader& load_;
  HuskyConfig* config_;
  std::vector<std::string> keys_;  // of every file read
  char comment_ = '#';
  int depth_ = 0;  // of if/ifdef/ifndef blocks
  std::string halted_;
  AreaSettings echo_defaults_;
  std::vector<AreaGroup> groups_;
  HuskyLink link_defaults_;
  bool have_link_defaults_ = false;
  bool describing_defaults_ = false;
};

}  // namespace

HuskyConfig ReadHuskyConfig(const std::string& main_name, const std::string& main_key,
                            std::string main_bytes, const HuskyIncludeLoader& load) {
  HuskyConfig config;
  Reader reader(load, &config);
  reader.Known(main_key);
  reader.AddFile(main_name, std::move(main_bytes));
  reader.ReadFile(0);
  return config;
}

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

/*
 * Turns the raw bytes of a fidoconfig and its includes into lists of areas and links plus the lock
 * settings. Files are split into physical lines, continued lines are joined, and each joined line
 * is stripped of its comment and then tried as a preprocessor line, an area line and a setting, in
 * that order. An include is read in full at the point where it stands, so its defaults, groups,
 * links and comment character act on the lines after it in the including file. Whatever makes
 * later lines uncertain halts judging instead of reading: areas are still recorded, with the
 * reason they cannot be judged.
 */
#include "retire/husky_config.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "config/hub_keywords.h"
#include "fido/address.h"
#include "io/errors.h"
#include "io/text.h"
#include "retire/area_use.h"
#include "retire/husky_words.h"

namespace echoreap {

std::string_view HuskyFile::Line(size_t n) const {
  size_t start = n == 0 ? 0 : LineEnds[n - 1];
  return std::string_view(Bytes).substr(start, LineEnds[n] - start);
}

// Lines carry their own line ends, so leaving one out needs no repair of its neighbours. `removed`
// must hold a flag for each physical line, since its size is not checked.
std::string WithoutHuskyLines(const HuskyFile& file, const std::vector<bool>& removed) {
  std::string out;
  out.reserve(file.Bytes.size());
  for (size_t n = 0; n < file.LineCount(); ++n) {
    if (!removed[n]) out.append(file.Line(n));
  }
  return out;
}

namespace {

using namespace husky;  // the words of its lines

struct AreaGroup {
  std::string Name;
  // Upper-cased because DefaultsFor upper-cases the tag before it matches them.
  std::vector<std::string> Patterns;  // upper-cased
  bool HasDefaults = false;
  AreaSettings Defaults;
};

// One Reader serves the main file and its includes, so its state carries over from file to file.
// It keeps a reference to the loader and a pointer to the config; both must outlive it.
class Reader {
 public:
  Reader(const HuskyIncludeLoader& load, HuskyConfig* config) : load_(load), config_(config) {}

  // Files are addressed by index, not by reference: an include read along the way appends to
  // Files, which can move its elements. `text` is a copy for the same reason.
  void ReadFile(size_t index) {
    std::string text;
    for (size_t n = 0; n < config_->Files[index].LineCount();) {
      size_t first = n;
      text.clear();
      for (;;) {
        std::string_view line = config_->Files[index].Line(n++);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        // A NUL ends the line for the reader; without one, find gives npos and the whole line
        // stays.
        line = line.substr(0, line.find('\0'));
        std::string piece;
        for (char c : line) {
          if (c != '\r') piece += c;
        }
        // Tested after CR is dropped, so a line ending in CR LF can go on too. Only the backslash
        // is removed; the blank stays and parts the words: "EchoArea X \" and "1:2/3" join to
        // "EchoArea X 1:2/3".
        bool goes_on = piece.size() >= 2 && piece.back() == '\\' && piece[piece.size() - 2] == ' ';
        if (goes_on) piece.pop_back();
        text += piece;
        // A continuation on the last line has nothing to join, so what was gathered is read as it
        // is.
        if (!goes_on || n == config_->Files[index].LineCount()) break;
      }
      ReadLogicalLine(index, first, n - first, text);
    }
  }

  // A last line without LF ends at the end of the bytes: "a\nb" gives the ends 2 and 3. An empty
  // file has no lines.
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
    // The first reason is kept, since it is the one that explains all later EchoArea lines; an
    // empty halted_ means reading is not halted.
    if (halted_.empty()) halted_ = what + " (" + Where(file, line) + ")";
  }

  void ReadLogicalLine(size_t file, size_t first, size_t count, const std::string& text) {
    size_t start = 0;
    while (start < text.size() && IsSpace(text[start])) ++start;
    // White space goes first so that an indented comment counts as one at the line's start: "
    // #old" is dropped whole, though no blank follows its "#".
    std::string line = text.substr(start);
    StripComment(line, comment_);
    if (ReadPreprocessorLine(file, first, line)) return;
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) return;
    // Once replaced, such a word could be any keyword, even one that changes defaults, so this
    // halts inside a block too.
    if (HoldsVariable(words[0])) {
      Halt("a line whose keyword is a variable", file, first);
      return;
    }
    const bool blocked = depth_ > 0;
    std::string keyword = LowerCase(words[0]);
    HuskyAreaKind kind;
    // Area lines are taken before the block test, so those inside a block are recorded as well,
    // marked as not judged.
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
    // The depth stays: neither branch is evaluated, so the lines of both count as blocked.
    if (StartsFolded(line, "elseif ") || StartsFolded(line, "elif ") ||
        StartsFolded(line, "else")) {
      return true;
    }
    if (StartsFolded(line, "endif")) {
      // A stray endif must not take the depth to -1, or the next if would only bring it back to 0
      // and its block would read as plain lines.
      if (depth_ > 0) --depth_;
      return true;
    }
    const bool blocked = depth_ > 0;
    if (!blocked && StartsFolded(line, "set ")) return true;
    if (StartsFolded(line, "include")) {
      ReadInclude(file, first, line.substr(7), blocked);
      return true;
    }
    // "commentchar" has 11 characters, so line[11] must be the white space after it. A line naming
    // the character already in force may lose it to StripComment; it then falls through here and
    // changes nothing.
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
      // Each line replaces the earlier defaults instead of adding to them; with "off", or no
      // words, they stay empty.
      echo_defaults_ = AreaSettings{};
      if (words.size() > 1 && !StartsFolded(words[1], "off")) {
        ReadAreaWords(words, 1, true, &echo_defaults_);
      }
    } else if (keyword == "areagroup") {
      // Without patterns the line defines no group, and an areaGroupDefaults naming it will halt.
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
        // A bad digit or too large a number leaves the earlier setting. The bound is tested before
        // each digit is added, so 1000009 still passes, 1000010 does not, and the value cannot
        // overflow.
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
    // Keys are never taken off the list, so a second include of a file halts even when it is no
    // loop. This also ends the recursion.
    if (std::find(keys_.begin(), keys_.end(), key) != keys_.end()) {
      Halt("the include " + name + ", a file read before", file, line);
      return;
    }
    // Must come before ReadFile, so that a file including itself is noticed.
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
      // Empty pieces are skipped: "a,,b" gives "A" and "B". The last piece sets `at` to size + 1,
      // which ends the loop.
      while (at <= patterns.size()) {
        size_t comma = patterns.find(',', at);
        if (comma == std::string_view::npos) comma = patterns.size();
        if (comma > at) group->Patterns.push_back(UpperCase(patterns.substr(at, comma - at)));
        at = comma + 1;
      }
    }
  }

  // The pointer leads into groups_ and goes stale when a group is added.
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
    // A copy, so later EchoAreaDefaults do not reach the group. Links in the copied defaults count
    // as the group's own in DefaultsFor.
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
      // The section starts as a copy of the defaults so far; later LinkDefaults lines do not
      // change it.
      config_->Links.push_back(have_link_defaults_ ? link_defaults_ : HuskyLink{});
      return;
    }
    if (keyword == "linkdefaults") {
      std::string how = words.size() > 1 ? LowerCase(words[1]) : "begin";
      if (how == "destroy") {
        have_link_defaults_ = false;
        link_defaults_ = HuskyLink{};
      }
      // Any word but "begin" ends the description, so the lines after it go to the last Link
      // again; only "destroy" also forgets the defaults.
      describing_defaults_ = how == "begin";
      if (describing_defaults_) have_link_defaults_ = true;
      return;
    }
    HuskyLink* link = DescribedLink();
    if (link == nullptr) return;
    if (keyword == "aka") {
      // Cleared first, so an Aka that cannot be read leaves no address instead of one taken from
      // the defaults.
      link->Address.clear();
      if (words.size() > 1) LinkAddress(words[1], &link->Address);
    } else if (keyword == "pause") {
      std::string how = words.size() > 1 ? LowerCase(words[1]) : "on";
      // Any other word leaves the pause as it was, perhaps as the defaults set it.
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
    // Runs through all groups without stopping at the first match, because a tag in two groups has
    // to be refused.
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
      // The size test keeps a lone quote as the tag; without it, size - 2 would wrap around.
      if (tag.size() > 1 && tag.front() == '"' && tag.back() == '"') {
        tag = tag.substr(1, tag.size() - 2);
      }
      area.Tag = tag;
    }
    AreaSettings s;
    // In these first three cases the options and links are not read, so the area is recorded
    // without them.
    if (blocked) {
      s.NotJudged = "it stands inside a preprocessor block";
    } else if (HoldsVariable(line)) {
      s.NotJudged = "it holds a variable";
    } else if (words.size() < 2) {
      s.NotJudged = "hpt finds no tag in it";
    } else {
      if (kind != HuskyAreaKind::Netmail) s = DefaultsFor(area.Tag);
      // Word 0 is the keyword and word 1 the tag. In "EchoArea X /m/x -b Squish 1:2/3" word 2 is
      // the path, and options and links are read from word 3 on.
      size_t at = 2;
      if (at < words.size() && EqualsFolded(words[at], "passthrough")) {
        s.Passthrough = true;
        ++at;
      } else if (at < words.size() && words[at].find('/') != std::string_view::npos) {
        area.Path = words[at++];
      } else if (!s.Passthrough && s.NotJudged.empty()) {
        s.NotJudged = "hpt finds no path in it";
      }
      // Works on top of the defaults: options override them, and links are added behind theirs
      // unless already there.
      ReadAreaWords(words, at, false, &s);
      // A reason of the area's own goes before the halt. Areas read before the halt keep their
      // judgement.
      if (kind == HuskyAreaKind::Echo && s.NotJudged.empty() && !halted_.empty()) {
        s.NotJudged = "it comes after " + halted_;
      }
    }
    area.Passthrough = s.Passthrough;
    area.BaseType = s.Passthrough ? std::string() : s.BaseType;
    // A mask makes its links mandatory, so -nomandatory on the line does not undo it.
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
  // Not reset between files: a block left open in an include goes on in the file that included it.
  int depth_ = 0;  // of if/ifdef/ifndef blocks
  std::string halted_;
  AreaSettings echo_defaults_;
  std::vector<AreaGroup> groups_;
  HuskyLink link_defaults_;
  bool have_link_defaults_ = false;
  bool describing_defaults_ = false;
};

}  // namespace

// The main file's key is registered first, so an include leading back to it is noticed, and it is
// added first to get index 0. There is no failure result; problems show in the areas' NotJudged.
HuskyConfig ReadHuskyConfig(const std::string& main_name, const std::string& main_key,
                            std::string main_bytes, const HuskyIncludeLoader& load) {
  HuskyConfig config;
  Reader reader(load, &config);
  reader.Known(main_key);
  reader.AddFile(main_name, std::move(main_bytes));
  reader.ReadFile(0);
  return config;
}

}  // namespace echoreap

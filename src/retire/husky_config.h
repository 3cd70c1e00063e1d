// A Husky fidoconfig (SYSTEMTYPE HUSKY): its area lines, links and defaults
// read the way hpt reads them.
//
// The file is read raw: keywords without case; a line that ends in a blank
// and a backslash goes on in the next line (joined before comments are
// stripped); a comment runs from the comment character ("#", or the one
// commentChar names) at the line's start, or after a blank and before a
// blank or the end, to the end of the line; CR is dropped wherever it
// stands. "include FILE" reads FILE there (a relative name from the current
// directory, as hpt takes it). EchoAreaDefaults give their links and options
// to the EchoArea lines after them; an area whose tag an AreaGroup's patterns
// match takes its group's areaGroupDefaults instead.
//
// Echoreap does not run the preprocessor: a line inside an if/ifdef/ifndef
// block, or one that holds a [variable] or a `command`, is nothing it can
// judge. Where such a line could change how the lines after it read (an
// include, EchoAreaDefaults, areaGroupDefaults, AreaGroup, a Link section's
// lines, commentChar), or an include is missing or read twice, no EchoArea
// line after it is judged at all.
#ifndef ECHOREAP_RETIRE_HUSKY_CONFIG_H_
#define ECHOREAP_RETIRE_HUSKY_CONFIG_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace echoreap {

// One file of the configuration.
struct HuskyFile {
  std::string Name;   // the main file's AREASFILE, or an include's name as written
  std::string Bytes;  // its contents
  // Where each physical line ends (past its LF, if it has one).
  std::vector<size_t> LineEnds;
  size_t LineCount() const { return LineEnds.size(); }
  // Physical line n with its line end.
  std::string_view Line(size_t n) const;
};

enum class HuskyAreaKind { Echo, Netmail, Local, Bad, Dupe };

// An area line (EchoArea, NetmailArea or NetArea, LocalArea, BadArea,
// DupeArea), its defaults applied.
struct HuskyArea {
  HuskyAreaKind Kind = HuskyAreaKind::Echo;
  std::string Tag;       // as written, surrounding double quotes removed
  size_t File = 0;       // index into HuskyConfig::Files
  size_t FirstLine = 0;  // its physical lines in that file: a continued
  size_t LineCount = 1;  // line has several
  bool Passthrough = false;
  std::string Path;        // of its message base, as written; empty for none
  std::string BaseType;    // the -b value as written; empty when none applies
  bool Mandatory = false;  // -mandatory, or a link given by a mask
  bool NoPause = false;    // -nopause: paused links still get its mail
  // Its links in normal text form, each once: those of its defaults first,
  // then its own, in the order written.
  std::vector<std::string> Links;
  // Why Echoreap cannot judge it as hpt reads it; empty when it can.
  std::string NotJudged;
};

// A Link section.
struct HuskyLink {
  std::string Address;      // of its Aka, normal text form; empty for none
  bool EchoPaused = false;  // Pause on or Pause Earea: no echomail for it
  std::string RobotName;    // its areafixName: the name of its robot
};

struct HuskyConfig {
  std::vector<HuskyFile> Files;  // the main file first, the includes in the order read
  std::vector<HuskyArea> Areas;  // in the order read
  std::vector<HuskyLink> Links;  // in the order read
  std::string LockFile;          // the LockFile line's file; empty for none
  unsigned AdvisoryLock = 0;     // AdvisoryLock: 0, or the tries of the fcntl lock
};

// Loads an included file by its name as written: false when it cannot be
// read. `key` is set to what tells files apart (two names that lead to one
// file give one key).
using HuskyIncludeLoader =
    std::function<bool(const std::string& name, std::string* bytes, std::string* key)>;

// Reads a fidoconfig: the main file's name, key and bytes, and its includes
// through `load`.
HuskyConfig ReadHuskyConfig(const std::string& main_name, const std::string& main_key,
                            std::string main_bytes, const HuskyIncludeLoader& load);

// The bytes of a file without its lines marked in `removed` (one flag a
// line): every other byte as it was.
std::string WithoutHuskyLines(const HuskyFile& file, const std::vector<bool>& removed);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_HUSKY_CONFIG_H_

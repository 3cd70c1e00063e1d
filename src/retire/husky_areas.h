// A Husky fidoconfig as the areas file (SYSTEMTYPE HUSKY): its area lines,
// links and defaults read the way hpt reads them, and the scan that retires
// unused passthrough EchoArea lines by leaving them out of the file that
// holds them, the main file or one of its includes.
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
#ifndef ECHOREAP_RETIRE_HUSKY_AREAS_H_
#define ECHOREAP_RETIRE_HUSKY_AREAS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "retire/queue.h"
#include "run/context.h"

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

// The scan of a fidoconfig as the areas file, the main file opened in the
// read slot: checks that the netmail directory is a *.MSG NetmailArea
// (ends the run otherwise, before anything is written), takes the Link
// sections' pauses and robot names, decides about every passthrough
// EchoArea whose links are judged, and writes the new version of the file
// that loses the lines of the areas retired to the temporary areas file.
void ScanHuskyConfig(Run& run, KillQueue& queue);

// Called with an EchoArea of the fidoconfig: its tag as written; its links
// as a node list when it is a candidate (a passthrough area, not mandatory;
// empty otherwise); whether Echoreap can judge its lines (`judged`); and the
// settings it is judged by (paused links as passive links, unless the area
// is -nopause).
using HuskyAreaVisitor = std::function<void(std::string_view tag, std::string_view node_list,
                                            bool judged, const Settings& judged_by)>;

// Reads the fidoconfig whose main file is open in the read slot as the scan
// reads it (ending the run where the scan would, before any area is
// judged) and calls `see` with each of its EchoAreas, in the order read.
void ForEachHuskyEchoArea(Run& run, const HuskyAreaVisitor& see);

// The LockFile and AdvisoryLock of the fidoconfig named by AREASFILE, read
// before the tosser's lock is taken. False when the file cannot be read.
bool ReadHuskyLock(Run& run, std::string* lock_file, unsigned* advisory);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_HUSKY_AREAS_H_

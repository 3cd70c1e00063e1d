// A crashmail configuration file as the areas file (SYSTEMTYPE CRASHMAIL):
// its area records and nodes as crashmail reads them, and the scan that
// retires unused passthrough areas by leaving their records out of the
// rewritten file.
//
// The file is lines of "KEYWORD args", ended by LF or CR LF. A line whose
// first character after blanks and tabs is ";" is a comment; arguments are
// separated by blanks or tabs, and one that begins with a double quote runs
// to the next one; keywords are compared in capitals. An AREA, NETMAIL or
// LOCALAREA line begins a record; every later line with an area keyword
// (EXPORT, IMPORT, BANNED, DESCRIPTION, GROUP, KEEPNUM, KEEPDAYS,
// UNCONFIRMED, MANDATORY, DEFREADONLY, IGNOREDUPES, IGNORESEENBY) belongs to
// the last such line before it, whatever other lines stand between. In the
// same way the lines with a node keyword (PKTFROM, AREAFIXINFO,
// DEFAULTGROUP, REMOTEAF, REMOTESYSOP) belong to the last NODE line.
#ifndef ECHOREAP_RETIRE_CRASHMAIL_AREAS_H_
#define ECHOREAP_RETIRE_CRASHMAIL_AREAS_H_

#include <string>
#include <string_view>
#include <vector>

#include "fido/address.h"
#include "retire/queue.h"
#include "run/context.h"

namespace echoreap {

// A NODE line and the lines that belong to it. crashmail goes by the first
// NODE line of an address; a later one, and what belongs to it, counts for
// nothing.
struct CrashmailNode {
  std::string Address;       // normal text form; empty when the line names no node
  size_t Line = 0;           // its line number, counted from 1
  bool Later = false;        // an earlier NODE line has the same address
  bool Passive = false;      // the flag PASSIVE: echomail is not sent to it
  std::string RemoteAfName;  // of its REMOTEAF line: the name of its robot
  std::string RemoteAfPassword;
};

enum class CrashmailAreaKind { Echo, Netmail, Local };

// An AREA, NETMAIL or LOCALAREA record.
struct CrashmailArea {
  CrashmailAreaKind Kind = CrashmailAreaKind::Echo;
  std::string Tag;          // as written, quotes removed
  std::string Messagebase;  // "MSG", "JAM", ... as written; empty: passthrough
  std::string Path;
  std::vector<size_t>
      Lines;  // its lines (indices into CrashmailConfig::Lines), its first line first
  // The nodes of its EXPORT lines, abbreviations expanded, in normal text
  // form, each once, in the order first met.
  std::vector<std::string> Nodes;
  bool Mandatory = false;
  bool Unconfirmed = false;
  size_t UnreadableLine = 0;  // an EXPORT line with an entry that is no node, plus one; 0: none
};

struct CrashmailConfig {
  std::vector<std::string_view> Lines;  // every line of the file with its line end
  std::vector<CrashmailArea> Areas;     // in file order
  std::vector<CrashmailNode> Nodes;     // in file order
};

// Reads the bytes of a crashmail configuration file. The views point into
// `bytes`.
CrashmailConfig ReadCrashmailConfig(std::string_view bytes);

// Reads one entry of an EXPORT line after its modifier: a full address
// zone:net/node[.point], or, after an entry on the same line (`before`), one
// abbreviated from it: net/node[.point], node[.point] or .point. A point 0
// is the node itself. False for anything else.
bool ReadExportNode(std::string_view text, const NodeAddress* before, NodeAddress* node);

// True for the areas crashmail keeps for itself: BAD, which holds bad mail,
// and the templates DEFAULT and DEFAULT_<groups> (compared without case).
bool IsCrashmailSpecialArea(std::string_view tag);

// The bytes of the file without the lines marked in `removed` (one flag a
// line): every other byte as it was.
std::string WithoutLines(const CrashmailConfig& config, const std::vector<bool>& removed);

// Reads the crashmail configuration open in the read slot into `bytes` (the
// views of the result point into it) and takes it in as the scan does: ends
// the run when the netmail directory is none of its *.MSG NETMAIL areas,
// and takes the passive links and robot names of its NODE records.
CrashmailConfig TakeCrashmailConfig(Run& run, std::string* bytes);

// True for a record whose area the scan judges by its nodes: an AREA that is
// passthrough, neither MANDATORY nor UNCONFIRMED, and not BAD or a template.
bool IsCrashmailCandidate(const CrashmailArea& record);

// The nodes of a record as a node list: blanks between them.
std::string CrashmailNodeList(const CrashmailArea& record);

// The scan of a crashmail configuration as the areas file, opened in the
// read slot: checks that the netmail directory is one of its *.MSG NETMAIL
// areas (ends the run otherwise, before anything is written), then decides
// about every AREA record that is passthrough, neither MANDATORY nor
// UNCONFIRMED, not BAD or a template, and has exactly one node, and writes
// the file without the records of the areas retired to the temporary areas
// file.
void ScanCrashmailConfig(Run& run, KillQueue& queue);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_CRASHMAIL_AREAS_H_

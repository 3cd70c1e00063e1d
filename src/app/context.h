// The run context: the node's settings, the state of the run, its open files
// and its console, passed to every procedure of the run.
#ifndef ECHOREAP_APP_CONTEXT_H_
#define ECHOREAP_APP_CONTEXT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fido/address.h"
#include "io/files.h"
#include "msg/header.h"
#include "retire/queue.h"

namespace echoreap {

inline constexpr char kVersionText[] = "Echoreap v0.20";
inline constexpr int kMaxForwardLinks = 10;

// File slots of the run.
inline constexpr int kReadSlot = 1;       // control, settings, queue, areas, origin files
inline constexpr int kTempSlot = 2;       // "Echoreap.$$$"
inline constexpr int kLogSlot = 3;        // the log file, one line at a time
inline constexpr int kFanaticsSlot = 4;   // the fanatics report
inline constexpr int kSysopSlot = 5;      // the SysOp report
inline constexpr int RequestSlot(int link) { return 5 + link; }  // link 1..10

// An uplink from a FORWARD_LIST line of the control file.
struct ForwardLink {
  std::string Address;   // normal text form
  std::string Password;  // may hold blanks, may be empty
  bool ZoneGiven = false;  // the control file wrote the address with a zone
  bool RequestOpen = false;  // its AreaFix request was started in this run
  std::string RequestName;   // file name of that request
};

struct Settings {
  std::string OwnAddress;
  std::string NetmailDir;
  std::string AreasFile;
  std::string SysopName;
  bool HudsonAreas = false;
  bool SquishAreas = false;
  std::vector<ForwardLink> ForwardLinks;  // at most kMaxForwardLinks
  std::string LogFile;
  bool KeepEmptyReport = false;
  std::string EchoAreaTag;
  std::string FanaticsDir;
  bool NoControlLines = false;
  std::string OriginText;
  std::int16_t DayCounter = 3;
  bool KillSentRequests = false;
  bool DebugMode = false;
  // Beyond the original: option "N" shows what a run would do and changes
  // nothing; KEEP patterns name areas that are never queued or retired.
  bool DryRun = false;
  std::vector<std::string> KeepPatterns;  // upper-cased, with * and ?
};

// Where the storage of an area lives.
enum class StorageKind { MsgDirectory, SquishBase, HudsonBase };

// What the scan found on a candidate line of the areas file.
struct AreaLine {
  std::string_view Line;  // as read, tabs turned into blanks; held by the scan
  std::string Tag;   // upper-cased
  std::string StoragePath;
  StorageKind Kind = StorageKind::MsgDirectory;
  std::string Uplink;  // normal text form
};

struct RunState {
  std::string RunDate;  // MM-DD-YYYY, read once at start
  std::int32_t RunDay = 0;  // its day number, once worked out (0: not yet)
  std::int16_t ErrorFlag = 0;
  KillQueue Queue;
  int RemovedCount = 0;
  // Message numbering.
  std::int16_t MessageNumberCache = 0;
  std::string LastMessageName;
  // The serial of the last message identifier written: each later one of
  // the run is greater, so no two messages share one.
  bool SerialWritten = false;
  std::uint32_t LastSerial = 0;
  MessageHeader Header;
  bool FanaticsOpen = false;
  std::string FanaticsName;
  bool SysopOpen = false;
  std::string SysopName;
  // Messages are written under a hidden name that tossers leave alone and
  // given their own name only once the areas file is replaced; a run that
  // fails before that removes them.
  struct PendingMessage {
    int slot = 0;
    std::string open_name;  // the name the file was opened under
    std::string pending;    // host path while it is written
    std::string directory;  // host path of its directory
    int number = 0;         // its message number
    bool done = false;      // given its own name, or removed
  };
  std::vector<PendingMessage> PendingMessages;
  bool TempCreated = false;
  bool Committed = false;  // the areas file was replaced (or nothing to replace)
  // Identities of the directories a retirement never deletes (current and
  // root directory, drive roots, netmail and fanatics directories), read at
  // the first check of a storage directory: they do not change during the run.
  std::vector<host::FileId> ProtectedDirectories;
  bool ProtectedDirectoriesKnown = false;
};

// The console: standard output, or a text when a test captures it.
class Console {
 public:
  explicit Console(std::string* capture = nullptr) : capture_(capture) {}
  void PrintLine(std::string_view text);
  void PrintText(std::string_view text);
  void Flush();

 private:
  std::string* capture_;
};

struct Run {
  Settings settings;
  RunState state;
  FileTable files;
  Console console;
  std::string CommandTail;

  explicit Run(std::string tail = std::string(), std::string* console_capture = nullptr)
      : console(console_capture), CommandTail(std::move(tail)) {}
};

}  // namespace echoreap

#endif  // ECHOREAP_APP_CONTEXT_H_

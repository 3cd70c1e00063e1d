// Test support: scratch node trees, run contexts for calling the program's
// procedures directly, running the built program in them, and the pieces of
// the stored messages it writes.
#ifndef ECHOREAP_TESTS_SUPPORT_NODE_H_
#define ECHOREAP_TESTS_SUPPORT_NODE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "run/context.h"

namespace echoreap::testing {

// Lines joined with CR LF after each, as the system's text files are.
std::string CrLf(std::initializer_list<std::string> lines);

// A temporary directory removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string At(const std::string& relative) const { return path_ + "/" + relative; }
  // Writes a file (creating parent directories).
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;
  // Names in a directory (not recursive), sorted; "." and ".." left out.
  std::vector<std::string> List(const std::string& relative = ".") const;
  // Every file below the directory with its bytes, relative paths sorted:
  // a snapshot to compare a whole tree before and after (a FIFO is named,
  // not read).
  std::vector<std::pair<std::string, std::string>> Snapshot() const;

 private:
  std::string path_;
};

// The run date of the run contexts the tests build directly.
inline const std::string kTestRunDate = "12-21-2026";

// A run context for calling the program's procedures directly: the command
// tail `tail`, the run date kTestRunDate, the console captured in `console`.
struct CapturedRun {
  std::string console;
  echoreap::Run run;
  explicit CapturedRun(const std::string& tail = std::string()) : run(tail, &console) {
    run.state.RunDate = kTestRunDate;
  }
};

struct ProgramResult {
  int status = -1;     // exit status, or -1 when the program did not exit normally
  std::string output;  // standard output
};

struct ProgramOptions {
  // The clock as libfaketime sets it (FAKETIME without its "@"), e.g.
  // "2026-12-21 17:03:32"; empty for the real clock.
  std::string fake_time;
  std::vector<std::pair<std::string, std::string>> env;  // extra variables
  std::vector<std::string> unset;                        // variables removed
  // Arguments for strace (such as "-e", "inject=renameat2:error=EACCES"):
  // when given, the program runs under strace with them, to inject faults.
  std::vector<std::string> strace;
  // The account to run as (through setpriv when the tests run as root);
  // -1 runs as the tests do.
  int as_uid = -1, as_gid = -1;
  // A command the program runs under (prlimit, strace), with its arguments.
  std::vector<std::string> under;
};

// Runs build/echoreap with `args` in `dir` and waits for it.
ProgramResult RunEchoreapIn(const std::string& dir, const std::vector<std::string>& args,
                            const ProgramOptions& options = {});

// Path of the built program.
std::string EchoreapBinary();

// A stored message read back: the header fields and the text after byte 190.
struct StoredMessage {
  std::string fromUserName, toUserName, subject, DateTime;  // up to the first NUL
  std::string fromField, toField, subjectField, dateField;  // the raw fixed fields
  std::uint16_t timesRead, destNode, origNode, cost, origNet, destNet, destZone, origZone,
      destPoint, origPoint, replyTo, Attribute, nextReply;
  std::string text;
};
// False when the bytes are shorter than a header.
bool ParseStoredMessage(const std::string& bytes, StoredMessage* message);

// The end of a netmail message: two CRs, the tear line, CR LF and the final
// NUL.
inline const std::string kNetmailClosing = std::string("\r\r--- Echoreap v0.20\r\n") + '\0';
// The identifier line of a message from `address` with the serial `serial`.
inline std::string MsgidLine(const std::string& address, const std::string& serial) {
  return "\x01MSGID: " + address + " " + serial + "\r";
}

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_SUPPORT_NODE_H_

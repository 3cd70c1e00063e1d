// Shared pieces of the message tests: a run context over a scratch node for
// calling the message writer directly, and the byte sequences a message is
// made of, written out from the rules of the stored-message format.
#ifndef ECHOREAP_TESTS_MSG_MSG_FIXTURE_H_
#define ECHOREAP_TESTS_MSG_MSG_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fido/address.h"
#include "fido/dates.h"
#include "io/clock.h"
#include "msg/writer.h"
#include "run/context.h"
#include "support/node.h"

namespace echoreap::testing {

inline const std::string kEchoEnd = std::string("\r\n") + '\0';
inline const std::string kPidLine = "\x01PID: Echoreap v0.20\r";

// A run context whose directories live in a scratch tree, named by absolute
// host paths in the system's own form: ending in a backslash.
struct LibraryNode : CapturedRun {
  ScratchDir tree;
  // The header handed to the writer, filled as its callers fill it.
  MessageHeader header;

  LibraryNode() {
    run.settings.OwnAddress = "2:280/1";
    run.settings.SysopName = "Sam Sysop";
    header.fromUserName = "Echoreap";
  }
  // The directory text of `relative`, created when `make` is set.
  std::string Dir(const std::string& relative, bool make = true) const {
    if (make) tree.MakeDir(relative);
    return tree.path() + "/" + relative + "\\";
  }
  // Fills the header as the callers of the writer do.
  void Address(const std::string& origin, const std::string& destination) {
    std::string text = origin;
    ParseAddress(text, header.orig);
    text = destination;
    ParseAddress(text, header.dest);
  }
  // Gives the messages written so far their own names, as the closing of a
  // run does once the areas file is replaced.
  void Publish() { PublishMessages(run); }
  StoredMessage Message(const std::string& relative) {
    Publish();
    StoredMessage m{};
    EXPECT_TRUE(ParseStoredMessage(tree.Read(relative), &m)) << relative << " is too short";
    return m;
  }
};

// The MSGID serial of the run date 12-21-2026 at the time a header's date
// field shows ("21 Dec 26  hh:mm:ss"), with TZ as the process has it: the
// date and the serial of a message come from one reading of the clock.
inline std::string SerialOfDateField(const std::string& date_time) {
  return MessageSerial(kTestRunDate, date_time.substr(11),
                       std::string(std::getenv("TZ") != nullptr ? std::getenv("TZ") : ""));
}

// The serial of a message created after one whose serial was `previous`:
// the one its date field gives, or the one after `previous` when that is
// not greater, so that no two messages of a run share one.
inline std::string NextSerial(const std::string& previous, const std::string& date_time) {
  std::uint32_t own =
      static_cast<std::uint32_t>(std::stoul(SerialOfDateField(date_time), nullptr, 16));
  std::uint32_t after = static_cast<std::uint32_t>(std::stoul(previous, nullptr, 16)) + 1;
  char b[16];
  std::snprintf(b, sizeof b, "%X", static_cast<unsigned>(own > after ? own : after));
  return b;
}

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_MSG_MSG_FIXTURE_H_

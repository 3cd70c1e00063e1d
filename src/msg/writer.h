// Numbered stored messages: finding the next free number in a directory and
// creating a *.Msg file with its header and first control lines.
#ifndef ECHOREAP_MSG_WRITER_H_
#define ECHOREAP_MSG_WRITER_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "msg/header.h"
#include "run/context.h"

namespace echoreap {

// Which message is being created: the fanatics report, the SysOp report or
// the AreaFix request of forward link `link` (1 to 10).
struct MessageKind {
  enum Which { kFanatics, kSysop, kRequest } which;
  int link = 0;
  int Slot() const;
};

// Raises `cache` to the highest message number in `directory` (a text
// ending in a backslash) unless it is already non-zero. Returns 0 when a
// message file was found (or the cache was set), -2 for a directory without
// message files and -3 for a directory that does not exist. Names whose
// number does not fit a signed 16-bit integer are left out of the count.
// The search goes through `files` when given, so that a dry run sees the
// messages it would have created.
int HighestMessageNumber(std::string_view directory, std::int16_t& cache,
                         const FileTable* files = nullptr);

// The host file name of a message name: its ".Msg" spelled ".msg", as *.MSG
// tossers on this host open them.
std::string HostMessageName(std::string_view name);

// Creates the next message in `directory` with `header` (its date is set
// here), writes the header and the control lines and returns the message's
// name ("directory" N ".Msg"); it is open in kind.Slot(). Never overwrites an existing file: a
// number already standing in the directory as anything the search does not report is passed over.
// Ends the run through FatalExit when the directory is missing, no number below 32768 is free, or
// no file can be created.
std::string CreateMessage(Run& run, const std::string& directory, MessageKind kind,
                          MessageHeader header);

// The host name a message is written under until it is published: hidden,
// so neither a tosser nor the message-number search picks it up.
std::string PendingMessageName(const std::string& directory, int number);

// Gives every pending message its own name "N.msg" (the next free number
// where another program took that one meanwhile) and syncs the directories.
// Returns 0, or the number of the first rename that failed.
int PublishMessages(Run& run);
// Publishes the one message of `slot` (see PublishMessages).
int PublishMessage(Run& run, int slot);
// Removes the pending file of `slot` (not in a dry run).
void DiscardMessage(Run& run, int slot);

// Writes bytes into an open message as a guarded operation.
void PutBytes(Run& run, int slot, std::string_view bytes);
// Writes the pieces, joined, as PutBytes writes them: as one piece of text.
void PutBytes(Run& run, int slot, std::initializer_list<std::string_view> pieces);

}  // namespace echoreap

#endif  // ECHOREAP_MSG_WRITER_H_

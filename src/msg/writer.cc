#include "msg/writer.h"

#include <algorithm>

#include "fido/dates.h"
#include "io/clock.h"
#include "io/errors.h"
#include "io/file_system.h"
#include "io/number.h"
#include "io/text.h"
#include "run/report.h"

namespace echoreap {

int MessageKind::Slot() const {
  switch (which) {
    case kFanatics:
      return kFanaticsSlot;
    case kSysop:
      return kSysopSlot;
    case kRequest:
      break;
  }
  return RequestSlot(link);
}

int HighestMessageNumber(std::string_view directory, std::int16_t& cache, const FileTable* files) {
  if (cache != 0) return 0;
  SearchResult found;
  std::string pattern = std::string(directory) + "*.Msg";
  // Only the highest number counts, so the names need no sorting.
  if (files != nullptr) {
    files->Search(pattern, &found, false);
  } else {
    HostFileSystem().Search(pattern, &found, false);
  }
  if (found.directory_missing) return -3;
  if (found.names.empty()) return -2;
  for (const std::string& name : found.names) {
    std::string_view number = std::string_view(name).substr(0, name.find('.'));
    // Names of digits alone, the usual case, are read here; anything else
    // goes through the general number reading.
    if (!number.empty() && number.size() <= 9 &&
        number.find_first_not_of("0123456789") == std::string_view::npos) {
      long digits = 0;
      for (char c : number) digits = digits * 10 + (c - '0');
      if (digits <= 32767 && digits > cache) cache = static_cast<std::int16_t>(digits);
      continue;
    }
    // Anything else is not a number this system could have written.
    double read = 0;
    std::int16_t value = 0;
    if (TryTextToNumber(number, &read) != 0 || !TryToInteger16(read, &value)) continue;
    if (value > cache) cache = value;
  }
  return 0;
}

std::string HostMessageName(std::string_view name) {
  std::string host_name(name);
  if (host_name.size() >= 4 && EqualsFolded(host_name.substr(host_name.size() - 4), ".MSG")) {
    host_name.replace(host_name.size() - 4, 4, ".msg");
  }
  return host_name;
}

void PutBytes(Run& run, int slot, std::string_view bytes) {
  Guarded(run, run.files.WriteBytes(slot, bytes));
}

void PutBytes(Run& run, int slot, std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  // A line of a report fits the buffer on the stack; a longer text gets
  // one of its own.
  char line[256];
  std::string longer;
  char* joined = line;
  if (size > sizeof line) {
    longer.resize(size);
    joined = longer.data();
  }
  char* at = joined;
  for (std::string_view piece : pieces) at = std::copy(piece.begin(), piece.end(), at);
  PutBytes(run, slot, std::string_view(joined, size));
}

namespace {

std::string ZoneNetNode(const NodeAddress& a) {
  return DecimalText(a.zone) + ":" + DecimalText(a.net) + "/" + DecimalText(a.node);
}

// The routing lines a netmail needs where the header's zone and point words
// cannot tell: INTL towards another zone that the control file named, FMPT
// and TOPT for points.
std::string RoutingLines(const Run& run, const MessageHeader& h, MessageKind kind) {
  std::string lines;
  if (kind.which == MessageKind::kFanatics) return lines;
  if (kind.which == MessageKind::kRequest) {
    const ForwardLink& link = run.settings.ForwardLinks[static_cast<size_t>(kind.link - 1)];
    if (link.ZoneGiven && h.dest.zone != h.orig.zone) {
      lines += "\x01INTL " + ZoneNetNode(h.dest) + " " + ZoneNetNode(h.orig) + "\r";
    }
  }
  if (h.orig.point != 0)
    lines +=
        "\x01"
        "FMPT " +
        DecimalText(h.orig.point) + "\r";
  if (h.dest.point != 0) lines += "\x01TOPT " + DecimalText(h.dest.point) + "\r";
  return lines;
}

// True when an entry of any kind already stands under `name`.
bool NameTaken(FileSystem& disk, std::string_view name) {
  HostName resolved;
  return disk.Resolve(name, &resolved) == 0 && resolved.exists;
}

}  // namespace

std::string PendingMessageName(const std::string& directory, int number) {
  return directory + ".echoreap-" + DecimalText(number) + ".tmp";
}

namespace {

int Publish(FileSystem& disk, RunState::PendingMessage& m) {
  int number = m.number;
  for (;;) {
    std::string final_name = m.directory + "/" + DecimalText(number) + ".msg";
    // A number whose name stands in any letter case ("5.MSG") is taken: two
    // files of one number would be one message too many for a tosser.
    int rc = NameTaken(disk, final_name) ? kFileAlreadyExists
                                         : disk.RenameNoReplace(m.pending, final_name);
    // Another program took the number meanwhile: the next free one serves.
    if (rc == kFileAlreadyExists && number < 32767) {
      ++number;
      continue;
    }
    if (rc == 0) {
      m.done = true;
      m.number = number;
    }
    return rc;
  }
}

}  // namespace

int PublishMessage(Run& run, int slot) {
  if (run.settings.DryRun) return 0;
  WriteHeldLog(run);
  for (RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.slot != slot || m.done) continue;
    int rc = Publish(run.disk, m);
    if (rc == 0) run.disk.SyncDirectoryOf(m.pending);
    return rc;
  }
  return 0;
}

int PublishMessages(Run& run) {
  if (run.settings.DryRun) return 0;
  WriteHeldLog(run);
  int first_error = 0;
  std::string synced;
  for (RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.done) continue;
    int rc = Publish(run.disk, m);
    if (rc != 0 && first_error == 0) first_error = rc;
  }
  for (const RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.directory != synced) run.disk.SyncDirectoryOf(m.pending);
    synced = m.directory;
  }
  return first_error;
}

void DiscardMessage(Run& run, int slot) {
  for (RunState::PendingMessage& m : run.state.PendingMessages) {
    if (m.slot != slot || m.done) continue;
    if (!run.settings.DryRun) run.disk.RemoveQuietly(m.pending);
    m.done = true;
  }
}

namespace {

// Opens the next free message number of `directory` in `slot` under its
// hidden pending name and lists it among the run's pending messages.
// Returns the message's name as the console shows it. Ends the run when no
// number is free or the message cannot be opened.
std::string OpenFreeMessage(Run& run, const std::string& directory, int slot,
                            const OpenOptions& options, const MessageHeader& h) {
  RunState& st = run.state;
  for (;;) {
    if (st.MessageNumberCache == 32767) {
      FatalExit(run, "Error!  No free message number in " + directory);
    }
    std::int16_t n = static_cast<std::int16_t>(st.MessageNumberCache + 1);
    if (n < 2) n = 2;
    st.MessageNumberCache = n;
    std::string name = directory + DecimalText(n) + ".Msg";
    if (run.settings.DebugMode) {
      run.console.PrintLine("Creating " + name + " to" + ConsoleNumber(h.dest.net) + "/" +
                            ConsoleNumber(h.dest.node));
    }
    // An entry of this number that the search did not report (a hidden
    // file, a directory, a device, a dangling link) is never overwritten
    // and does not stop the run: the next number is taken instead.
    if (NameTaken(run.disk, HostMessageName(name))) continue;
    std::string pending = PendingMessageName(directory, n);
    int rc = run.files.OpenFile(pending, OpenKind::kBinary, slot, options);
    if (rc == kFileAlreadyExists || (rc != 0 && NameTaken(run.disk, pending))) continue;
    if (!Guarded(run, rc)) {
      FatalExit(run, "Unable to open " + name + " for writing",
                WhyNotUsable(name, host::Use::kWrite, rc));
    }
    RunState::PendingMessage m;
    m.slot = slot;
    m.open_name = pending;
    m.pending = run.files.HostPath(slot);
    m.directory = m.pending.substr(0, m.pending.rfind('/'));
    m.number = n;
    st.PendingMessages.push_back(std::move(m));
    return name;
  }
}

// The serial of the run's next MSGID: the one `counted` from the time, or
// one past the last serial written when that is not above it.
std::uint32_t TakeSerial(RunState& st, std::uint32_t counted) {
  std::uint32_t serial = counted;
  if (st.SerialWritten && serial < st.LastSerial + 1) serial = st.LastSerial + 1;
  st.SerialWritten = true;
  st.LastSerial = serial;
  return serial;
}

}  // namespace

std::string CreateMessage(Run& run, const std::string& directory, MessageKind kind,
                          MessageHeader h) {
  RunState& st = run.state;
  if (HighestMessageNumber(directory, st.MessageNumberCache, &run.files) == -3) {
    FatalExit(run, "Error!  Unable to create messages in " + directory,
              WhyNotUsable(directory, host::Use::kDirectory, kPathNotFound));
  }
  int slot = kind.Slot();
  OpenOptions options;
  options.create_new = true;
  options.exact_name = true;  // the hidden name under which it is written
  // An AreaFix request carries the link's password in its subject.
  if (kind.which == MessageKind::kRequest) options.mode = 0600;
  std::string name = OpenFreeMessage(run, directory, slot, options, h);

  std::string msgid = "\x01MSGID: ";
  AppendOriginAddress(msgid, h.orig);
  std::string time = CurrentTimeText();
  h.DateTime = MessageDateText(st.RunDate, time) + std::string(1, '\0');
  // The serial counts seconds; messages created within one second would
  // share it, and a hub that drops duplicate identifiers would lose one.
  std::uint32_t serial = MessageSerialValue(st.RunDate, time, run.disk.Environment("TZ"));
  Guarded(run, run.files.WriteRecordAt(slot, 1, h.Bytes()));

  if (kind.which == MessageKind::kFanatics) {
    if (!run.settings.EchoAreaTag.empty()) {
      PutBytes(run, slot, "AREA:" + run.settings.EchoAreaTag + "\r");
    }
    if (run.settings.NoControlLines) {
      PutBytes(run, slot, std::string("\x01PID: ") + kVersionText + "\r");
      return name;
    }
  }
  msgid += " " + HexText(static_cast<std::int32_t>(TakeSerial(st, serial))) + "\r";
  PutBytes(run, slot, RoutingLines(run, h, kind) + msgid);
  return name;
}

}  // namespace echoreap

/*
 * Opens and closes the messages a run sends, leaving numbering and file creation to CreateMessage.
 * StartReports comes first, because it sets up the message number cache that StartAreaFixRequest
 * goes on using. Each start function records the message's name and an open flag, and the text
 * then goes to the message's slot. The close functions append the ending before they sync and
 * close the file.
 */
#include "msg/reports.h"

#include "config/hub_keywords.h"
#include "fido/address.h"
#include "io/number.h"
#include "io/text.h"
#include "msg/writer.h"
#include "run/report.h"

namespace echoreap {

namespace {

// Takes the text by value, so parsing works on a copy and the settings keep theirs.
void ParseInto(std::string text, NodeAddress& address) { ParseAddress(text, address); }

// The header every message of the run starts from: sent by the program from
// the own address.
MessageHeader OwnHeader(const Settings& s) {
  MessageHeader h;
  h.fromUserName = "Echoreap";
  ParseInto(s.OwnAddress, h.orig);
  return h;
}

// Writes out and syncs a finished message, then closes it. A failure is
// trapped and remembered by the file table.
void Finish(Run& run, int slot) {
  Guarded(run, run.files.SyncFile(slot));
  Guarded(run, run.files.CloseFile(slot));
}

}  // namespace

void StartReports(Run& run) {
  Settings& s = run.settings;
  RunState& st = run.state;
  // Zero makes CreateMessage search the directory; any other value is taken as the highest number
  // already in use.
  st.MessageNumberCache = 0;
  if (!s.FanaticsDir.empty()) {
    if (s.DebugMode) run.console.PrintLine("Starting 'Fanatics' message");
    MessageHeader h = OwnHeader(s);
    ParseInto(s.OwnAddress, h.dest);
    h.toUserName = "EchoMail Fanatics";
    h.subject = "Dead Areas Report";
    h.Attribute = kAttrLocal;
    st.FanaticsName = CreateMessage(run, s.FanaticsDir, {MessageKind::kFanatics}, h);
    st.FanaticsOpen = true;
    PutBytes(run, kFanaticsSlot,
             "These EchoMail conferences ceased flowing on " + s.OwnAddress + "\r\r");
  }
  if (s.DebugMode) run.console.PrintLine("Starting local SysOp message");
  // The cache holds for one directory only. When both reports share a directory it must stay, as
  // the first report still has a hidden name that the search does not count: with 7 as the highest
  // number, the reports get 8 and 9.
  if (s.NetmailDir != s.FanaticsDir) st.MessageNumberCache = 0;
  MessageHeader h = OwnHeader(s);
  ParseInto(s.OwnAddress, h.dest);
  h.toUserName = s.SysopName;
  h.subject = "Unused echo status report";
  h.Attribute = kAttrPrivate | kAttrLocal;
  st.SysopName = CreateMessage(run, s.NetmailDir, {MessageKind::kSysop}, h);
  st.SysopOpen = true;
}

void StartAreaFixRequest(Run& run, int link) {
  Settings& s = run.settings;
  // Links count from 1, so `link` must lie between 1 and the number of forward links.
  ForwardLink& fl = s.ForwardLinks[static_cast<size_t>(link - 1)];
  if (s.DebugMode) {
    std::string robot = RobotNameFor(s, fl.Address);
    run.console.PrintLine("Starting AreaFix message to " + fl.Address +
                          (robot == "AreaFix" ? std::string() : " for " + robot));
  }
  MessageHeader h = OwnHeader(s);
  ParseInto(fl.Address, h.dest);
  h.toUserName = RobotNameFor(s, fl.Address);
  // The robot reads the password from the subject; CreateMessage opens requests with mode 0600 for
  // this reason.
  h.subject = fl.Password;
  // Gives 0x0101, or 0x0181 when sent requests are to be deleted.
  h.Attribute = kAttrPrivate | kAttrLocal | (s.KillSentRequests ? kAttrKillSent : 0);
  fl.RequestName = CreateMessage(run, s.NetmailDir, {MessageKind::kRequest, link}, h);
  fl.RequestOpen = true;
}

void CloseFanaticsReport(Run& run) {
  Settings& s = run.settings;
  // The configured origin wins. Otherwise the first line of the file "Origin" in the fanatics
  // directory is used, and if that cannot be read the origin stays empty and the closing is still
  // written.
  std::string origin = s.OriginText;
  if (origin.empty()) {
    if (Guarded(run,
                run.files.OpenFile(s.FanaticsDir + "Origin", OpenKind::kPlainRead, kReadSlot))) {
      std::string line;
      if (Guarded(run, run.files.ReadLine(kReadSlot, &line))) origin = line;
      run.files.CloseFile(kReadSlot);
    }
  }
  std::string closing;
  if (!s.NoControlLines) {
    closing += std::string("\r\r--- ") + kVersionText + "\r\n * Origin: " + origin + " (" +
               s.OwnAddress + ")";
  }
  if (s.SquishAreas) {
    const NodeAddress own = OwnHeader(s).orig;
    closing += "\r\nSEEN-BY: " + DecimalText(own.net) + "/" + DecimalText(own.node);
  }
  // The explicit length 3 keeps the final NUL, at which a plain literal would end.
  closing += std::string("\r\n\0", 3);
  PutBytes(run, kFanaticsSlot, closing);
  Finish(run, kFanaticsSlot);
  run.state.FanaticsOpen = false;
}

void CloseNetmail(Run& run, int slot) {
  // Ends with the same NUL as the echomail closing, but has no origin or SEEN-BY line. No open
  // flag in the run state is cleared here.
  PutBytes(run, slot, std::string("\r\r--- ") + kVersionText + std::string("\r\n\0", 3));
  Finish(run, slot);
}

std::string RemovedCountText(int removed) {
  if (removed == 0) return "No areas removed";
  return DecimalText(removed) + " area" + (removed > 1 ? "s" : "") + " removed";
}

}  // namespace echoreap

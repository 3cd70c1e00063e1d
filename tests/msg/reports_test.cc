// The SysOp report, the fanatics report and the AreaFix requests through
// the library: their headers, first texts, numbering and closings.
#include "msg/reports.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "msg/msg_fixture.h"
#include "msg/writer.h"

namespace echoreap::testing {
namespace {

// The report's own address follows this text. The closing test also searches for it to find where
// the body begins.
const std::string kCeased = "These EchoMail conferences ceased flowing on ";

// Follows one start of both reports from the console lines through the file names in the run state
// to the stored messages. The fanatics report comes first, which matters for the serials checked
// at the end.
TEST(StartReports, CreatesTheFanaticsReportAndThenTheSysopReport) {
  LibraryNode node;
  Settings& s = node.run.settings;
  s.OwnAddress = "280/1";  // shown as written in the text, normalised in the identifier
  s.FanaticsDir = node.Dir("Fan");
  s.NetmailDir = node.Dir("Netmail");
  s.DebugMode = true;
  StartReports(node.run);
  // In an empty directory numbering begins at 2. Both messages are addressed to the node itself,
  // and the net and node numbers each bring their own blanks, hence "280 / 1 " with one at the
  // end.
  EXPECT_EQ(node.console, "Starting 'Fanatics' message\nCreating " + s.FanaticsDir +
                              "2.Msg to 280 / 1 \nStarting local SysOp message\nCreating " +
                              s.NetmailDir + "2.Msg to 280 / 1 \n");
  EXPECT_EQ(node.run.state.FanaticsName, s.FanaticsDir + "2.Msg");
  EXPECT_EQ(node.run.state.SysopName, s.NetmailDir + "2.Msg");
  // CloseFile ends the files without adding a closing, so the texts below hold just what
  // StartReports wrote. Both slots are closed before Message() publishes the messages and reads
  // them back.
  node.run.files.CloseFile(kFanaticsSlot);
  node.run.files.CloseFile(kSysopSlot);

  StoredMessage fan = node.Message("Fan/2.msg");
  // The raw field is compared here, 8 letters and 28 NULs making up its 36 bytes, while the other
  // names are compared without padding.
  EXPECT_EQ(fan.fromField, std::string("Echoreap") + std::string(28, '\0'));
  EXPECT_EQ(fan.toUserName, "EchoMail Fanatics");
  EXPECT_EQ(fan.subject, "Dead Areas Report");
  EXPECT_EQ(fan.Attribute, 256);
  EXPECT_EQ(fan.origNet, 280);
  EXPECT_EQ(fan.origNode, 1);
  EXPECT_EQ(fan.destNet, 280);
  EXPECT_EQ(fan.destNode, 1);
  EXPECT_EQ(fan.text,
            MsgidLine("1:280/1", SerialOfDateField(fan.DateTime)) + kCeased + "280/1\r\r");

  StoredMessage sysop = node.Message("Netmail/2.msg");
  EXPECT_EQ(sysop.fromUserName, "Echoreap");
  EXPECT_EQ(sysop.toUserName, "Sam Sysop");
  EXPECT_EQ(sysop.subject, "Unused echo status report");
  EXPECT_EQ(sysop.Attribute, 257);
  EXPECT_EQ(sysop.destNet, 280);
  EXPECT_EQ(sysop.destNode, 1);
  // Both reports can start within the same second, so the second serial is the one its own time
  // gives or the first serial plus one, whichever is greater.
  EXPECT_EQ(sysop.text,
            MsgidLine("1:280/1", NextSerial(SerialOfDateField(fan.DateTime), sysop.DateTime)));
}

// The next number is the highest one present plus one: 1, 7 and 0012 give 13, and README.Msg does
// not count. With the same directory text for both reports the fanatics report takes 13 and the
// SysOp report 14; otherwise each directory is counted by itself.
TEST(StartReports, NumbersEachDirectoryFreshUnlessTheTextsAreEqual) {
  const std::vector<std::string> some = {"1.Msg", "7.Msg", "0012.Msg", "README.Msg"};
  struct Case {
    const char* what;
    const char* fan_dir;  // empty: no fanatics report
    std::vector<std::string> fan_files, net_files;
    // A fan_number of 0 means that no fanatics report is expected, and its name is not checked.
    int fan_number, sysop_number;
  };
  const Case cases[] = {
      {"messages in the fanatics directory only", "Fan", some, {}, 13, 2},
      {"messages in the netmail directory only", "Fan", {}, some, 2, 13},
      {"the same directory text", "Netmail", {}, some, 13, 14},
      {"no fanatics directory", "", {}, some, 0, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryNode node;
    Settings& s = node.run.settings;
    s.NetmailDir = node.Dir("Netmail");
    if (*c.fan_dir != '\0') s.FanaticsDir = node.Dir(c.fan_dir);
    for (const std::string& f : c.fan_files) node.tree.Write(std::string(c.fan_dir) + "/" + f, "");
    for (const std::string& f : c.net_files) node.tree.Write("Netmail/" + f, "");
    s.ForwardLinks.resize(2);
    s.ForwardLinks[0].Address = "2:280/5";
    s.ForwardLinks[1].Address = "2:280/6";
    StartReports(node.run);
    if (c.fan_number != 0) {
      EXPECT_EQ(node.run.state.FanaticsName, s.FanaticsDir + std::to_string(c.fan_number) + ".Msg");
    }
    EXPECT_EQ(node.run.state.SysopName, s.NetmailDir + std::to_string(c.sysop_number) + ".Msg");
    // The requests follow the SysOp report in the order they are started.
    StartAreaFixRequest(node.run, 2);
    // Links are counted from 1, so request 2 belongs to ForwardLinks[1]. Starting it first shows
    // that numbers follow the order of the calls and not the order of the links: after a SysOp
    // report numbered 13, link 2 gets 14 and link 1 gets 15.
    StartAreaFixRequest(node.run, 1);
    EXPECT_EQ(s.ForwardLinks[1].RequestName,
              s.NetmailDir + std::to_string(c.sysop_number + 1) + ".Msg");
    EXPECT_EQ(s.ForwardLinks[0].RequestName,
              s.NetmailDir + std::to_string(c.sysop_number + 2) + ".Msg");
    EXPECT_TRUE(s.ForwardLinks[0].RequestOpen && s.ForwardLinks[1].RequestOpen);
  }
}

// Checks a request's console lines, header and first text against the link's address and password
// and the kill_sent setting.
TEST(StartAreaFixRequest, AddressesTheUplinksRobotWithThePasswordAsSubject) {
  struct Case {
    bool kill_sent;
    std::string password;
    unsigned attribute;
    std::string subject_field;
  };
  // The subject field is 72 bytes: 11 letters leave 61 NULs, and a password of 73 characters loses
  // its last one and leaves no room for a NUL. KillSentRequests adds 128 to the attribute, 257
  // becoming 385.
  const Case cases[] = {
      {false, "SECRET WORD", 257, "SECRET WORD" + std::string(61, '\0')},
      {true, "SECRET", 385, "SECRET" + std::string(66, '\0')},
      {false, "", 257, std::string(72, '\0')},
      {false, std::string(72, 'P') + "Q", 257, std::string(72, 'P')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    LibraryNode node;
    Settings& s = node.run.settings;
    s.NetmailDir = node.Dir("Netmail");
    s.KillSentRequests = c.kill_sent;
    s.ForwardLinks.resize(1);
    s.ForwardLinks[0].Address = "2:290/7";
    s.ForwardLinks[0].Password = c.password;
    StartReports(node.run);
    // Switched on only after StartReports, because the console text is compared whole and should
    // hold just the lines of the request.
    s.DebugMode = true;
    StartAreaFixRequest(node.run, 1);
    EXPECT_EQ(node.console, "Starting AreaFix message to 2:290/7\nCreating " + s.NetmailDir +
                                "3.Msg to 290 / 7 \n");
    node.run.files.CloseFile(RequestSlot(1));
    node.run.files.CloseFile(kSysopSlot);
    // The SysOp report is read as well because the request's serial has to come after the one
    // derived from its date.
    StoredMessage sysop = node.Message("Netmail/2.msg");
    StoredMessage m = node.Message("Netmail/3.msg");
    EXPECT_EQ(m.fromUserName, "Echoreap");
    EXPECT_EQ(m.toField, "AreaFix" + std::string(29, '\0'));
    EXPECT_EQ(m.subjectField, c.subject_field);
    EXPECT_EQ(m.Attribute, c.attribute);
    EXPECT_EQ(m.origNet, 280);
    EXPECT_EQ(m.origNode, 1);
    EXPECT_EQ(m.destNet, 290);
    EXPECT_EQ(m.destNode, 7);
    EXPECT_EQ(m.text,
              MsgidLine("2:280/1", NextSerial(SerialOfDateField(sysop.DateTime), m.DateTime)));
  }
}

// The origin text comes from the setting, else from the first line of the Origin file, else it
// stays empty. Each case compares everything from the opening sentence to the final NUL.
TEST(CloseFanaticsReport, EndsWithTearOriginAndSeenByAsConfigured) {
  struct Case {
    const char* what;
    const char* own;
    const char* origin_setting;
    std::optional<std::string> origin_file;  // none: no "Origin" file
    bool no_control, squish;
    std::string closing;
  };
  // Ends in a blank, and the address brings another one before its bracket, so an empty origin
  // shows two blanks in a row.
  const std::string tear = "\r\r--- Echoreap v0.20\r\n * Origin: ";
  // Far longer than a usual origin line, to show that the text is not cut.
  const std::string long_origin(300, 'o');
  // NoControlLines leaves only the line end and the NUL, even with an origin set. The SEEN-BY line
  // of the Squish cases drops zone and point, 1:280/1.5 giving 280/1, while the origin line keeps
  // the address as written.
  const Case cases[] = {
      {"the ORIGIN setting wins over the file", "2:280/1", "Set origin", "File origin\r\n", false,
       false, tear + "Set origin (2:280/1)" + kEchoEnd},
      {"the first line of the file", "2:280/1", "", "Node of the Dead\r\nsecond\r\n", false, false,
       tear + "Node of the Dead (2:280/1)" + kEchoEnd},
      {"a line without line end, of any length", "2:280/1", "", long_origin, false, false,
       tear + long_origin + " (2:280/1)" + kEchoEnd},
      {"an empty file", "2:280/1", "", "", false, false, tear + " (2:280/1)" + kEchoEnd},
      {"a file with an empty line", "2:280/1", "", "\r\nlater\r\n", false, false,
       tear + " (2:280/1)" + kEchoEnd},
      {"no file", "2:280/1", "", std::nullopt, false, false, tear + " (2:280/1)" + kEchoEnd},
      {"no control lines", "2:280/1", "Set origin", "File origin\r\n", true, false, kEchoEnd},
      {"Squish: SEEN-BY with net and node", "1:280/1.5", "", "Dead\r\n", false, true,
       tear + "Dead (1:280/1.5)\r\nSEEN-BY: 280/1" + kEchoEnd},
      {"Squish, address as written", "290/7", "Set", std::nullopt, false, true,
       tear + "Set (290/7)\r\nSEEN-BY: 290/7" + kEchoEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryNode node;
    Settings& s = node.run.settings;
    s.OwnAddress = c.own;
    s.FanaticsDir = node.Dir("Fan");
    s.NetmailDir = node.Dir("Netmail");
    s.OriginText = c.origin_setting;
    s.NoControlLines = c.no_control;
    s.SquishAreas = c.squish;
    // An empty string still creates the file, so an empty file and a missing one are separate
    // cases, though both must give the same closing.
    if (c.origin_file) node.tree.Write("Fan/Origin", *c.origin_file);
    StartReports(node.run);
    CloseFanaticsReport(node.run);
    EXPECT_FALSE(node.run.files.IsOpen(kFanaticsSlot));
    EXPECT_FALSE(node.run.state.FanaticsOpen);
    std::string text = node.Message("Fan/2.msg").text;
    // Whatever precedes the opening sentence is skipped, so the comparison does not depend on an
    // identifier line whose serial changes with the clock.
    size_t first = text.find(kCeased);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.substr(first), kCeased + c.own + "\r\r" + c.closing);
  }
}

// Pieces are written joined, whether the text is a short report line or
// longer than any line of a report.
TEST(PutBytes, WritesItsPiecesJoinedWhateverTheirLength) {
  // An empty list and an empty piece must add nothing, and the 300-character tag must arrive whole
  // between its neighbours.
  LibraryNode node;
  Settings& s = node.run.settings;
  s.NetmailDir = node.Dir("Netmail");
  StartReports(node.run);
  const std::string long_tag(300, 'T');
  PutBytes(node.run, kSysopSlot, {"Deleting ", "A.AREA", " from ", "2:290/7", "\r"});
  PutBytes(node.run, kSysopSlot, {});
  PutBytes(node.run, kSysopSlot, {"Adding ", long_tag, " to Kill que", "", "\r"});
  CloseNetmail(node.run, kSysopSlot);
  StoredMessage sysop = node.Message("Netmail/2.msg");
  EXPECT_EQ(sysop.text, MsgidLine("2:280/1", SerialOfDateField(sysop.DateTime)) +
                            "Deleting A.AREA from 2:290/7\rAdding " + long_tag + " to Kill que\r" +
                            kNetmailClosing);
}

// Keeps the report and a request open together and writes to them in turn, showing that each
// slot's text reaches its own file and that closing the request leaves the report writable.
TEST(CloseNetmail, EndsWithTheTearLineAndTheFinalNul) {
  LibraryNode node;
  Settings& s = node.run.settings;
  s.NetmailDir = node.Dir("Netmail");
  s.ForwardLinks.resize(1);
  s.ForwardLinks[0].Address = "2:290/7";
  StartReports(node.run);
  StartAreaFixRequest(node.run, 1);
  PutBytes(node.run, kSysopSlot, "Deleting A.AREA from 2:290/7\r");
  PutBytes(node.run, RequestSlot(1), "-A.AREA\r");
  CloseNetmail(node.run, RequestSlot(1));
  // The count carries no line end of its own; the closing follows it directly, as the expected
  // text shows.
  PutBytes(node.run, kSysopSlot, "\r" + RemovedCountText(1));
  CloseNetmail(node.run, kSysopSlot);
  EXPECT_FALSE(node.run.files.IsOpen(kSysopSlot));
  EXPECT_FALSE(node.run.files.IsOpen(RequestSlot(1)));
  StoredMessage sysop = node.Message("Netmail/2.msg");
  StoredMessage request = node.Message("Netmail/3.msg");
  EXPECT_EQ(sysop.text, MsgidLine("2:280/1", SerialOfDateField(sysop.DateTime)) +
                            "Deleting A.AREA from 2:290/7\r\r1 area removed" + kNetmailClosing);
  EXPECT_EQ(request.text,
            MsgidLine("2:280/1", NextSerial(SerialOfDateField(sysop.DateTime), request.DateTime)) +
                "-A.AREA\r" + kNetmailClosing);
}

// Zero is written as a word and only 1 takes the singular.
TEST(RemovedCountText, CountsAreasInWords) {
  EXPECT_EQ(RemovedCountText(0), "No areas removed");
  EXPECT_EQ(RemovedCountText(1), "1 area removed");
  EXPECT_EQ(RemovedCountText(2), "2 areas removed");
  EXPECT_EQ(RemovedCountText(10), "10 areas removed");
}

}  // namespace
}  // namespace echoreap::testing

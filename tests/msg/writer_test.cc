// The stored-message writer through the library: the number search with its
// cache and result codes, the file names, the header and the first control
// lines, and the numbers it must never take.
#include "msg/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/control.h"
#include "msg/msg_fixture.h"
#include "run/report.h"

namespace echoreap::testing {
namespace {

// One directory listing and what the number search must make of it. A result of 0 means that a
// message file was seen, even if its name gives no number and the cache stays 0; -2 means that the
// directory is there but holds no message file.
struct SearchCase {
  const char* what;
  std::vector<std::string> files;  // empty files put into the directory
  std::vector<std::string> dirs;   // subdirectories
  int result;
  int cache;
};

// The cache must end at the highest usable number, not at the last name read. With 6.msg,
// 40000.msg and -5.msg it ends at 6: 40000 is above 32767, the top of the signed 16-bit cache, and
// -5 is no message number.
TEST(HighestMessageNumber, FindsTheHighestNumberAmongTheMessageFiles) {
  const SearchCase cases[] = {
      {"empty directory", {}, {}, -2, 0},
      {"no message file", {"7.txt", "8.msg.bak", "9.msgx"}, {}, -2, 0},
      {"leading zeros, a name without number",
       {"1.Msg", "7.Msg", "0012.Msg", "README.Msg"},
       {},
       0,
       12},
      {"only names without number", {"README.Msg"}, {}, 0, 0},
      {"both spellings of the extension", {"5.msg", "9.MSG", "3.mSg"}, {}, 0, 9},
      {"directories are not messages", {"4.msg"}, {"30.msg"}, 0, 4},
      {"numbers beyond 16 bits are left out",
       {"6.msg", "40000.msg", "99999999999999999999.msg", "-5.msg"},
       {},
       0,
       6},
      {"the top of the range", {"32767.msg", "11.msg"}, {}, 0, 32767},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    for (const std::string& f : c.files) dir.Write("Mail/" + f, "");
    // Needed for the cases that write no files: without the directory the search would answer -3,
    // the code for a missing one, instead of -2.
    dir.MakeDir("Mail");
    for (const std::string& d : c.dirs) dir.MakeDir("Mail/" + d);
    // Zero stands for a cache not yet filled. Any number left from the previous case would be
    // taken as the answer and the directory would not be searched.
    std::int16_t cache = 0;
    EXPECT_EQ(HighestMessageNumber(dir.path() + "/Mail\\", cache), c.result);
    EXPECT_EQ(cache, c.cache);
  }
}

TEST(HighestMessageNumber, ReportsAMissingDirectoryAndTrustsAFilledCache) {
  ScratchDir dir;
  std::int16_t cache = 0;
  // A missing directory has its own code, apart from the -2 of an empty one, and leaves the cache
  // at 0, so a later call searches again.
  EXPECT_EQ(HighestMessageNumber(dir.path() + "/Missing\\", cache), -3);
  EXPECT_EQ(cache, 0);

  // This file gives the shortcut away: had the call below searched, the cache would change from 4
  // to 50.
  dir.Write("Mail/50.msg", "");
  cache = 4;  // a filled cache is the answer: no search, not even of a missing directory
  EXPECT_EQ(HighestMessageNumber(dir.path() + "/Mail\\", cache), 0);
  EXPECT_EQ(cache, 4);
  EXPECT_EQ(HighestMessageNumber(dir.path() + "/Missing\\", cache), 0);
  EXPECT_EQ(cache, 4);
}

// In an empty directory the search finds nothing and the first message gets 2, so number 1 stays
// unused. From then on the cache alone counts: 2, then 3, then 4.
TEST(CreateMessage, NumbersFromTwoAndGoesOnFromTheCacheWithoutASecondSearch) {
  LibraryNode node;
  std::string dir = node.Dir("Netmail");
  node.Address("2:280/1", "2:280/1");
  // Requests name their link by a number counted from one, so the two requests below need two
  // entries.
  node.run.settings.ForwardLinks.resize(2);
  EXPECT_EQ(CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header), dir + "2.Msg");
  EXPECT_TRUE(node.run.files.IsOpen(kSysopSlot));
  EXPECT_EQ(node.run.state.MessageNumberCache, 2);

  node.tree.Write("Netmail/50.msg", "");  // appears after the search: not seen
  // The requests are created in reverse order of their links: the message number follows the order
  // of creation, so link 2 gets 3.Msg and link 1 gets 4.Msg.
  EXPECT_EQ(CreateMessage(node.run, dir, {MessageKind::kRequest, 2}, node.header), dir + "3.Msg");
  EXPECT_TRUE(node.run.files.IsOpen(RequestSlot(2)));
  EXPECT_EQ(CreateMessage(node.run, dir, {MessageKind::kRequest, 1}, node.header), dir + "4.Msg");
  for (int s : {kSysopSlot, RequestSlot(1), RequestSlot(2)}) node.run.files.CloseFile(s);
  // On the host the extension is spelled in lower case.
  node.Publish();
  EXPECT_EQ(node.tree.List("Netmail"),
            (std::vector<std::string>{"2.msg", "3.msg", "4.msg", "50.msg"}));
}

// Both addresses carry a zone and a point, so the test shows where each part ends up: net and node
// in the header's words, the points in control lines, and the own address in full in the
// identifier.
TEST(CreateMessage, WritesTheHeaderAndTheMessageIdentifierOfTheOwnAddress) {
  LibraryNode node;
  std::string dir = node.Dir("Netmail");
  // Debug mode is what makes the writer announce the file on the console; that line shows the
  // destination's net and node without zone 3 or point 6.
  node.run.settings.DebugMode = true;
  MessageHeader& h = node.header;
  h.toUserName = "Sam Sysop";
  h.subject = "Unused echo status report";
  h.Attribute = 257;
  node.Address("2:280/1.5", "3:290/7.6");
  node.run.settings.ForwardLinks.resize(1);
  CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header);
  node.run.files.CloseFile(kSysopSlot);
  EXPECT_EQ(node.console, "Creating " + dir + "2.Msg to 290 / 7 \n");

  StoredMessage m = node.Message("Netmail/2.msg");
  // The raw field is compared with its padding: 8 letters and 28 NULs fill its 36 bytes.
  EXPECT_EQ(m.fromField, std::string("Echoreap") + std::string(28, '\0'));
  EXPECT_EQ(m.toUserName, "Sam Sysop");
  EXPECT_EQ(m.subject, "Unused echo status report");
  // An assertion that stops the test, because the lines below cut the date at position 11: nine
  // characters of date, two blanks, then eight of time make 19.
  ASSERT_EQ(m.DateTime.size(), 19u);
  EXPECT_EQ(m.DateTime.substr(0, 11), "21 Dec 26  ");
  EXPECT_EQ(m.dateField[19], '\0');
  EXPECT_EQ(m.origNet, 280);
  EXPECT_EQ(m.origNode, 1);
  EXPECT_EQ(m.destNet, 290);
  EXPECT_EQ(m.destNode, 7);
  EXPECT_EQ(m.origZone + m.destZone + m.origPoint + m.destPoint, 0);
  EXPECT_EQ(m.timesRead + m.cost + m.replyTo + m.nextReply, 0);
  EXPECT_EQ(m.Attribute, 257);
  // The own point needs FMPT, the destination's TOPT; the identifier names
  // the own address with zone and point, and the serial of the same moment
  // the header's date shows.
  EXPECT_EQ(m.text,
            "\x01"
            "FMPT 5\r\x01TOPT 6\r" +
                MsgidLine("2:280/1.5", SerialOfDateField(m.DateTime)));
}

TEST(CreateMessage, GivesTheFanaticsReportItsAreaLineAndIdentifierOrProgramLine) {
  struct Case {
    const char* tag;
    bool no_control;
    std::string text;
  };
  const Case cases[] = {
      {"", false, "MSGID"},
      {"DEAD.AREAS", false, "AREA:DEAD.AREAS\rMSGID"},
      {"", true, kPidLine},
      {"DEAD.AREAS", true, "AREA:DEAD.AREAS\r" + kPidLine},
  };
  // The time of writing is known only once the message exists, so a case's text holds the word
  // MSGID where the full identifier line goes. The cases without control lines lack that word and
  // are compared as they stand.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + (c.no_control ? " NOCONTROL" : ""));
    LibraryNode node;
    std::string dir = node.Dir("Fan");
    node.run.settings.EchoAreaTag = c.tag;
    node.run.settings.NoControlLines = c.no_control;
    node.Address("2:280/1.5", "2:280/1.5");  // a point, yet no FMPT in echomail
    CreateMessage(node.run, dir, {MessageKind::kFanatics}, node.header);
    node.run.files.CloseFile(kFanaticsSlot);
    StoredMessage m = node.Message("Fan/2.msg");
    std::string expected = c.text;
    size_t at = expected.find("MSGID");
    if (at != std::string::npos) {
      expected.replace(at, 5, MsgidLine("2:280/1.5", SerialOfDateField(m.DateTime)));
    }
    EXPECT_EQ(m.text, expected);
  }
}

// INTL only towards a zone the control file named and that is not the own
// one; FMPT and TOPT only for points; never in the fanatics report.
TEST(CreateMessage, PutsTheRoutingLinesOfZonesAndPointsBeforeTheIdentifier) {
  struct Case {
    const char* own;
    const char* link;  // as written in the control file
    std::string request_lines, sysop_lines;
  };
  // The sysop message goes from the own address to the own address, so it has no INTL line and its
  // TOPT repeats the own point. From 1:280/1.5 to 1:280/5.2 the request says TOPT 2, the sysop
  // message TOPT 5.
  const Case cases[] = {
      {"2:280/1", "1:280/5", "\x01INTL 1:280/5 2:280/1\r", ""},
      {"2:280/1", "2:280/5", "", ""},
      {"2:280/1", "280/5", "", ""},  // zoneless: reads as zone 1, yet no INTL
      {"280/1", "2:280/5", "\x01INTL 2:280/5 1:280/1\r", ""},
      {"1:280/1.5", "1:280/5.2",
       "\x01"
       "FMPT 5\r\x01TOPT 2\r",
       "\x01"
       "FMPT 5\r\x01TOPT 5\r"},
      {"2:280/1.5", "1:280/5.2",
       "\x01INTL 1:280/5 2:280/1\r\x01"
       "FMPT 5\r\x01TOPT 2\r",
       "\x01"
       "FMPT 5\r\x01TOPT 5\r"},
      {"2:280/1", "1:280/5.0", "\x01INTL 1:280/5 2:280/1\r", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " to " + c.link);
    LibraryNode node;
    std::string dir = node.Dir("Netmail");
    Settings& s = node.run.settings;
    s.OwnAddress = c.own;
    ForwardLink link;
    std::string written;
    // The link goes through the control file's parser because the writer must know whether a zone
    // was written: 280/5 and 1:280/5 both read as zone 1, but just the second may lead to INTL.
    ASSERT_TRUE(ParseForwardList(std::string("a b ") + c.link + " PW", &link, &written));
    s.ForwardLinks = {link};
    node.Address(c.own, c.own);
    CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header);
    // Both messages share one header, so it is addressed anew between the two calls.
    node.Address(c.own, link.Address);
    CreateMessage(node.run, dir, {MessageKind::kRequest, 1}, node.header);
    node.run.files.CloseFile(kSysopSlot);
    node.run.files.CloseFile(RequestSlot(1));

    // The identifier carries the address as FormatAddress writes it after parsing, not as the case
    // spells it, which matters for the zoneless 280/1.
    std::string own_normal = c.own;
    NodeAddress parsed;
    ParseAddress(own_normal, parsed);
    FormatAddress(own_normal, parsed);
    StoredMessage sysop = node.Message("Netmail/2.msg");
    StoredMessage request = node.Message("Netmail/3.msg");
    EXPECT_EQ(sysop.text, c.sysop_lines + MsgidLine(own_normal, SerialOfDateField(sysop.DateTime)));
    // The two messages are usually written within the same second and would then get the same
    // serial from the clock. The request's expected serial is therefore at least one above that of
    // the sysop message.
    EXPECT_EQ(request.text,
              c.request_lines + MsgidLine(own_normal, NextSerial(SerialOfDateField(sysop.DateTime),
                                                                 request.DateTime)));
    EXPECT_EQ(request.origZone + request.destZone + request.origPoint + request.destPoint, 0);
  }
}

// The search reports 1 as the highest number, so the writer tries 2 first. A directory, a dangling
// link and a FIFO occupy 2, 3 and 4, and the message ends up as 5. The FIFO is spelled 4.MSG, so a
// name differing only in case counts as taken too.
TEST(CreateMessage, PassesOverEntriesTheSearchDoesNotReportAndLeavesThemAlone) {
  LibraryNode node;
  std::string dir = node.Dir("Netmail");
  node.tree.Write("Netmail/1.msg", "one");
  node.tree.MakeDir("Netmail/2.msg");
  node.tree.Write("Netmail/2.msg/inside", "kept");
  // The link's target does not exist: a creation that followed the link would make a file called
  // nowhere, which is checked for below.
  ASSERT_EQ(symlink("nowhere", node.tree.At("Netmail/3.msg").c_str()), 0);
  ASSERT_EQ(mkfifo(node.tree.At("Netmail/4.MSG").c_str(), 0644), 0);
  node.Address("2:280/1", "2:280/1");
  EXPECT_EQ(CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header), dir + "5.Msg");
  node.run.files.CloseFile(kSysopSlot);
  node.Publish();
  EXPECT_EQ(node.tree.Read("Netmail/1.msg"), "one");
  EXPECT_EQ(node.tree.Read("Netmail/2.msg/inside"), "kept");
  char target[16] = {};
  // readlink returns the length of the target, 7 for nowhere, and adds no NUL. The zeroed buffer,
  // with one byte held back, ends the text for the comparison after it.
  EXPECT_EQ(readlink(node.tree.At("Netmail/3.msg").c_str(), target, sizeof target - 1), 7);
  EXPECT_STREQ(target, "nowhere");
  EXPECT_FALSE(node.tree.Exists("nowhere"));
  struct stat st;
  ASSERT_EQ(lstat(node.tree.At("Netmail/4.MSG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_FALSE(node.tree.Exists("Netmail/4.msg"));
  EXPECT_GE(node.tree.Read("Netmail/5.msg").size(), 190u);
}

// Three ways to run out: the last number is used up by this run, it was already taken on disk, or
// there is no directory to number in.
TEST(CreateMessage, StopsTheRunWhenNoNumberIsLeftOrTheDirectoryIsMissing) {
  {
    LibraryNode node;
    std::string dir = node.Dir("Netmail");
    // One below the top, so that the first message still gets 32767 and the next would need 32768,
    // which a signed 16-bit number cannot hold.
    node.tree.Write("Netmail/32766.msg", "");
    node.Address("2:280/1", "2:280/1");
    node.run.settings.ForwardLinks.resize(1);
    EXPECT_EQ(CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header), dir + "32767.Msg");
    node.console.clear();
    EXPECT_THROW(CreateMessage(node.run, dir, {MessageKind::kRequest, 1}, node.header),
                 FatalExitSignal);
    EXPECT_EQ(node.console, "Error!  No free message number in " + dir + "\n");
    node.run.files.CloseFile(kSysopSlot);
    node.Publish();
    // The failed request leaves no file behind, while the message created before the stop still
    // gets its name.
    EXPECT_EQ(node.tree.List("Netmail"), (std::vector<std::string>{"32766.msg", "32767.msg"}));
  }
  {
    LibraryNode node;
    std::string dir = node.Dir("Netmail");
    node.tree.Write("Netmail/32767.Msg", "top");
    node.Address("2:280/1", "2:280/1");
    EXPECT_THROW(CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header), FatalExitSignal);
    EXPECT_EQ(node.console, "Error!  No free message number in " + dir + "\n");
    EXPECT_EQ(node.tree.List("Netmail"), (std::vector<std::string>{"32767.Msg"}));
    EXPECT_EQ(node.tree.Read("Netmail/32767.Msg"), "top");
  }
  {
    LibraryNode node;
    // Only the text of the path is built here; the directory stays uncreated, and the writer must
    // not create it either.
    std::string dir = node.Dir("Missing", false);
    node.Address("2:280/1", "2:280/1");
    EXPECT_THROW(CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header), FatalExitSignal);
    std::string host_dir = dir;
    host_dir.pop_back();  // the backslash after it
    // The message names the directory twice: first as the run spells it, with the backslash, then
    // as the host path given to the system, without it.
    EXPECT_EQ(node.console, "Error!  Unable to create messages in " + dir +
                                "\nNo such file or directory: " + host_dir + "\n");
    EXPECT_FALSE(node.tree.Exists("Missing"));
  }
}

TEST(CreateMessage, CreatesAreaFixRequestsForTheirOwnerOnly) {
  LibraryNode node;
  std::string dir = node.Dir("Netmail");
  node.Address("2:280/1", "2:280/1");
  node.run.settings.ForwardLinks.resize(1);
  // A fixed mask makes the expected modes independent of the environment: an ordinary file asked
  // for with 0666 becomes 0644 under 022. The request's 0600 cannot come from this mask, so the
  // writer has to ask for it.
  mode_t mask = umask(022);
  CreateMessage(node.run, dir, {MessageKind::kSysop}, node.header);
  CreateMessage(node.run, dir, {MessageKind::kRequest, 1}, node.header);
  // The mask belongs to the whole process, so it is put back as soon as both files exist, before a
  // failing assertion could leave the test early.
  umask(mask);
  node.run.files.CloseFile(kSysopSlot);
  node.run.files.CloseFile(RequestSlot(1));
  struct stat report, request;
  // The messages get their final names here, so the stat calls must come after it.
  node.Publish();
  ASSERT_EQ(stat(node.tree.At("Netmail/2.msg").c_str(), &report), 0);
  ASSERT_EQ(stat(node.tree.At("Netmail/3.msg").c_str(), &request), 0);
  EXPECT_EQ(report.st_mode & 0777, 0644u);
  EXPECT_EQ(request.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace echoreap::testing

// What a retirement may delete of an area's storage: never anything in a
// directory that holds a file of the node (also one not created yet, also
// the target of a link), in the netmail and fanatics directories or in any
// directory above them, however the storage path names them; in a *.MSG
// directory only when it holds nothing but message and lastread files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "retire/retire_area.h"
#include "run/context.h"
#include "support/node.h"

namespace echoreap {
namespace {

using testing::ScratchDir;

TEST(ProtectedDirectories, NodeFilesTheirDirectoriesAndAllAbove) {
  ScratchDir node;
  node.Write("tosser/AREAS.BBS", "; areas\r\n");
  node.MakeDir("tosser/sub");
  node.MakeDir("logs/sub");  // the log file is created by the run
  node.Write("origins/Origin", "The Example Node\r\n");
  node.MakeDir("fan");
  ASSERT_EQ(symlink(node.At("origins/Origin").c_str(), node.At("fan/Origin").c_str()), 0);
  node.MakeDir("mail/net");
  node.MakeDir("msgs/area");
  ASSERT_EQ(symlink(node.At("tosser").c_str(), node.At("tl").c_str()), 0);

  echoreap::Run run;
  run.settings.AreasFile = node.At("tosser/AREAS.BBS");
  run.settings.LogFile = node.At("logs/sub/ECHOREAP.LOG");
  run.settings.FanaticsDir = node.At("fan") + "\\";
  run.settings.NetmailDir = node.At("mail/net") + "\\";
  const std::string root = node.path();
  struct Case {
    std::string path;
    bool is_protected;
  } cases[] = {
      {root + "/tosser", true},          // holds the areas file
      {root + "/TOSSER", true},          // the same, spelled in capitals
      {root + "/msgs/../tosser", true},  // the same, reached from elsewhere
      {root + "/tl", true},              // the same, through a link
      {root + "\\logs\\sub\\", true},    // would hold the log file
      {root + "/logs", true},            // above it
      {root + "/fan", true},             // the fanatics directory
      {root + "/origins", true},         // holds what the origin file's link leads to
      {root + "/mail/net", true},        // the netmail directory
      {root + "/mail", true},            // above it
      {root, true},                      // above all of them
      {"/", true},
      {root + "/tosser/sub", false},  // below a protected directory
      {root + "/msgs/area", false},
      {root + "/msgs", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsProtectedDirectory(run, c.path), c.is_protected) << c.path;
  }
}

TEST(MessageStorageNames, MessagesAndLastreadFilesOnly) {
  for (const char* name : {"1.MSG", "1.msg", "0001.Msg", "32767.MSG", "99999.msg", "LASTREAD",
                           "lastread", "LastRead.Bbs", "LASTREAD.DAT", "LASTREAD."}) {
    EXPECT_TRUE(IsMessageStorageName(name)) << name;
  }
  for (const char* name : {"", ".MSG", "MSG", "1", "1.MS", "1.MSGX", "1.MSG.BAK", "1a.msg",
                           "a1.msg", "-1.msg", "1 .msg", "LASTREAD.DAT.OLD", "LASTREADS", "LASTREA",
                           "OLDLASTREAD", "AREAS.BBS", "TOSSER.CFG", "1.Sqb"}) {
    EXPECT_FALSE(IsMessageStorageName(name)) << name;
  }
}

}  // namespace
}  // namespace echoreap

// A program that changes the areas file while a run works on it (a tosser
// adding an area): the run is called step by step here, the change made
// between the scan and the closing. The areas file is replaced only while
// it is the file the scan read; otherwise the run rolls back, and the next
// run sees the new line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "config/control.h"
#include "config/settings.h"
#include "retire/close.h"
#include "retire/queue_file.h"
#include "retire/scan.h"
#include "run/report.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kAreas =
    CrLf({"; areas", "#MSG\\GONE GONE 2:280/2", "#MSG\\BUSY BUSY 2:280/2 2:280/3"});
const std::string kAdded = "#MSG\\NEW NEW 2:280/2 2:280/3\r\n";

class AreasChangeTest : public ConfigTest {
 protected:
  void MakeNode() {
    // The control file names the file in small letters: the messages show
    // the name as configured.
    node_.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL NETMAIL", "AREASFILE areas.bbs",
                                     "FORWARD_LIST 1 FILE 2:280/2 SECRET"}));
    node_.Write("AREAS.BBS", kAreas);
    node_.Write("MSG/GONE/1.msg", "mail");
    node_.MakeDir("NETMAIL");
  }
  // The run up to the end of the scan, then `change`, then the closing.
  int RunWithChange(const std::string& tail, const std::function<void()>& change) {
    echoreap::Run& r = NewRun(tail);
    try {
      ReadControlFile(r);
      ReadSettingsFile(r);
      CompleteSettings(r);
      KillQueue queue;
      ReadKillQueue(r, queue);
      ScanAreasFile(r, queue);
      change();
      return CloseRun(r, queue);
    } catch (const FatalExitSignal&) {
      RollBack(r);
      return 1;
    }
  }
};

void Append(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

TEST_F(AreasChangeTest, ALineAddedDuringTheRunIsNeverLost) {
  struct Case {
    std::string how;
    std::function<void(const ScratchDir&)> change;
  };
  const Case cases[] = {
      {"appended in place", [](const ScratchDir& node) { Append(node.At("AREAS.BBS"), kAdded); }},
      {"written to a new file put in its place",
       [](const ScratchDir& node) {
         node.Write("AREAS.NEW", kAreas + kAdded);
         ASSERT_EQ(rename(node.At("AREAS.NEW").c_str(), node.At("AREAS.BBS").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    for (const std::string tail : {"-I", "-I -N"}) {
      SCOPED_TRACE(c.how + ", " + tail);
      MakeNode();
      int status = RunWithChange(tail, [&] { c.change(node_); });
      EXPECT_EQ(status, 1);
      EXPECT_EQ(ConsoleLines().back(),
                "Error!  areas.bbs changed during the run; areas.bbs left unchanged");
      EXPECT_EQ(node_.Read("AREAS.BBS"), kAreas + kAdded);
      EXPECT_FALSE(node_.Exists("areas.Bak"));
      EXPECT_TRUE(node_.List("NETMAIL").empty());
      EXPECT_FALSE(node_.Exists("Echoreap.$$$"));
      EXPECT_FALSE(node_.Exists("Echoreap.Jnl"));
    }
    // The next run reads the file with the new line and keeps it.
    ProgramResult next = RunEchoreapIn(node_.path(), {"-I"});
    EXPECT_EQ(next.status, 2) << next.output;
    EXPECT_EQ(node_.Read("AREAS.BBS"),
              CrLf({"; areas", "#MSG\\BUSY BUSY 2:280/2 2:280/3"}) + kAdded);
    EXPECT_EQ(node_.Read("areas.Bak"), kAreas + kAdded);
    std::remove(node_.At("areas.Bak").c_str());
    for (const std::string& name : node_.List("NETMAIL")) {
      std::remove(node_.At("NETMAIL/" + name).c_str());
    }
  }
}

}  // namespace
}  // namespace echoreap::testing

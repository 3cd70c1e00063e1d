// The locks of a run taken in-process: what the lock file holds while the
// run has it, and a second run lock refused while the first is held.
#include "app/locks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "config/config_fixture.h"
#include "run/context.h"
#include "run/report.h"

namespace echoreap::testing {
namespace {

using LocksTest = ConfigTest;

TEST_F(LocksTest, TheLockFileHoldsTheRunsProcessIdWhileItIsHeld) {
  settings().LockFile = "FIDO\\areas.bbs.lock";
  node_.MakeDir("FIDO");
  {
    RunLocks locks;
    TakeTosserLock(run(), locks);
    EXPECT_EQ(node_.Read("FIDO/areas.bbs.lock"), std::to_string(getpid()) + "\n");
  }
  EXPECT_FALSE(node_.Exists("FIDO/areas.bbs.lock"));
  // A dry run does not take it.
  settings().DryRun = true;
  run().files.SetDryRun(true);
  RunLocks locks;
  TakeTosserLock(run(), locks);
  EXPECT_FALSE(node_.Exists("FIDO/areas.bbs.lock"));
}

TEST_F(LocksTest, ASecondRunLockIsRefusedWhileTheFirstIsHeld) {
  auto first = std::make_unique<RunLocks>();
  ASSERT_EQ(TakeRunLock(run(), *first), 0);
  EXPECT_TRUE(node_.Exists("Echoreap.Lck"));
  RunLocks second;
  EXPECT_EQ(TakeRunLock(run(), second), 1);
  EXPECT_EQ(ConsoleLines().back(), "Error!  Echoreap is already running here");
  first.reset();
  EXPECT_FALSE(node_.Exists("Echoreap.Lck"));
  EXPECT_EQ(TakeRunLock(run(), second), 0);
}

}  // namespace
}  // namespace echoreap::testing

/*
 * Runs the program in an empty directory and expects status 1 with the control file message on its
 * own line.
 */
#include <gtest/gtest.h>

#include "support/node.h"

namespace echoreap::testing {
namespace {

TEST(RunSmoke, NoControlFileStopsWithStatusOne) {
  ScratchDir node;
  ProgramResult r = RunEchoreapIn(node.path(), {}, {.fake_time = "2026-12-21 17:03:32"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\nCould not read AreaFix.Ctl file\n"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace echoreap::testing

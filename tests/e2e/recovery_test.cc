// A run that finds what an interrupted run left: hidden message files and
// the journal written just before the areas file was replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kRequest = "a finished request of the interrupted run";

void MakeQuietNode(const ScratchDir& node) {
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL Netmail", "AREASFILE Areas.Bbs",
                                  "FORWARD_LIST a b 2:280/5 SECRET"}));
  node.Write("Areas.Bbs", CrLf({"; areas", "#Msg\\Used USED 2:280/5 2:280/9"}));
  node.Write("Netmail/.echoreap-7.tmp", kRequest);
}

// A journal's closing line: "SUM " and the 64-bit FNV-1a hash of every byte
// before it in sixteen lower-case hexadecimal digits.
std::string Sealed(const std::string& body) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : body) hash = (hash ^ c) * 0x100000001b3ULL;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return body + "SUM " + digits + "\n";
}

std::string JournalFor(const ScratchDir& node, unsigned long long dev, unsigned long long ino) {
  return Sealed("AREAS " + std::to_string(dev) + " " + std::to_string(ino) + "\nMSG 7 " +
                node.At("Netmail/.echoreap-7.tmp") + "\n");
}

TEST(Recovery, NamesTheMessagesOfARunKilledAfterItReplacedTheAreasFile) {
  ScratchDir node;
  MakeQuietNode(node);
  // The journal names an areas file that is no longer there: the
  // replacement happened, the naming of the messages did not.
  node.Write("Echoreap.Jnl", JournalFor(node, 0, 0));
  ProgramResult r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nWarning: Finished the messages of an interrupted run\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(node.Read("Netmail/7.msg"), kRequest);
  EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{"7.msg"}));
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
}

TEST(Recovery, RemovesTheMessagesOfARunKilledBeforeTheReplacement) {
  ScratchDir node;
  MakeQuietNode(node);
  struct stat st;
  ASSERT_EQ(stat(node.At("Areas.Bbs").c_str(), &st), 0);
  node.Write("Echoreap.Jnl", JournalFor(node, st.st_dev, st.st_ino));
  node.Write("Netmail/.echoreap-8.tmp", "a message begun without a journal");
  ProgramResult r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("interrupted"), std::string::npos);
  EXPECT_TRUE(node.List("Netmail").empty());
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
}

TEST(Recovery, ADryRunLeavesWhatItFindsAlone) {
  ScratchDir node;
  MakeQuietNode(node);
  node.Write("Echoreap.Jnl", JournalFor(node, 0, 0));
  auto before = node.Snapshot();
  ProgramResult r = RunEchoreapIn(node.path(), {"-N"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(node.Snapshot(), before);
}

}  // namespace
}  // namespace echoreap::testing

// A run that finds what an interrupted run left: hidden message files and
// the journal written just before the areas file was replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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

// A journal may only name the hidden messages this program writes in the
// netmail and fanatics directories. Entries naming anything else (a
// directory or a file elsewhere, a hidden name of the right form elsewhere,
// another name in the netmail directory, a link to a file elsewhere) are
// ignored with a warning, whether the journal says the areas file was
// replaced (the messages would be named) or not (they would be removed).
TEST(Recovery, EntriesThatAreNotOwnPendingMessagesAreNeverTouched) {
  for (bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "areas file replaced" : "areas file not replaced");
    ScratchDir node;
    MakeQuietNode(node);
    node.Write("Outside/file", "a file of another program");
    node.Write("Outside/.echoreap-5.tmp", "hidden, but not in the netmail directory");
    node.MakeDir("Outside/dir");
    node.Write("Netmail/notes.txt", "the sysop's notes");
    ASSERT_EQ(symlink(node.At("Outside/file").c_str(), node.At("Netmail/.echoreap-8.tmp").c_str()),
              0);
    const std::vector<std::pair<int, std::string>> foreign = {
        {5, node.At("Outside/dir")},
        {6, node.At("Outside/file")},
        {5, node.At("Outside/.echoreap-5.tmp")},
        {5, node.At("Netmail/notes.txt")},
        {8, node.At("Netmail/.echoreap-8.tmp")},
    };
    struct stat st;
    ASSERT_EQ(stat(node.At("Areas.Bbs").c_str(), &st), 0);
    std::string body =
        replaced ? "AREAS 0 0\n"
                 : "AREAS " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + "\n";
    for (const auto& [number, path] : foreign) {
      body += "MSG " + std::to_string(number) + " " + path + "\n";
    }
    body += "MSG 7 " + node.At("Netmail/.echoreap-7.tmp") + "\n";
    node.Write("Echoreap.Jnl", Sealed(body));
    ProgramResult r = RunEchoreapIn(node.path(), {});
    EXPECT_EQ(r.status, 0) << r.output;
    for (const auto& [number, path] : foreign) {
      EXPECT_NE(r.output.find("\nWarning: Ignored the entry " + path + " of Echoreap.Jnl\n"),
                std::string::npos)
          << path << "\n"
          << r.output;
    }
    EXPECT_EQ(node.Read("Outside/file"), "a file of another program");
    EXPECT_EQ(node.Read("Outside/.echoreap-5.tmp"), "hidden, but not in the netmail directory");
    EXPECT_TRUE(node.Exists("Outside/dir"));
    EXPECT_EQ(node.Read("Netmail/notes.txt"), "the sysop's notes");
    std::vector<std::string> netmail = {"notes.txt"};
    if (replaced) netmail.insert(netmail.begin(), "7.msg");
    EXPECT_EQ(node.List("Netmail"), netmail);
    EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
  }
}

// A journal whose checksum fails, or one without it, is not acted on: it
// stays, and so do the hidden messages, which may be what an interrupted
// run still owes an uplink.
TEST(Recovery, ADamagedJournalIsIgnoredAndLeftWithItsMessages) {
  ScratchDir node;
  MakeQuietNode(node);
  std::string sealed = JournalFor(node, 0, 0);
  std::string flipped = sealed;
  flipped[flipped.find("MSG 7")] = 'N';
  const std::string journals[] = {
      flipped,                                // a byte changed
      sealed.substr(0, sealed.find("SUM ")),  // the checksum line cut off
      sealed.substr(0, sealed.size() - 1),    // the last line end lost
  };
  for (const std::string& journal : journals) {
    SCOPED_TRACE(journal);
    node.Write("Echoreap.Jnl", journal);
    ProgramResult r = RunEchoreapIn(node.path(), {});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nWarning: Ignored Echoreap.Jnl, which is damaged\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(node.Read("Echoreap.Jnl"), journal);
    EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{".echoreap-7.tmp"}));
  }
}

// When a message of the interrupted run cannot be named (its rename is
// refused), the journal and that message stay, the run says a later run
// will try again and ends with status 1 before it does anything else; the
// next run names it.
TEST(Recovery, AMessageThatCannotBeNamedStaysForALaterRun) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  ScratchDir node;
  MakeQuietNode(node);
  node.Write("Areas.Bbs",
             CrLf({"; areas", "#Msg\\Used USED 2:280/5 2:280/9", "#Msg\\Idle IDLE 2:280/5"}));
  const std::string journal = JournalFor(node, 0, 0);
  node.Write("Echoreap.Jnl", journal);
  auto before = node.Snapshot();
  ProgramOptions refused;
  refused.strace = {"-e", "inject=renameat2:error=EACCES"};
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"}, refused);
  EXPECT_EQ(r.status, 1);
  const std::string warning =
      "Warning: Could not name the messages of an interrupted run; a later run will try again\n";
  ASSERT_GE(r.output.size(), warning.size()) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - warning.size()), warning) << r.output;
  EXPECT_EQ(node.Snapshot(), before);  // IDLE is still there, and nothing was queued

  r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(node.Read("Netmail/7.msg"), kRequest);
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
}

}  // namespace
}  // namespace echoreap::testing

// A run that finds what an interrupted run left: hidden message files and
// the journal written just before the areas file was replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kRequest = "a finished request of the interrupted run";
const std::string kAreas = CrLf({"; areas", "#Msg\\Used USED 2:280/5 2:280/9"});

void MakeQuietNode(const ScratchDir& node) {
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "NETMAIL Netmail", "AREASFILE Areas.Bbs",
                                  "FORWARD_LIST a b 2:280/5 SECRET"}));
  node.Write("Areas.Bbs", kAreas);
  node.Write("Netmail/.echoreap-7.tmp", kRequest);
}

// "dev ino size" of a file, as a journal names it; "0 0 0" for none.
std::string IdentityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "0 0 0";
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
         std::to_string(st.st_size);
}

// The journal of a run that replaced Areas.Bbs, whose old file had the
// identity `old_file` and whose new one `new_file`, retiring `retired`, and
// left the request 7 hidden.
std::string JournalFor(const ScratchDir& node, const std::string& old_file,
                       const std::string& new_file, const std::vector<std::string>& retired = {}) {
  std::string body = "REPLACE " + old_file + " " + new_file + " " + node.At("Areas.Bbs") + "\n";
  for (const std::string& tag : retired) body += "RETIRED " + tag + "\n";
  return SealedJournal(body + "MSG 7 " + node.At("Netmail/.echoreap-7.tmp") + "\n");
}

const std::string kFinished = "\nWarning: Finished the messages of an interrupted run\n";
const std::string kWithdrawn =
    "\nWarning: The areas file changed after an interrupted run; its requests were withdrawn\n";

// What the file at the areas file's name is to the journal decides: the new
// file (the replacement happened), another file the tosser wrote since that
// lists none of the retired areas, or a journal of the older form that names
// only the old file: the messages are named and count as sent by this run
// (status 2). The old file (the run was cut off before the replacement):
// they are removed without a word. Another file that lists a retired area
// again: they are withdrawn with a warning.
TEST(Recovery, TheFileAtTheAreasFilesNameDecidesWhetherTheMessagesAreNamed) {
  enum Kind { kNewFile, kOtherWithout, kOlderForm, kOldFile, kOtherWith };
  struct Case {
    const char* name;
    Kind kind;
    bool named;
  };
  const Case cases[] = {
      {"the new file", kNewFile, true},
      {"another file without the retired areas", kOtherWithout, true},
      {"a journal of the older form, another file", kOlderForm, true},
      {"the old file", kOldFile, false},
      {"another file with a retired area", kOtherWith, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    MakeQuietNode(node);
    const std::string now = IdentityOf(node.At("Areas.Bbs"));
    std::string journal;
    switch (c.kind) {
      case kNewFile:
        journal = JournalFor(node, "1 1 1", now, {"IDLE"});
        break;
      case kOtherWithout:
        journal = JournalFor(node, "1 1 1", "2 2 2", {"IDLE"});
        break;
      case kOlderForm:
        journal = SealedJournal("AREAS 0 0\nMSG 7 " + node.At("Netmail/.echoreap-7.tmp") + "\n");
        break;
      case kOldFile:
        journal = JournalFor(node, now, "2 2 2", {"IDLE"});
        break;
      case kOtherWith:
        journal = JournalFor(node, "1 1 1", "2 2 2", {"USED"});
        break;
    }
    node.Write("Echoreap.Jnl", journal);
    node.Write("Netmail/.echoreap-8.tmp", "a message begun without a journal");
    ProgramResult r = RunEchoreapIn(node.path(), {});
    EXPECT_EQ(r.status, c.named ? 2 : 0) << r.output;
    EXPECT_EQ(r.output.find(kFinished) != std::string::npos, c.named) << r.output;
    EXPECT_EQ(r.output.find(kWithdrawn) != std::string::npos, c.kind == kOtherWith) << r.output;
    if (c.kind == kOldFile) {
      EXPECT_EQ(r.output.find("interrupted"), std::string::npos);
    }
    if (c.named) {
      EXPECT_EQ(node.Read("Netmail/7.msg"), kRequest);
      EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{"7.msg"}));
    } else {
      EXPECT_TRUE(node.List("Netmail").empty());
    }
    EXPECT_EQ(node.Read("Areas.Bbs"), kAreas);
    EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
  }
}

// A run killed after its journal, before the replacement; then the tosser
// renames a new areas file over the old one (crashmail's auto-add). The
// next run withdraws the killed run's request and retires the area itself:
// one request, one SysOp report.
TEST(Recovery, AnAreasFileRewrittenAfterAnInterruptedRunWithdrawsItsRequests) {
  ScratchDir node;
  MakeQuietNode(node);
  const std::string areas =
      CrLf({"; areas", "#Msg\\Idle IDLE 2:280/5", "#Msg\\New NEW 2:280/5 2:280/9"});
  node.Write("Areas.Bbs", CrLf({"; areas", "#Msg\\Idle IDLE 2:280/5"}));
  const std::string old_file = IdentityOf(node.At("Areas.Bbs"));
  node.Write("Echoreap.Jnl", JournalFor(node, old_file, "2 2 2", {"IDLE"}));
  node.Write("Areas.new", areas);
  ASSERT_EQ(rename(node.At("Areas.new").c_str(), node.At("Areas.Bbs").c_str()), 0);
  ProgramResult r = RunEchoreapIn(node.path(), {"-I"});
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find(kWithdrawn + "Reading Areas.Bbs\nDeleting IDLE from 2:280/5\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{"2.msg", "3.msg"}));
  StoredMessage report, request;
  ASSERT_TRUE(ParseStoredMessage(node.Read("Netmail/2.msg"), &report));
  ASSERT_TRUE(ParseStoredMessage(node.Read("Netmail/3.msg"), &request));
  EXPECT_EQ(report.toUserName, "SysOp");
  EXPECT_EQ(request.toUserName, "AreaFix");
  EXPECT_EQ(node.Read("Areas.Bbs"), CrLf({"; areas", "#Msg\\New NEW 2:280/5 2:280/9"}));
}

// A recovered message takes a free number as new messages do: a number
// whose name stands in any letter case is taken, so 7.MSG makes it 8.msg.
TEST(Recovery, ARecoveredMessageTakesAFreeNumber) {
  ScratchDir node;
  MakeQuietNode(node);
  node.Write("Netmail/7.MSG", "the tosser's message 7");
  node.Write("Echoreap.Jnl", JournalFor(node, "1 1 1", IdentityOf(node.At("Areas.Bbs"))));
  ProgramResult r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(node.List("Netmail"), (std::vector<std::string>{"7.MSG", "8.msg"}));
  EXPECT_EQ(node.Read("Netmail/7.MSG"), "the tosser's message 7");
  EXPECT_EQ(node.Read("Netmail/8.msg"), kRequest);
}

// A damaged journal (a byte changed, its checksum line or its last line
// end lost) stops the run before it changes anything: the journal and the
// hidden messages it lists may be what an interrupted run still owes an
// uplink. A dry run stops the same way.
TEST(Recovery, ADamagedJournalStopsTheRunAndLosesNothing) {
  ScratchDir node;
  MakeQuietNode(node);
  node.Write("Areas.Bbs", CrLf({"; areas", "#Msg\\Idle IDLE 2:280/5"}));
  node.Write("Msg/Idle/1.msg", "mail of IDLE");
  std::string sealed = JournalFor(node, "1 1 1", "2 2 2", {"GONE"});
  std::string flipped = sealed;
  flipped[flipped.find("MSG 7")] = 'N';
  const std::string journals[] = {
      flipped,
      sealed.substr(0, sealed.find("SUM ")),
      sealed.substr(0, sealed.size() - 1),
  };
  const std::string error =
      "Error!  Echoreap.Jnl is damaged; check the messages it lists, then remove it\n";
  for (const std::string& journal : journals) {
    for (const char* dry : {"-N", ""}) {
      SCOPED_TRACE(journal + dry);
      node.Write("Echoreap.Jnl", journal);
      auto before = node.Snapshot();
      std::vector<std::string> args = {"-I"};
      if (*dry != '\0') args.push_back(dry);
      ProgramResult r = RunEchoreapIn(node.path(), args);
      EXPECT_EQ(r.status, 1);
      ASSERT_GE(r.output.size(), error.size()) << r.output;
      EXPECT_EQ(r.output.substr(r.output.size() - error.size()), error) << r.output;
      EXPECT_EQ(node.Snapshot(), before);
    }
  }
}

// The dry run foresees the recovery: while a journal waits it shows the
// real run's lines ("Finished ...", "Ignored ...", "... withdrawn"), the
// same message numbers (debug lines "Creating ..."), the same status, and
// changes nothing.
TEST(Recovery, TheDryRunForeseesTheRecovery) {
  struct Case {
    const char* name;
    bool replaced;  // the file at the name is the new one
    bool foreign;   // the journal lists a file that is no message of the run
  };
  const Case cases[] = {
      {"replaced", true, false},
      {"replaced, with a foreign entry", true, true},
      {"changed since", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir node;
    MakeQuietNode(node);
    node.Write("Areas.Bbs", CrLf({"; areas", "#Msg\\Idle IDLE 2:280/5"}));
    node.Write("Netmail/5.msg", "an earlier message");
    node.Write("Netmail/.echoreap-6.tmp", "a message begun without a journal");
    std::string body = "REPLACE 1 1 1 " +
                       (c.replaced ? IdentityOf(node.At("Areas.Bbs")) : std::string("2 2 2")) +
                       " " + node.At("Areas.Bbs") + "\nRETIRED IDLE\nMSG 7 " +
                       node.At("Netmail/.echoreap-7.tmp") + "\n";
    if (c.foreign) body += "MSG 9 " + node.At("Areas.Bbs") + "\n";
    node.Write("Echoreap.Jnl", SealedJournal(body));
    auto before = node.Snapshot();
    // One frozen moment for both runs: the debug lines name the time of day.
    const ProgramOptions at = Moment{2026, 12, 21}.Options();
    ProgramResult dry = RunEchoreapIn(node.path(), {"-I", "-B", "-N"}, at);
    EXPECT_EQ(node.Snapshot(), before);
    ProgramResult real = RunEchoreapIn(node.path(), {"-I", "-B"}, at);
    EXPECT_EQ(dry.status, real.status);
    const std::string first = "Dry run: nothing will be changed\n";
    ASSERT_EQ(dry.output.substr(0, first.size()), first);
    std::string shown = dry.output.substr(first.size());
    const std::string parameters = "Parameters: -I -B -N\n";
    ASSERT_NE(shown.find(parameters), std::string::npos) << shown;
    shown.replace(shown.find(parameters), parameters.size(), "Parameters: -I -B\n");
    EXPECT_EQ(shown, real.output);
    EXPECT_NE(real.output.find(c.replaced ? kFinished : kWithdrawn), std::string::npos)
        << real.output;
    // The report and the request follow the recovered message 7.
    EXPECT_NE(real.output.find(c.replaced ? "Creating Netmail\\8.Msg" : "Creating Netmail\\6.Msg"),
              std::string::npos)
        << real.output;
  }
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
    const std::string now = IdentityOf(node.At("Areas.Bbs"));
    std::string body = "REPLACE " + (replaced ? "1 1 1 " + now : now + " 2 2 2") + " " +
                       node.At("Areas.Bbs") + "\n";
    for (const auto& [number, path] : foreign) {
      body += "MSG " + std::to_string(number) + " " + path + "\n";
    }
    body += "MSG 7 " + node.At("Netmail/.echoreap-7.tmp") + "\n";
    node.Write("Echoreap.Jnl", SealedJournal(body));
    ProgramResult r = RunEchoreapIn(node.path(), {});
    EXPECT_EQ(r.status, replaced ? 2 : 0) << r.output;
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
  node.Write("Echoreap.Jnl", JournalFor(node, "1 1 1", IdentityOf(node.At("Areas.Bbs"))));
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
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(node.Read("Netmail/7.msg"), kRequest);
  EXPECT_FALSE(node.Exists("Echoreap.Jnl"));
}

}  // namespace
}  // namespace echoreap::testing

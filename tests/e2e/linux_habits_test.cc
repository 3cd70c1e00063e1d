// A node in the hands of a sysop used to Linux tools: options of other
// programs on the command line, files with LF line ends or mixed ones, an
// areas file made of two DOS files joined with cat. Nothing is read as what
// it is not: a word that is no option stops the run before it touches the
// node, and a file gives the same lines whatever its line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kHelp =
    "Command Options:\n"
    "\n"
    "-Aareas.bbs - force an alternate areas file\n"
    "-Lfilename  - Logging filespec (IE: -L\\Logs\\Echoreap.Log)\n"
    "-Dn - Set number of days to wait before deleting dead echos, or\n"
    "-I  - Delete them immediately\n"
    "-B  - Debugging mode, lots of useless stuff\n"
    "-N  - Dry run: show what would be done, change nothing\n"
    "-Q  - List the queue: what goes when, change nothing\n";

// The example node of examples/node, copied.
void CopyExampleNode(const ScratchDir& node) {
  std::filesystem::copy(std::string(ECHOREAP_SOURCE_DIR) + "/examples/node", node.path(),
                        std::filesystem::copy_options::recursive);
  std::filesystem::remove(node.At("NETMAIL/.keep"));
  std::filesystem::remove(node.At(".gitattributes"));
}

// Each command line runs on the example node, where an ordinary run
// retires areas at once once the day counter reads 0: a word that is no
// option of the program stops the run with status 1 after the banner, with
// the error line and the help, and no file of the node changes.
TEST(LinuxHabits, TheCommandLineIsReadStrictly) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string after_banner;  // the whole console after the banner
  } cases[] = {
      {{"--dry-run"}, 1, "Error!  Unknown option: --DRY-RUN\n" + kHelp},
      {{"--days=7"}, 1, "Error!  Unknown option: --DAYS=7\n" + kHelp},
      {{"-d", "7"}, 1, "Error!  Invalid day counter on the command line: -D\n" + kHelp},
      {{"-d7", "7"}, 1, "Error!  Unknown option: 7\n" + kHelp},
      {{"-Dseven"}, 1, "Error!  Invalid day counter on the command line: -DSEVEN\n" + kHelp},
      {{"-D2.5"}, 1, "Error!  Invalid day counter on the command line: -D2.5\n" + kHelp},
      {{"-x"}, 1, "Error!  Unknown option: -X\n" + kHelp},
      {{"-L", "Echoreap.Log"}, 1, "Error!  Unknown option: -L\n" + kHelp},
      {{"-N", "-B1"}, 1, "Error!  Unknown option: -B1\n" + kHelp},
      {{"AREAS.BBS"}, 1, "Error!  Unknown option: AREAS.BBS\n" + kHelp},
      {{"-?", "--bogus"}, 1, "Error!  Unknown option: --BOGUS\n" + kHelp},
      {{"-h"}, 0, kHelp},
      {{"--help"}, 0, kHelp},
      {{"/?"}, 0, kHelp},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    SCOPED_TRACE(words);
    ScratchDir node;
    CopyExampleNode(node);
    const Tree before = TreeOf(node);
    ProgramResult r = RunEchoreapIn(node.path(), c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output.substr(0, 1), "\n");  // the banner comes first
    EXPECT_EQ(AfterBanner(r.output), c.after_banner);
    EXPECT_EQ(TreeOf(node), before);
  }
  ScratchDir node;
  CopyExampleNode(node);
  const Tree before = TreeOf(node);
  ProgramResult r = RunEchoreapIn(node.path(), {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "Echoreap v0.20\n");
  EXPECT_EQ(TreeOf(node), before);
}

}  // namespace
}  // namespace echoreap::testing

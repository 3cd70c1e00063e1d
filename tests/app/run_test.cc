// The built program run in a scratch node directory: banner, help, the
// options read at start, the control file that cannot be read, an error no
// guarded operation catches, and the log of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/lock_holder.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

// Cuts at each newline and takes the rest of the text as a last line if it has no newline of its
// own. A closing newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> ConsoleLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Checks the six banner lines the output starts with; returns what follows.
std::string AfterBanner(const std::string& output) {
  std::vector<std::string> lines = ConsoleLines(output);
  // The checks below read lines[0] to lines[5], so shorter output has to leave here. The function
  // returns a value, which rules out the ASSERT macros; the failure is recorded and an empty rest
  // is returned instead.
  if (lines.size() < 6) {
    ADD_FAILURE() << "no banner in:\n" << output;
    return "";
  }
  EXPECT_EQ(lines[0], "");
  const std::string first = "Echoreap v0.20; delete unused echo areas";
  EXPECT_EQ(lines[1].substr(0, first.size()), first);
  EXPECT_GT(lines[1].size(), first.size()) << "the author credit follows the description";
  for (size_t k = 2; k <= 4; ++k) {
    // The indent grows by two blanks a line: k = 2, 3 and 4 ask for 2, 4 and 6. The test for a
    // non-blank right after it makes the indent exact, not just a minimum.
    size_t indent = 2 * (k - 1);
    EXPECT_EQ(lines[k].substr(0, indent), std::string(indent, ' ')) << lines[k];
    EXPECT_GT(lines[k].size(), indent) << "credit line " << k - 1;
    // The expectation above does not stop the function, so the index needs its own guard.
    if (lines[k].size() > indent) {
      EXPECT_NE(lines[k][indent], ' ') << lines[k];
    }
  }
  EXPECT_EQ(lines[5], "");
  size_t at = 0;
  // Steps past six newlines in the raw output instead of joining the split lines again, so the
  // callers compare the exact bytes, final newline included.
  for (int k = 0; k < 6; ++k) at = output.find('\n', at) + 1;
  return output.substr(at);
}

// True when `text` is four capital hexadecimal digits, a colon and four more.
bool IsAddress(const std::string& text) {
  // The length is tested first, so that text[4] exists. "12AB:00FF" passes; "12ab:00FF" fails on
  // its small letters.
  if (text.size() != 9 || text[4] != ':') return false;
  for (size_t i = 0; i < 9; ++i) {
    if (i != 4 && std::string("0123456789ABCDEF").find(text[i]) == std::string::npos) return false;
  }
  return true;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// A node that runs through: the control file, the areas file (its first
// line is never examined) and the netmail directory.
void WriteSmallNode(const ScratchDir& node) {
  node.Write("AreaFix.Ctl", CrLf({"ADDRESS 2:280/1", "SYSOP Joe Sysop", "NETMAIL netmail",
                                  "AREASFILE AREAS.BBS", "FORWARD_LIST x y 2:280/2 SECRET"}));
  node.Write("AREAS.BBS", CrLf({"; areas of 2:280/1"}));
  node.MakeDir("netmail");
}

TEST(ProgramStart, HelpFollowsTheBannerAndEndsWithStatusZero) {
  const std::string help =
      "Command Options:\n"
      "\n"
      "-Aareas.bbs - force an alternate areas file\n"
      "-Lfilename  - Logging filespec (IE: -L\\Logs\\Echoreap.Log)\n"
      "-Dn - Set number of days to wait before deleting dead echos, or\n"
      "-I  - Delete them immediately\n"
      "-B  - Debugging mode, lots of useless stuff\n";
  // Both markers are tried, and help is also asked for after another option. With -LRUN.LOG in
  // front, the snapshot comparison shows that no log was started before the help was printed.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-?"}, {"/?"}, {"-b", "-?"}, {"-LRUN.LOG", "-?"}}) {
    ScratchDir node;
    WriteSmallNode(node);
    // Taken after the node is filled, so a difference at the end can come only from the run.
    auto before = node.Snapshot();
    ProgramResult r = RunEchoreapIn(node.path(), args);
    EXPECT_EQ(r.status, 0) << args[0];
    std::string rest = AfterBanner(r.output);
    EXPECT_EQ(rest.substr(0, help.size()), help) << r.output;
    // Any further lines describe further options.
    for (const std::string& line : ConsoleLines(rest.substr(std::min(help.size(), rest.size())))) {
      // Taking a substring rather than the first character lets an empty line fail the comparison
      // without being indexed.
      EXPECT_EQ(line.substr(0, 1), "-") << r.output;
    }
    EXPECT_EQ(node.Snapshot(), before) << "a help run reads and writes nothing";
  }
}

TEST(ProgramStart, NoControlFileStopsWithStatusOneAndTheDebugOptionShowsWhy) {
  struct Case {
    std::vector<std::string> args;
    bool debug;
  } cases[] = {
      {{}, false},
      {{"-b"}, true},
      {{"/B"}, true},
      {{"-AC:\\FIDO\\AREAS-B.BBS"}, false},  // the -B inside the value is no option
      {{"-LRUN.LOG", "-D5", "-I"}, false},
  };
  for (const Case& c : cases) {
    ScratchDir node;
    // The directory is left empty, so the control file is missing in each case and the options
    // alone vary.
    ProgramResult r = RunEchoreapIn(node.path(), c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, 1) << shown;
    // The debug option adds one line in front; the other two lines are the same in every case. The
    // node path appears twice, once within the file's path and once as the current directory.
    EXPECT_EQ(AfterBanner(r.output),
              std::string(c.debug ? "File not found\n" : "") +
                  "Could not read AreaFix.Ctl file\nNo such file or directory: " + node.path() +
                  "/AreaFix.Ctl; Echoreap reads it from the current directory, " + node.path() +
                  ": start it in the directory that holds AreaFix.Ctl\n")
        << shown;
    EXPECT_TRUE(node.List().empty()) << shown;  // no log: none is known yet
  }
}

TEST(ProgramStart, AControlFileLockedByAnotherProgramIsAShareViolation) {
  ScratchDir node;
  WriteSmallNode(node);
  {
    // The holder lives in a block of its own, so that its life is over before the shared holder
    // below is made.
    LockHolder tosser(node.At("AreaFix.Ctl"), /*exclusive=*/true);
    ASSERT_TRUE(tosser.held());
    ProgramResult r = RunEchoreapIn(node.path(), {"-B"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(AfterBanner(r.output),
              "Share violation!\nCould not read AreaFix.Ctl file\nLocked by another program: " +
                  node.path() + "/AreaFix.Ctl; Echoreap reads it from the current directory, " +
                  node.path() + ": start it in the directory that holds AreaFix.Ctl\n");
  }
  {
    // Another reader does not keep it from the run.
    LockHolder reader(node.At("AreaFix.Ctl"), /*exclusive=*/false);
    ASSERT_TRUE(reader.held());
    ProgramResult r = RunEchoreapIn(node.path(), {});
    // The 29 characters are the length of this first line with its newline. Seeing it in place of
    // the share violation is enough; what the run prints afterwards does not matter here.
    EXPECT_EQ(AfterBanner(r.output).substr(0, 29), "Reading AreaFix control file\n") << r.output;
  }
}

TEST(ProgramStart, AnErrorNoGuardedOperationCatchesEndsTheRunWithStatusOne) {
  // A control file that opens but whose reading the host refuses.
  int probe = open("/proc/self/clear_refs", O_RDONLY);
  // Where the account may not even open the file, the run would fail at the open and not at the
  // read, which is a different case, so the test is skipped.
  if (probe < 0) GTEST_SKIP() << "no unreadable file to open here";
  close(probe);
  ScratchDir node;
  // The link is followed by the program itself, so /proc/self there means the program's own
  // process, not the test's.
  ASSERT_EQ(symlink("/proc/self/clear_refs", node.At("AreaFix.Ctl").c_str()), 0);
  ProgramResult r = RunEchoreapIn(node.path(), {});
  EXPECT_EQ(r.status, 1);
  std::string rest = AfterBanner(r.output);
  const std::string head =
      "Reading AreaFix control file\n"
      "\n"
      "Path/File access error in line 0 of module ECHOREAP at address ";
  ASSERT_EQ(rest.substr(0, head.size()), head) << rest;
  // Ten characters must remain: the nine of the address and a newline. Being an ASSERT, it also
  // keeps the substr and back() calls below within the text.
  ASSERT_EQ(rest.size(), head.size() + 10) << rest;
  EXPECT_TRUE(IsAddress(rest.substr(head.size(), 9))) << rest;
  EXPECT_EQ(rest.back(), '\n');
}

TEST(RunLog, LinesOfARunAppendedWhereTheLogEnds) {
  ScratchDir node;
  WriteSmallNode(node);
  node.Write("Run.Log", "+ 04 Mar 23:00:00 ECHOREAP End\r\n\x1A");
  // The option value is upper-cased; the log is found whatever its case.
  ProgramResult r =
      RunEchoreapIn(node.path(), {"-lrun.log"}, {.fake_time = "2026-03-05 23:59:01 x0"});
  EXPECT_EQ(r.status, 0) << r.output;
  // The \x1A that ended the old log is gone: the appended text starts where it stood, with an
  // empty line to part the runs. All three stamps show 23:59:01 because the run gets a fixed time.
  EXPECT_EQ(node.Read("Run.Log"),
            "+ 04 Mar 23:00:00 ECHOREAP End\r\n"
            "\r\n"
            "+ 05 Mar 23:59:01 ECHOREAP Begin Echoreap v0.20\r\n"
            "+ 05 Mar 23:59:01 ECHOREAP No areas removed\r\n"
            "+ 05 Mar 23:59:01 ECHOREAP End\r\n");
  // The option asks for RUN.LOG while the node holds Run.Log; a second file here would mean that
  // the existing log was not recognised.
  EXPECT_FALSE(node.Exists("RUN.LOG"));
}

TEST(RunLog, ALogInAMissingDirectoryIsReportedOncePerRun) {
  for (bool debug : {false, true}) {
    ScratchDir node;
    WriteSmallNode(node);
    std::vector<std::string> args = {"-LNODIR\\RUN.LOG"};
    if (debug) args.push_back("-B");
    ProgramResult r = RunEchoreapIn(node.path(), args);
    EXPECT_EQ(r.status, 0) << r.output;
    // This counts the message wherever it stands, the next check counts it as a whole line with
    // the name as given. Both being 1 rules out a second report in another form, for instance when
    // a later log line is due.
    EXPECT_EQ(Count(r.output, "Error attempting to open log file "), 1u) << r.output;
    EXPECT_EQ(Count(r.output, "\nError attempting to open log file NODIR\\RUN.LOG\n"), 1u);
    EXPECT_EQ(Count(r.output, "Path not found\nError attempting to open log file "),
              debug ? 1u : 0u)
        << r.output;
    // The run goes on without its log: the result still reaches the console, the status stays 0
    // and the missing directory is not created.
    EXPECT_NE(r.output.find("\nNo areas removed\n"), std::string::npos) << r.output;
    EXPECT_FALSE(node.Exists("NODIR"));
  }
}

}  // namespace
}  // namespace echoreap::testing

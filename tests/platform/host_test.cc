/*
 * Checks how DOS names become host paths and how wildcard patterns pick files, mostly against real
 * files in a scratch directory. Two helpers reduce a lookup to one string, so that a result and an
 * error number are compared alike: one stops at the resolved path, the other opens the file
 * through a table and reads its first line. The text written to each file tells which of several
 * similar names was chosen. The host file system must be case-sensitive, since names that differ
 * only in case stand side by side.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/errors.h"
#include "io/file_support.h"
#include "io/files.h"
#include "platform/file_ops.h"
#include "platform/names.h"
#include "platform/wildcard.h"
#include "support/node.h"

namespace echoreap::host {
namespace {

using testing::EnvironmentGuard;
using testing::ScratchDir;

// The host path a DOS name resolves to, or "error N".
std::string Resolved(const std::string& dos_name) {
  HostName out;
  // A missing last component is no error here: the path comes back all the same, and only a bad
  // name or a missing directory gives a number.
  if (int rc = Resolve(dos_name, &out)) return "error " + std::to_string(rc);
  return out.path;
}

// The contents of the file a DOS name opens for reading.
std::string ReadThrough(const std::string& dos_name) {
  // A table of its own for each call, so no directory listing is carried over from an earlier
  // lookup.
  FileTable files;
  if (int rc = files.OpenFile(dos_name, OpenKind::kSharedRead, 1))
    return "error " + std::to_string(rc);
  std::string line;
  files.ReadLine(1, &line);
  return line;
}

TEST(HostNames, ExactSpellingWinsElseTheFirstFoldedMatchInByteOrder) {
  ScratchDir dir;
  dir.Write("abc", "lower");
  dir.Write("ABC", "upper");
  dir.Write("aBc", "mixed");
  dir.Write("Sub/Areas.Bbs", "areas");
  EXPECT_EQ(ReadThrough(dir.At("abc")), "lower");
  EXPECT_EQ(ReadThrough(dir.At("ABC")), "upper");
  EXPECT_EQ(ReadThrough(dir.At("aBc")), "mixed");
  // "ABC" < "aBc" < "abc" in byte order.
  EXPECT_EQ(ReadThrough(dir.At("Abc")), "upper");
  // Closeness does not count: "abC" differs from "abc" in one letter, yet without an exact match
  // the first name in byte order is taken.
  EXPECT_EQ(ReadThrough(dir.At("abC")), "upper");
  for (const char* name : {"SUB/AREAS.BBS", "sub\\areas.bbs", "Sub\\Areas.Bbs", "sUB//aREAS.bBS"}) {
    EXPECT_EQ(ReadThrough(dir.At(name)), "areas") << name;
    // The path has the spelling on disk and single slashes, whatever case, slash or doubled
    // separator the name used.
    EXPECT_EQ(Resolved(dir.At(name)), dir.At("Sub/Areas.Bbs")) << name;
  }
  // A file created anew keeps its last component as written; directories
  // are found folded.
  EXPECT_EQ(Resolved(dir.At("SUB/New.Msg")), dir.At("Sub/New.Msg"));
  // Names with few letters and names with many are looked for alike.
  dir.Write("7.msg", "seven");
  EXPECT_EQ(ReadThrough(dir.At("7.MSG")), "seven");
  dir.Write("7.mSg", "seven again");
  EXPECT_EQ(ReadThrough(dir.At("7.MSG")), "seven again");  // "7.mSg" < "7.msg"
  dir.Write("Echoreap.Log", "log");
  EXPECT_EQ(ReadThrough(dir.At("ECHOREAP.LOG")), "log");
  // Only a-z are folded.
  dir.Write("\xe9t\xe9", "high");
  // 0xC9 and 0xE9 lie 0x20 apart, as "A" and "a" do, so folding by that bit alone would wrongly
  // find the file.
  EXPECT_EQ(ReadThrough(dir.At("\xc9T\xc9")), "error 53");
  EXPECT_EQ(ReadThrough(dir.At("\xe9T\xe9")), "high");
}

// One file table looks names up in its listings of directories: every
// change of a directory it has listed shows in its next lookups, whether
// the table made it or another program did.
TEST(HostNames, ATableSeesEveryChangeOfTheDirectoriesItListed) {
  ScratchDir dir;
  dir.Write("sub/abc.msg", "1");
  FileTable files;
  // All lookups go through the one table, and the suffix tells a name that was found from one
  // merely passed through for creation.
  auto resolved = [&](const std::string& name) {
    HostName out;
    if (int rc = files.Resolve(dir.At(name), &out)) return "error " + std::to_string(rc);
    return out.path + (out.exists ? "" : " (missing)");
  };
  EXPECT_EQ(resolved("SUB/ABC.MSG"), dir.At("sub/abc.msg"));
  // This also has the table list the directory while the name is absent, so the later creation of
  // None.msg tests a stale miss.
  EXPECT_EQ(resolved("SUB/NONE.MSG"), dir.At("sub/NONE.MSG") + " (missing)");
  dir.Write("sub/Abc.Msg", "2");  // another program; "Abc.Msg" < "abc.msg"
  // The earlier answer, abc.msg, still exists, so checking only that it is still there would not
  // be enough: the new name sorts before it.
  EXPECT_EQ(resolved("SUB/ABC.MSG"), dir.At("sub/Abc.Msg"));
  // Both spellings must go, or the remaining one would still match.
  ASSERT_EQ(unlink(dir.At("sub/Abc.Msg").c_str()), 0);
  ASSERT_EQ(unlink(dir.At("sub/abc.msg").c_str()), 0);
  EXPECT_EQ(resolved("SUB/ABC.MSG"), dir.At("sub/ABC.MSG") + " (missing)");
  dir.Write("sub/None.msg", "3");
  EXPECT_EQ(resolved("SUB/NONE.MSG"), dir.At("sub/None.msg"));
  // The table's own creation and deletion.
  ASSERT_EQ(files.OpenFile(dir.At("SUB/new.MSG"), OpenKind::kPlainWrite, 1), 0);
  ASSERT_EQ(files.CloseFile(1), 0);
  EXPECT_EQ(resolved("SUB/NEW.MSG"), dir.At("sub/new.MSG"));
  // Deletion finds its file folded too: NEW.MSG removes new.MSG.
  ASSERT_EQ(files.DeleteFile(dir.At("SUB/NEW.MSG")), 0);
  EXPECT_EQ(resolved("SUB/NEW.MSG"), dir.At("sub/NEW.MSG") + " (missing)");
  // A directory made by another program, and one put in its place.
  ASSERT_EQ(mkdir(dir.At("sub/Deep").c_str(), 0755), 0);
  EXPECT_EQ(resolved("SUB/DEEP/X"), dir.At("sub/Deep/X") + " (missing)");
  // The same directory name returns in another spelling, so a remembered "Deep" would now lead
  // nowhere.
  ASSERT_EQ(rmdir(dir.At("sub/Deep").c_str()), 0);
  ASSERT_EQ(mkdir(dir.At("sub/dEEP").c_str(), 0755), 0);
  EXPECT_EQ(resolved("SUB/DEEP/X"), dir.At("sub/dEEP/X") + " (missing)");
}

TEST(HostNames, MissingOrNonDirectoryComponentsAre76) {
  ScratchDir dir;
  dir.Write("file.txt", "x");
  EXPECT_EQ(Resolved(dir.At("NoDir/x.txt")), "error 76");
  // The component exists but is a plain file, so nothing can lie below it.
  EXPECT_EQ(Resolved(dir.At("file.txt/x.txt")), "error 76");
}

TEST(HostNames, BadNamesAre64AsWrittenAndEmptyIs52) {
  EXPECT_EQ(CheckName(""), kBadFileNameOrNumber);
  // The first literal is split because a hex escape takes in every hex digit that follows, and "b"
  // is one. The entries with colons show that a colon may stand only second, after a letter.
  for (const char* name : {"a\x01"
                           "b",
                           "a\tb", "a\x1f", "a\"b", "a+b", "a,b", "a;b", "a<b", "a=b", "a>b", "a[b",
                           "a]b", "a|b", "ab:", "1:x", "::", "C:x:y", "\\C:x"}) {
    EXPECT_EQ(CheckName(name), kBadFileName) << ::testing::PrintToString(name);
    EXPECT_EQ(Resolved(name), "error 64") << ::testing::PrintToString(name);
  }
  // Only the characters are judged, so wildcards and bytes above 0x7F pass, and no file need
  // exist.
  for (const char* name : {"C:\\FIDO\\AREAS.BBS", "c:areas.bbs", "Echoreap.$$$", "a b",
                           "x-y_z!#%&'()@^`{}~", "\xe9\x84", "*.MSG", "..\\x"}) {
    EXPECT_EQ(CheckName(name), 0) << name;
  }
}

TEST(HostNames, DriveLettersMapToTheirVariables) {
  ScratchDir dir;
  dir.Write("q/Fido/Areas.Bbs", "on drive q");
  EnvironmentGuard q("ECHOREAP_DRIVE_Q", dir.At("q"));
  // Without a slash after the colon the name still starts at the drive's mapped directory: there
  // is no current directory per drive.
  for (const char* name : {"Q:\\FIDO\\AREAS.BBS", "q:\\fido\\areas.bbs", "Q:/Fido/Areas.Bbs",
                           "Q:FIDO\\AREAS.BBS", "q:\\\\fido\\areas.bbs"}) {
    EXPECT_EQ(ReadThrough(name), "on drive q") << name;
  }
  EXPECT_EQ(Resolved("Q:"), dir.At("q"));
  EXPECT_EQ(Resolved("Q:\\"), dir.At("q"));
  // A drive with no variable, or an empty one, is a missing directory.
  unsetenv("ECHOREAP_DRIVE_R");
  EXPECT_EQ(Resolved("R:\\FIDO\\AREAS.BBS"), "error 76");
  EXPECT_EQ(ReadThrough("R:AREAS.BBS"), "error 76");
  EnvironmentGuard r("ECHOREAP_DRIVE_R", "");
  // Joined blindly, an empty variable would turn this name into "/x", at the root of the host.
  EXPECT_EQ(Resolved("r:\\x"), "error 76");
  // So is a drive whose directory does not exist, for reading and writing.
  EnvironmentGuard p("ECHOREAP_DRIVE_P", dir.At("gone"));
  EXPECT_EQ(ReadThrough("P:\\AREAS.BBS"), "error 76");
  FileTable files;
  // Opening for writing creates a file but not its directory.
  EXPECT_EQ(files.OpenFile("P:\\AREAS.BBS", OpenKind::kPlainWrite, 1), kPathNotFound);
  EXPECT_FALSE(dir.Exists("gone"));
}

TEST(HostSearch, OrdinaryFilesInByteOrderOfTheirNames) {
  ScratchDir dir;
  // The names are written out of order, so creation order cannot pass for sorting. The name
  // starting with 0xE9 must come last, which holds only if bytes compare as unsigned.
  for (const char* name : {"b.txt", "A.TXT", "a.txt", "Z.txt", ".hidden.txt", "noext", "\xe9.txt",
                           "ro.txt", "ab.txt.old"}) {
    dir.Write(std::string("d/") + name, name);
  }
  testing::MakeReadOnly(dir.At("d/ro.txt"));
  dir.MakeDir("d/dir.txt");
  // Links are judged by what they lead to: the one to a file is listed, those to a directory, a
  // device or nothing are not.
  ASSERT_EQ(symlink(dir.At("d/dir.txt").c_str(), dir.At("d/linkdir.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir.At("d/b.txt").c_str(), dir.At("d/linkfile.txt").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", dir.At("d/dev.txt").c_str()), 0);
  ASSERT_EQ(symlink(dir.At("d/none").c_str(), dir.At("d/dangling.txt").c_str()), 0);
  // A pattern must cover the whole name, so "*.txt" leaves out ab.txt.old. "*.*" also takes noext,
  // which has no dot, and .hidden.txt is left out even for "*".
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.txt", {"A.TXT", "Z.txt", "a.txt", "b.txt", "linkfile.txt", "ro.txt", "\xe9.txt"}},
      {"*.*",
       {"A.TXT", "Z.txt", "a.txt", "ab.txt.old", "b.txt", "linkfile.txt", "noext", "ro.txt",
        "\xe9.txt"}},
      {"*",
       {"A.TXT", "Z.txt", "a.txt", "ab.txt.old", "b.txt", "linkfile.txt", "noext", "ro.txt",
        "\xe9.txt"}},
      {"?.TXT", {"A.TXT", "Z.txt", "a.txt", "b.txt", "\xe9.txt"}},
      {"B.TXT", {"b.txt"}},
      {"a*", {"A.TXT", "a.txt", "ab.txt.old"}},
      {"*.OLD", {"ab.txt.old"}},
      {"NOEXT", {"noext"}},
      {"??.txt", {"ro.txt"}},
      {"dir.txt", {}},
  };
  for (const Case& c : cases) {
    SearchResult found;
    // The directory part is folded as well: "D" finds "d". A search that matches nothing still
    // returns 0 with an empty list.
    EXPECT_EQ(Search(dir.At("D\\" + c.pattern), &found), 0) << c.pattern;
    EXPECT_FALSE(found.directory_missing);
    EXPECT_EQ(found.names, c.names) << c.pattern;
  }
  SearchResult missing;
  EXPECT_EQ(Search(dir.At("NoDir/*.*"), &missing), kPathNotFound);
  EXPECT_TRUE(missing.directory_missing);
  EXPECT_TRUE(missing.names.empty());
}

// A star may stand for nothing, a question mark needs exactly one character. For "*B*B" on "xBxB"
// each star takes one x; on "xBxBx" the last x is left over, so it fails. Dollar signs are plain
// characters.
TEST(HostSearch, WildcardsFoldCaseAndStandForRunsOrSingleCharacters) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.MSG", "12.msg", true},
      {"*.MSG", "12.MSG.BAK", false},
      {"*.*", "noext", true},
      {"*.*", ".x", true},
      {"*", "", true},
      {"?", "", false},
      {"?.MSG", "1.msg", true},
      {"?.MSG", "12.msg", false},
      {"1?.MSG", "12.Msg", true},
      {"A*B", "AxxB", true},
      {"A*B", "AB", true},
      {"A*B", "AxxBx", false},
      {"*B*B", "xBxBx", false},
      {"*B*B", "xBxB", true},
      {"ECHOREAP.$$$", "echoreap.$$$", true},
      {"E*P.$$$", "Echoreap.$$$", true},
      {"\xe9*",
       "\xc9"
       "x",
       false},
      {"a?c",
       "a\xff"
       "c",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
  }
}

}  // namespace
}  // namespace echoreap::host

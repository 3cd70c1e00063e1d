#include "io/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/errors.h"
#include "io/file_support.h"
#include "io/lock_holder.h"
#include "io/raised.h"
#include "support/node.h"

namespace echoreap {
namespace {

using testing::kEveryKind;
using testing::KindName;
using testing::LockHolder;
using testing::MakeReadOnly;
using testing::ReadLines;
using testing::RemoveDirectory;
using testing::ScratchDir;

std::string Bytes(const char* data, size_t size) { return std::string(data, size); }

// ---------------------------------------------------------------------------
// Reading text files

TEST(ReadLine, SplitsTheBytesIntoLines) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\r\r\nC", {"A", "B", "", "C"}},
      {"", {}},
      {"\r\n", {""}},
      {"abc", {"abc"}},
      {"abc\ndef\r\n", {"abc", "def"}},  // LF alone ends a line too
      {"one\ntwo\nthree\n", {"one", "two", "three"}},
      {"\n", {""}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends, CR LF one
      {"a\r\n\nb\n\n", {"a", "", "b", ""}},
      {Bytes("a\r\0\nb", 5), {"a", "", "b"}},  // a NUL between CR and LF parts them
      {"ab\x1A"
       "cd\r\n",
       {"ab"}},  // Ctrl-Z ends the file in the middle of a line
      {"a\r\n\x1A\r\nb\r\n", {"a"}},
      {"\x1A", {}},
      {Bytes("a\0b\r\n", 5), {"ab"}},  // NUL is dropped and ends nothing
      {Bytes("\0x\0\r\n\0", 6), {"x", ""}},
      {"a\rb", {"a", "b"}},  // CR alone ends a line; what follows stays
      {"\r\r", {"", ""}},
      {"\r\n\n", {"", ""}},
      {"a\r\n\r", {"a", ""}},
      {"a\tb \x84\xff\r\n", {"a\tb \x84\xff"}},  // tabs and high bytes unchanged
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("f.txt", c.bytes);
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("f.txt"), OpenKind::kSharedRead, 1), 0);
    bool at_end = false;
    ASSERT_EQ(files.AtEndOfFile(1, &at_end), 0);
    EXPECT_EQ(at_end, c.lines.empty()) << ::testing::PrintToString(c.bytes);
    int last = 0;
    EXPECT_EQ(ReadLines(files, 1, &last), c.lines) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(last, kInputPastEnd);
    ASSERT_EQ(files.AtEndOfFile(1, &at_end), 0);
    EXPECT_TRUE(at_end);
  }
}

TEST(ReadLine, ReadsLinesOfAnyLengthWhole) {
  // Lengths around the sizes a reader works in, so that a CR falls on the
  // last byte of one piece and its LF on the first byte of the next.
  for (size_t length : {1000, 4095, 4096, 65535, 65536, 262143, 262144, 262145, 600000}) {
    std::string line(length, 'x');
    line[length / 2] = 'y';
    ScratchDir dir;
    dir.Write("long.txt", line + "\r\nnext\r\n");
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("long.txt"), OpenKind::kPlainRead, 1), 0);
    int last = 0;
    std::vector<std::string> lines = ReadLines(files, 1, &last);
    ASSERT_EQ(lines.size(), 2u) << length;
    EXPECT_EQ(lines[0], line) << length;
    EXPECT_EQ(lines[1], "next") << length;
  }
}

// The lines of a file as ReadLine gives them: the reference of the tests of
// the other ways of reading.
std::vector<std::string> LinesOf(ScratchDir& dir, const char* name) {
  FileTable files;
  if (files.OpenFile(dir.At(name), OpenKind::kPlainRead, 1) != 0) return {};
  int last = 0;
  return ReadLines(files, 1, &last);
}

// Lines read as views and written on, as the scan of the areas file does:
// most unchanged, some left out, some changed, some written as other text,
// with line ends of every kind, over several fillings of the read-ahead and
// into two files at once, one of them written to only now and then.
TEST(ReadLineView, LinesWrittenOnUnchangedOrNotGiveExactlyTheirBytes) {
  std::string input, expected_a, expected_b;
  for (int i = 0; i < 90000; ++i) {
    std::string line = "#MSGS\\A" + std::to_string(i) + " TAG_" + std::to_string(i) +
                       std::string(static_cast<size_t>(i % 97), 'n');
    const char* end = i % 1000 == 7 ? "\r" : i % 1000 == 8 ? "\r\r\n" : "\r\n";
    input += line + end;
  }
  // The reader's own split is the reference; the test writes back what the
  // lines say.
  ScratchDir dir;
  dir.Write("in.txt", input + "last line without end");
  std::vector<std::string> lines = LinesOf(dir, "in.txt");
  ASSERT_GT(lines.size(), 90000u);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i % 501 == 3) continue;  // left out of both
    if (i % 733 == 5) {
      expected_a += "changed\r\n";
    } else {
      expected_a += lines[i] + "\r\n";
    }
    if (i % 30011 == 0) expected_b += lines[i] + "\r\n";
  }
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("in.txt"), OpenKind::kPlainRead, 1), 0);
  ASSERT_EQ(files.OpenFile(dir.At("a.txt"), OpenKind::kExclusiveWrite, 2), 0);
  ASSERT_EQ(files.OpenFile(dir.At("b.txt"), OpenKind::kPlainWrite, 3), 0);
  std::string spill;
  std::string_view view;
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(files.ReadLineView(1, &view, &spill), 0) << i;
    ASSERT_EQ(view, lines[i]) << i;
    if (i % 501 == 3) continue;
    ASSERT_EQ(files.WriteLine(2, i % 733 == 5 ? std::string_view("changed") : view), 0);
    if (i % 30011 == 0) {  // with several fillings of the read-ahead in between
      ASSERT_EQ(files.WriteLine(3, view), 0);
    }
  }
  EXPECT_EQ(files.ReadLineView(1, &view, &spill), kInputPastEnd);
  // The file read goes first: what the others still owe it must survive.
  EXPECT_EQ(files.CloseFile(1), 0);
  EXPECT_EQ(files.CloseFile(3), 0);
  EXPECT_EQ(files.SyncFile(2), 0);
  EXPECT_EQ(files.CloseFile(2), 0);
  EXPECT_EQ(dir.Read("a.txt"), expected_a);
  EXPECT_EQ(dir.Read("b.txt"), expected_b);
}

// Lines copied in bulk while a test says so, the others handed out: the
// file written is what reading and writing every line one by one gives.
// Lines with a tab are always handed out; a line the test passes is
// written as its text and CR LF, whatever its line end was.
// Lines read and written on as they were read, over several parts: what is
// written is the file without the lines left out, each other line with its
// own line end (CR LF, CR, LF, none at the end), its NULs and tabs; after a
// Ctrl-Z the rest of the file follows unchanged.
TEST(LinesAsRead, LinesAndTheRestAfterCtrlZKeepEveryByte) {
  const std::string nul(1, '\0');
  for (bool by_view : {true, false}) {
    std::string input, expected;
    for (int i = 0; i < 40000; ++i) {
      std::string line = "#MSG\\A" + std::to_string(i) + (i % 11 == 4 ? "\tT" : " T") +
                         std::string(static_cast<size_t>(i % 89), 'n');
      if (i % 4999 == 9) line += nul + "x" + nul;  // NULs are kept where the line stays
      const char* end = i % 5 == 1 ? "\n" : i % 5 == 2 ? "\r" : "\r\n";
      input += line + end;
      if (i % 7 != 3) expected += line + end;  // line i is left out when i % 7 is 3
    }
    const std::string rest = "\x1A#MSG\\AFTER AFTER 2:280/2\r\n" + nul + "\x1A\n";
    ScratchDir dir;
    dir.Write("in.txt", input + "last line" + rest);
    expected += "last line" + rest;
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("in.txt"), OpenKind::kExclusiveRead, 1), 0);
    ASSERT_EQ(files.OpenFile(dir.At("out.txt"), OpenKind::kExclusiveWrite, 2), 0);
    std::string line;
    std::string_view view;
    for (int i = 0;; ++i) {
      int rc = by_view ? files.ReadLineView(1, &view, &line) : files.ReadLine(1, &line);
      if (rc == kInputPastEnd) break;
      ASSERT_EQ(rc, 0);
      if (i % 7 == 3 && i < 40000) continue;
      ASSERT_EQ(files.WriteText(2, files.Reader(1).LastLineAsRead()), 0) << i;
    }
    ASSERT_EQ(files.CopyRest(1, 2), 0);
    EXPECT_EQ(files.CloseFile(1), 0);
    EXPECT_EQ(files.CloseFile(2), 0);
    EXPECT_TRUE(dir.Read("out.txt") == expected) << by_view;
  }
}

// The lines the reader copies and those it hands out, written as they were
// read: the file written is the file read without the lines left out,
// every other byte (line ends of each kind, NULs, tabs) as it was.
TEST(LinesCopiedByTheReader, CopiesWhatTheTestAcceptsAndHandsOutTheRest) {
  std::string input, expected;
  size_t tab_lines = 0;
  for (int i = 0; i < 60000; ++i) {
    std::string line = (i % 7 == 3 ? "look " : "keep ") + std::to_string(i) +
                       std::string(static_cast<size_t>(i % 61), 'k');
    if (i % 977 == 5) {
      line += "\tkeep";
      ++tab_lines;
    }
    if (i % 1999 == 11) line += std::string(1, '\0') + "keep";  // kept in what is written
    const char* end = i % 1500 == 7   ? "\r"
                      : i % 1500 == 8 ? "\r\r\n"  // the CR LF ends an empty line
                      : i % 3 == 1    ? "\n"
                                      : "\r\n";
    input += line + end;
    // A line left out goes with its line end.
    expected += i % 7 == 3 ? std::string(i % 1500 == 8 ? "\r\n" : "") : line + end;
  }
  ScratchDir dir;
  dir.Write("in.txt", input + "keep the last line");
  expected += "keep the last line";
  // For real and dry: the reader, given the test once, copies the lines it
  // passes and hands out the others.
  for (const bool dry : {false, true}) {
    FileTable files;
    files.SetDryRun(dry);
    ASSERT_EQ(files.OpenFile(dir.At("in.txt"), OpenKind::kPlainRead, 1), 0);
    std::string out = dry ? "dry.txt" : "out.txt";
    ASSERT_EQ(files.OpenFile(dir.At(out), OpenKind::kExclusiveWrite, 2), 0);
    auto keep = [](std::string_view text) { return text.substr(0, 4) == "keep"; };
    files.Reader(1).SetTest(
        [&](const LineWords& words, std::uint32_t*) { return keep(words.text()); });
    std::string spill;
    std::string_view view;
    size_t handed_out = 0, tabs = 0;
    for (;;) {
      bool has_tab = false;
      int rc = files.ReadLineView(1, &view, &spill, &has_tab, 2);
      if (rc == kInputPastEnd) break;
      ASSERT_EQ(rc, 0);
      ++handed_out;
      EXPECT_EQ(has_tab, view.find('\t') != std::string_view::npos);
      if (has_tab) ++tabs;
      // A line without a tab was refused.
      if (!has_tab) {
        EXPECT_FALSE(keep(view)) << view;
      }
      if (view.substr(0, 4) != "look") {
        ASSERT_EQ(files.WriteText(2, files.Reader(1).LastLineAsRead()), 0);
      }
    }
    EXPECT_LT(handed_out, 60000u / 2);  // most lines went in bulk
    EXPECT_EQ(tabs, tab_lines);         // every line with a tab was handed out
    EXPECT_GT(tabs, 0u);
    EXPECT_EQ(files.CloseFile(2), 0);
    EXPECT_EQ(files.CloseFile(1), 0);
    EXPECT_EQ(dir.Read(out), dry ? "" : expected) << dry;
  }
}

TEST(ReadLine, EndOfFileTestLooksWithoutConsuming) {
  ScratchDir dir;
  dir.Write("f.txt",
            "ab\r\n\x1A"
            "cd");
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("f.txt"), OpenKind::kExclusiveRead, 1), 0);
  bool at_end = true;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(files.AtEndOfFile(1, &at_end), 0);
    EXPECT_FALSE(at_end);
  }
  std::string line;
  ASSERT_EQ(files.ReadLine(1, &line), 0);
  EXPECT_EQ(line, "ab");
  ASSERT_EQ(files.AtEndOfFile(1, &at_end), 0);
  EXPECT_TRUE(at_end);
  EXPECT_EQ(files.ReadLine(1, &line), kInputPastEnd);
  EXPECT_EQ(testing::Raised([&] { EXPECT_FALSE(HasMoreLines(files, 1)); }), 0);
}

TEST(FileModes, OperationsThatDoNotSuitTheKindOrTheSlot) {
  ScratchDir dir;
  dir.Write("r.txt", "line\r\n");
  FileTable files;
  std::string line;
  bool at_end;
  ASSERT_EQ(files.OpenFile(dir.At("r.txt"), OpenKind::kSharedRead, 1), 0);
  EXPECT_EQ(files.WriteLine(1, "x"), kBadFileMode);
  EXPECT_EQ(files.WriteText(1, "x"), kBadFileMode);
  EXPECT_EQ(files.WriteBytes(1, "x"), kBadFileMode);
  EXPECT_TRUE(files.IsOpen(1));
  ASSERT_EQ(files.OpenFile(dir.At("b.msg"), OpenKind::kBinary, 2), 0);
  EXPECT_EQ(files.ReadLine(2, &line), kBadFileMode);
  EXPECT_EQ(files.WriteLine(2, "x"), kBadFileMode);
  EXPECT_EQ(files.WriteText(2, "x"), kBadFileMode);
  EXPECT_EQ(files.WriteRecordAt(2, 0, "x"), kBadRecordNumber);
  EXPECT_EQ(files.WriteRecordAt(2, -5, "x"), kBadRecordNumber);
  for (OpenKind kind : {OpenKind::kPlainWrite, OpenKind::kExclusiveWrite, OpenKind::kAppend}) {
    ASSERT_EQ(files.OpenFile(dir.At("w.txt"), kind, 3), 0) << KindName(kind);
    EXPECT_EQ(files.ReadLine(3, &line), kInputPastEnd) << KindName(kind);
    EXPECT_EQ(files.AtEndOfFile(3, &at_end), kBadFileMode) << KindName(kind);
    ASSERT_EQ(files.CloseFile(3), 0);
  }
  // A slot that holds no file.
  EXPECT_EQ(files.ReadLine(4, &line), kBadFileNameOrNumber);
  EXPECT_EQ(files.AtEndOfFile(4, &at_end), kBadFileNameOrNumber);
  EXPECT_EQ(files.WriteLine(4, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(files.WriteBytes(4, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(files.WriteRecordAt(4, 1, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(files.CloseFile(4), 0);
  EXPECT_EQ(files.CloseFile(4), 0);
}

// ---------------------------------------------------------------------------
// Opening

TEST(OpenFile, MissingFileFailsForReadKindsAndIsCreatedEmptyForWriteKinds) {
  ScratchDir dir;
  int n = 0;
  for (OpenKind kind : kEveryKind) {
    std::string name = "New" + std::to_string(++n) + ".Txt";
    FileTable files;
    int rc = files.OpenFile(dir.At(name), kind, 1);
    if (host::IsReadKind(kind)) {
      EXPECT_EQ(rc, kFileNotFound) << KindName(kind);
      EXPECT_FALSE(files.IsOpen(1));
      EXPECT_FALSE(dir.Exists(name)) << KindName(kind);
    } else {
      EXPECT_EQ(rc, 0) << KindName(kind);
      EXPECT_EQ(files.CloseFile(1), 0);
      EXPECT_TRUE(dir.Exists(name)) << KindName(kind);  // spelled as written
      EXPECT_EQ(dir.Read(name), "") << KindName(kind);
    }
  }
}

TEST(OpenFile, MissingDirectoryIs76AndADirectoryIs75ForEveryKind) {
  ScratchDir dir;
  dir.MakeDir("Area");
  for (OpenKind kind : kEveryKind) {
    FileTable files;
    EXPECT_EQ(files.OpenFile(dir.At("NoDir/X.Txt"), kind, 1), kPathNotFound) << KindName(kind);
    EXPECT_EQ(files.OpenFile(dir.At("Area/NoDir/X.Txt"), kind, 1), kPathNotFound) << KindName(kind);
    EXPECT_EQ(files.OpenFile(dir.At("AREA"), kind, 1), kPathFileAccessError) << KindName(kind);
    EXPECT_FALSE(files.IsOpen(1));
  }
  EXPECT_EQ(dir.List(), std::vector<std::string>{"Area"});
}

TEST(OpenFile, NameAndSlotErrors) {
  ScratchDir dir;
  dir.Write("a.txt", "a\r\n");
  FileTable files;
  EXPECT_EQ(files.OpenFile("", OpenKind::kSharedRead, 1), kBadFileNameOrNumber);
  EXPECT_EQ(files.OpenFile("", OpenKind::kPlainWrite, 1), kBadFileNameOrNumber);
  EXPECT_EQ(files.OpenFile(dir.At("bad|name"), OpenKind::kPlainWrite, 1), kBadFileName);
  EXPECT_EQ(files.OpenFile(dir.At("bad:name"), OpenKind::kSharedRead, 1), kBadFileName);
  // A component may be as long as the host allows, and no longer.
  std::string longest(255, 'n');
  EXPECT_EQ(files.OpenFile(dir.At(longest), OpenKind::kPlainWrite, 1), 0);
  EXPECT_EQ(files.CloseFile(1), 0);
  for (OpenKind kind : {OpenKind::kSharedRead, OpenKind::kPlainWrite, OpenKind::kBinary}) {
    EXPECT_EQ(files.OpenFile(dir.At(longest + "n"), kind, 1), kBadFileName) << KindName(kind);
    std::string deep = dir.path();
    while (deep.size() < 5000) deep += "/" + std::string(200, 'd');
    EXPECT_EQ(files.OpenFile(deep + "/x", kind, 1), kBadFileName) << KindName(kind);
  }
  // A slot in use.
  ASSERT_EQ(files.OpenFile(dir.At("a.txt"), OpenKind::kSharedRead, 1), 0);
  EXPECT_EQ(files.OpenFile(dir.At("b.txt"), OpenKind::kPlainWrite, 1), kFileAlreadyOpen);
  EXPECT_FALSE(dir.Exists("b.txt"));
  std::string line;
  EXPECT_EQ(files.ReadLine(1, &line), 0);  // the first file stays open
  EXPECT_EQ(line, "a");
}

TEST(OpenFile, WriteKindsDiscardTheOldContentsBinaryAndAppendKeepThem) {
  ScratchDir dir;
  for (OpenKind kind : {OpenKind::kPlainWrite, OpenKind::kExclusiveWrite}) {
    dir.Write("w.txt", "old contents, longer than the new\r\n");
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("w.txt"), kind, 2), 0);
    EXPECT_EQ(files.WriteText(2, "new"), 0);
    EXPECT_EQ(files.WriteLine(2, " line"), 0);
    EXPECT_EQ(files.CloseFile(2), 0);
    EXPECT_EQ(dir.Read("w.txt"), "new line\r\n") << KindName(kind);
    // An opening that writes nothing leaves an empty file.
    dir.Write("w.txt", "old\r\n");
    ASSERT_EQ(files.OpenFile(dir.At("w.txt"), kind, 2), 0);
    EXPECT_EQ(files.CloseFile(2), 0);
    EXPECT_EQ(dir.Read("w.txt"), "") << KindName(kind);
  }
  dir.Write("b.msg", "0123456789");
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("b.msg"), OpenKind::kBinary, 4), 0);
  EXPECT_EQ(files.CloseFile(4), 0);
  EXPECT_EQ(dir.Read("b.msg"), "0123456789");
  ASSERT_EQ(files.OpenFile(dir.At("b.msg"), OpenKind::kAppend, 3), 0);
  EXPECT_EQ(files.CloseFile(3), 0);
  EXPECT_EQ(dir.Read("b.msg"), "0123456789");
}

TEST(OpenFile, BinaryWritesOverTheBytesWhereItWrites) {
  ScratchDir dir;
  dir.Write("1.msg", "0123456789");
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("1.msg"), OpenKind::kBinary, 5), 0);
  EXPECT_EQ(files.WriteBytes(5, "ab"), 0);  // from the first byte on
  EXPECT_EQ(files.WriteBytes(5, ""), 0);
  EXPECT_EQ(files.WriteRecordAt(5, 5, "XY"), 0);  // position 5 is the fifth byte
  EXPECT_EQ(files.WriteBytes(5, "Z"), 0);         // goes on just past the record
  EXPECT_EQ(files.WriteRecordAt(5, 1, "!"), 0);
  EXPECT_EQ(files.CloseFile(5), 0);
  EXPECT_EQ(dir.Read("1.msg"), "!b23XYZ789");
  // A record beyond the end extends the file.
  ASSERT_EQ(files.OpenFile(dir.At("1.msg"), OpenKind::kBinary, 5), 0);
  EXPECT_EQ(files.WriteRecordAt(5, 11, "END"), 0);
  EXPECT_EQ(files.CloseFile(5), 0);
  EXPECT_EQ(dir.Read("1.msg"), "!b23XYZ789END");
}

TEST(OpenFile, AppendWritesAtTheFirstCtrlZOfTheLast128Bytes) {
  const std::string b127(127, 'b');
  struct Case {
    const char* what;
    std::string before, expected;
  } cases[] = {
      {"empty file", "", "x\r\n"},
      {"no Ctrl-Z: at the end", "line\r\n", "line\r\nx\r\n"},
      {"Ctrl-Z at the end is replaced", "line\r\n\x1A", "line\r\nx\r\n"},
      {"first of two Ctrl-Z; bytes after it stay until overwritten",
       "ab\x1A"
       "cdef\x1A"
       "gh",
       "abx\r\nef\x1A"
       "gh"},
      {"Ctrl-Z on the first byte of the last 128", std::string(50, 'a') + "\x1A" + b127,
       std::string(50, 'a') + "x\r\n" + b127.substr(2)},
      {"Ctrl-Z 129 bytes before the end is not looked for",
       std::string(50, 'a') + "\x1A" + b127 + "c", std::string(50, 'a') + "\x1A" + b127 + "cx\r\n"},
      {"Ctrl-Z 200 bytes before the end stays", "\x1A" + std::string(199, 'b'),
       "\x1A" + std::string(199, 'b') + "x\r\n"},
      {"Ctrl-Z as the only byte", "\x1A", "x\r\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("Run.Log", c.before);
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("RUN.LOG"), OpenKind::kAppend, 3), 0) << c.what;
    EXPECT_EQ(files.WriteLine(3, "x"), 0);
    EXPECT_EQ(files.CloseFile(3), 0);
    EXPECT_EQ(dir.Read("Run.Log"), c.expected) << c.what;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"Run.Log"});
  }
}

TEST(OpenFile, WritingAFileTheRunHoldsIs55UnderAnyOfItsNames) {
  ScratchDir dir;
  dir.MakeDir("Sub");
  dir.Write("Sub/Held.Txt", "held\r\n");
  ASSERT_EQ(link(dir.At("Sub/Held.Txt").c_str(), dir.At("Sub/Other.Txt").c_str()), 0);
  const std::string names[] = {dir.At("SUB/HELD.TXT"), dir.At("sub/./held.txt"),
                               dir.At("Sub/../Sub/Held.Txt"), dir.At("Sub/Other.Txt")};
  for (OpenKind holder : kEveryKind) {
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("Sub/Held.Txt"), holder, 1), 0) << KindName(holder);
    for (const std::string& name : names) {
      for (OpenKind kind : {OpenKind::kPlainWrite, OpenKind::kExclusiveWrite, OpenKind::kAppend}) {
        EXPECT_EQ(files.OpenFile(name, kind, 2), kFileAlreadyOpen)
            << KindName(kind) << " of " << name << " held in " << KindName(holder);
        EXPECT_FALSE(files.IsOpen(2));
      }
    }
    // Reading it again, or opening it as a binary file, is no conflict: the
    // run's own lock never refuses the run (no 55, no 70).
    for (OpenKind kind : {OpenKind::kSharedRead, OpenKind::kPlainRead, OpenKind::kExclusiveRead,
                          OpenKind::kBinary}) {
      EXPECT_EQ(files.OpenFile(names[0], kind, 2), 0)
          << KindName(kind) << " held in " << KindName(holder);
      EXPECT_EQ(files.CloseFile(2), 0);
    }
    EXPECT_EQ(files.CloseFile(1), 0);
  }
}

// ---------------------------------------------------------------------------
// Sharing: another process and the run

TEST(OpenFile, AnotherProcessHoldingALockRefusesWithSeventyAndChangesNothing) {
  ScratchDir dir;
  dir.Write("Echoreap.$$$", "keep me\r\n");
  const std::string path = dir.At("Echoreap.$$$");
  {
    LockHolder other(path, /*exclusive=*/true);
    ASSERT_TRUE(other.held());
    for (OpenKind kind : kEveryKind) {
      FileTable files;
      EXPECT_EQ(files.OpenFile(dir.At("ECHOREAP.$$$"), kind, 2), kPermissionDenied)
          << KindName(kind);
      EXPECT_FALSE(files.IsOpen(2));
      EXPECT_EQ(dir.Read("Echoreap.$$$"), "keep me\r\n") << KindName(kind);
    }
  }
  {
    // A reader that lets others read: the read kinds that share go on.
    LockHolder other(path, /*exclusive=*/false);
    ASSERT_TRUE(other.held());
    for (OpenKind kind : kEveryKind) {
      FileTable files;
      bool shares = kind == OpenKind::kSharedRead || kind == OpenKind::kPlainRead;
      EXPECT_EQ(files.OpenFile(path, kind, 2), shares ? 0 : kPermissionDenied) << KindName(kind);
      EXPECT_EQ(files.IsOpen(2), shares);
      EXPECT_EQ(dir.Read("Echoreap.$$$"), "keep me\r\n") << KindName(kind);
    }
  }
  FileTable files;
  ASSERT_EQ(files.OpenFile(path, OpenKind::kExclusiveWrite, 2), 0);  // free again
  EXPECT_EQ(files.CloseFile(2), 0);
  EXPECT_EQ(dir.Read("Echoreap.$$$"), "");
}

TEST(OpenFile, TheRunsOpeningsKeepOtherProcessesOut) {
  ScratchDir dir;
  dir.Write("AREAS.BBS", "line\r\n");
  for (OpenKind kind : kEveryKind) {
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("AREAS.BBS"), kind, 1), 0) << KindName(kind);
    bool shares = kind == OpenKind::kSharedRead || kind == OpenKind::kPlainRead;
    EXPECT_EQ(LockHolder(dir.At("AREAS.BBS"), false).held(), shares) << KindName(kind);
    EXPECT_FALSE(LockHolder(dir.At("AREAS.BBS"), true).held()) << KindName(kind);
    EXPECT_EQ(files.CloseFile(1), 0);
    EXPECT_TRUE(LockHolder(dir.At("AREAS.BBS"), true).held()) << "closed after " << KindName(kind);
  }
}

TEST(OpenFile, ReadOnlyFileRefusesWritingEvenWhenRunningAsRoot) {
  ScratchDir dir;
  dir.Write("Echoreap.$$$", "old\r\n");
  MakeReadOnly(dir.At("Echoreap.$$$"));
  FileTable files;
  for (OpenKind kind : {OpenKind::kPlainWrite, OpenKind::kExclusiveWrite, OpenKind::kAppend}) {
    EXPECT_EQ(files.OpenFile(dir.At("echoreap.$$$"), kind, 2), kPathFileAccessError)
        << KindName(kind);
    EXPECT_FALSE(files.IsOpen(2));
  }
  for (OpenKind kind : {OpenKind::kSharedRead, OpenKind::kPlainRead, OpenKind::kExclusiveRead}) {
    EXPECT_EQ(files.OpenFile(dir.At("echoreap.$$$"), kind, 2), 0) << KindName(kind);
    EXPECT_EQ(files.CloseFile(2), 0);
  }
  // A binary opening falls back to reading; its first write is refused and
  // closes the file.
  ASSERT_EQ(files.OpenFile(dir.At("echoreap.$$$"), OpenKind::kBinary, 2), 0);
  EXPECT_EQ(files.WriteBytes(2, "x"), kPathFileAccessError);
  EXPECT_FALSE(files.IsOpen(2));
  EXPECT_EQ(files.WriteBytes(2, "x"), kBadFileNameOrNumber);
  EXPECT_EQ(files.DeleteFiles(dir.At("ECHOREAP.$$$")), kPathFileAccessError);
  EXPECT_EQ(dir.Read("Echoreap.$$$"), "old\r\n");
}

// ---------------------------------------------------------------------------
// Failing reads and writes

// While it lasts, no file of the process may grow beyond `bytes`: the host
// stores part of a write that crosses the limit, then refuses the rest.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action_);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct sigaction old_action_ = {};
  rlimit saved_ = {};
};

TEST(FileWrites, AShortWriteIsDiskFullAndClosesTheFile) {
  ScratchDir dir;
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("Big.Txt"), OpenKind::kPlainWrite, 2), 0);
  EXPECT_EQ(files.WriteLine(2, std::string(3000, 'x')), 0);
  // The file may not grow beyond 1000 bytes: the host stores part of what
  // it is given, then refuses the rest.
  int rc;
  {
    FileSizeLimit limit(1000);
    rc = files.CloseFile(2);
  }
  EXPECT_EQ(rc, kDiskFull);
  EXPECT_FALSE(files.IsOpen(2));
  EXPECT_EQ(files.WriteLine(2, "more"), kBadFileNameOrNumber);
  EXPECT_EQ(files.FailedWrites(), std::vector<std::string>{dir.At("Big.Txt")});
}

// A long file is written while the run goes on; a write that fails on the
// way shows at a later write or at the closing, and the file is closed and
// recorded as a failed write all the same.
TEST(FileWrites, AFailureWhileALongFileIsWrittenIsReportedLater) {
  ScratchDir dir;
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("Long.Txt"), OpenKind::kExclusiveWrite, 2), 0);
  const std::string line(99, 'x');
  int rc = 0;
  size_t written = 0;
  {
    FileSizeLimit limit(3000000);
    while (rc == 0 && written < 200000) {
      rc = files.WriteLine(2, line);
      ++written;
    }
    if (rc == 0) rc = files.CloseFile(2);
  }
  EXPECT_EQ(rc, kDiskFull);
  EXPECT_GT(written, 3000000u / 101);  // it showed after the failing write
  EXPECT_FALSE(files.IsOpen(2));
  EXPECT_EQ(files.WriteLine(2, "more"), kBadFileNameOrNumber);
  EXPECT_EQ(files.FailedWrites(), std::vector<std::string>{dir.At("Long.Txt")});
  struct stat st;
  ASSERT_EQ(stat(dir.At("Long.Txt").c_str(), &st), 0);
  EXPECT_LE(st.st_size, 3000000);
}

// Lines copied in bulk and changed by turns, over many fillings of the
// read-ahead: what is written is what writing every line one by one gives,
// however far apart the changed lines lie.
// Line i of the long file below: short lines, and now and then one longer
// than the room a part read ahead keeps for the line it begins inside.
std::string LongFileLine(int i) {
  size_t tail = i % 20011 == 17 ? 40000 : static_cast<size_t>(i % 97);
  return "line " + std::to_string(i) + " " + std::string(tail, 'k');
}

TEST(LinesCopiedByTheReader, LongFilesComeOutWholeWithFewOrManyLinesChanged) {
  ScratchDir dir;
  std::string input;
  for (int i = 0; i < 120000; ++i) input += LongFileLine(i) + "\r\n";
  dir.Write("in.txt", input);
  for (int every : {1, 5, 3000, -5, -3000}) {
    // Line i is changed when i is a multiple of `every`; with `every`
    // below 0 every line is read one by one, without the bulk copy.
    const int step = every < 0 ? -every : every;
    auto changed = [step](std::string_view text) {
      return std::stoi(std::string(text.substr(5, text.find(' ', 5) - 5))) % step == 0;
    };
    FileTable files;
    ASSERT_EQ(files.OpenFile(dir.At("in.txt"), OpenKind::kPlainRead, 1), 0);
    ASSERT_EQ(files.OpenFile(dir.At("out.txt"), OpenKind::kPlainWrite, 2), 0);
    files.Reader(1).SetTest(
        [&](const LineWords& words, std::uint32_t*) { return !changed(words.text()); });
    std::string spill;
    std::string_view view;
    for (;;) {
      bool has_tab = false;
      int rc = files.ReadLineView(1, &view, &spill, &has_tab, every < 0 ? 0 : 2);
      if (rc == kInputPastEnd) break;
      ASSERT_EQ(rc, 0);
      std::string text(view);
      ASSERT_EQ(files.WriteLine(2, changed(text) ? "changed " + text : view), 0);
    }
    EXPECT_EQ(files.CloseFile(2), 0);
    EXPECT_EQ(files.CloseFile(1), 0);
    std::string expected;
    for (int i = 0; i < 120000; ++i) {
      std::string text = LongFileLine(i);
      expected += (i % step == 0 ? "changed " + text : text) + "\r\n";
    }
    EXPECT_TRUE(dir.Read("out.txt") == expected) << "every " << every;
  }
  // A long stretch written, then one line in fifty written and the others
  // left out: the lines written lie far apart in what was read.
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("in.txt"), OpenKind::kPlainRead, 1), 0);
  ASSERT_EQ(files.OpenFile(dir.At("few.txt"), OpenKind::kPlainWrite, 2), 0);
  auto kept = [](std::string_view text) {
    int i = std::stoi(std::string(text.substr(5, text.find(' ', 5) - 5)));
    return i < 40000 || i % 50 == 0;
  };
  files.Reader(1).SetTest(
      [&](const LineWords& words, std::uint32_t*) { return kept(words.text()); });
  std::string spill;
  std::string_view view;
  for (;;) {
    bool has_tab = false;
    int rc = files.ReadLineView(1, &view, &spill, &has_tab, 2);
    if (rc == kInputPastEnd) break;
    ASSERT_EQ(rc, 0);
    EXPECT_FALSE(kept(view));  // the reader copied every line the test passed
  }
  EXPECT_EQ(files.CloseFile(1), 0);  // the lines it holds are written first
  EXPECT_EQ(files.CloseFile(2), 0);
  std::string expected;
  for (int i = 0; i < 120000; ++i) {
    if (i >= 40000 && i % 50 != 0) continue;
    expected += LongFileLine(i) + "\r\n";
  }
  EXPECT_TRUE(dir.Read("few.txt") == expected);
}

TEST(FileWrites, CharacterDevicesAreWrittenAndTheirFailuresAre57) {
  ScratchDir dir;
  // Device nodes of our own, so that no other test meets their locks.
  if (mknod(dir.At("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(dir.At("full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot create device nodes here";
  }
  FileTable files;
  for (OpenKind kind :
       {OpenKind::kPlainWrite, OpenKind::kExclusiveWrite, OpenKind::kAppend, OpenKind::kBinary}) {
    ASSERT_EQ(files.OpenFile(dir.At("NULL"), kind, 3), 0) << KindName(kind);
    EXPECT_EQ(files.WriteBytes(3, "into nothing\r\n"), 0);
    EXPECT_EQ(files.CloseFile(3), 0) << KindName(kind);
    ASSERT_EQ(files.OpenFile(dir.At("FULL"), kind, 3), 0) << KindName(kind);
    EXPECT_EQ(files.WriteBytes(3, "x\r\n"), 0);  // kept until written out
    EXPECT_EQ(files.CloseFile(3), kDeviceIoError) << KindName(kind);
    EXPECT_FALSE(files.IsOpen(3));
  }
}

TEST(FileReads, ARefusedReadIs75AndClosesTheFile) {
  // A file of the process table that opens but cannot be read.
  FileTable files;
  if (files.OpenFile("/proc/self/clear_refs", OpenKind::kSharedRead, 1) != 0) {
    GTEST_SKIP() << "no unreadable file to open here";
  }
  std::string line;
  EXPECT_EQ(files.ReadLine(1, &line), kPathFileAccessError);
  EXPECT_FALSE(files.IsOpen(1));
  EXPECT_EQ(files.ReadLine(1, &line), kBadFileNameOrNumber);
  // Outside a guarded operation the same failure is raised.
  ASSERT_EQ(files.OpenFile("/proc/self/clear_refs", OpenKind::kSharedRead, 1), 0);
  EXPECT_EQ(testing::Raised([&] { HasMoreLines(files, 1); }), kPathFileAccessError);
}

// ---------------------------------------------------------------------------
// Deleting, renaming, removing directories

TEST(DeleteFiles, DeletesInByteOrderAndStopsAtTheFirstFailure) {
  ScratchDir dir;
  for (const char* name : {"a1.msg", "B2.MSG", "b3.msg", "c4.msg", ".hidden.msg", "keep.txt"}) {
    dir.Write(std::string("Area/") + name, name);
  }
  dir.MakeDir("Area/d5.msg");
  MakeReadOnly(dir.At("Area/b3.msg"));
  FileTable files;
  // B2.MSG and a1.msg come before the read-only b3.msg in byte order.
  EXPECT_EQ(files.DeleteFiles(dir.At("AREA\\*.MSG")), kPathFileAccessError);
  EXPECT_EQ(dir.List("Area"),
            (std::vector<std::string>{".hidden.msg", "b3.msg", "c4.msg", "d5.msg", "keep.txt"}));
  chmod(dir.At("Area/b3.msg").c_str(), 0644);
  EXPECT_EQ(files.DeleteFiles(dir.At("AREA\\*.MSG")), 0);
  EXPECT_EQ(dir.List("Area"), (std::vector<std::string>{".hidden.msg", "d5.msg", "keep.txt"}));
  // Hidden files and directories are never matched.
  EXPECT_EQ(files.DeleteFiles(dir.At("AREA\\*.MSG")), kFileNotFound);
  EXPECT_EQ(files.DeleteFiles(dir.At("Area/KEEP.TXT")), 0);
  EXPECT_EQ(dir.List("Area"), (std::vector<std::string>{".hidden.msg", "d5.msg"}));
}

TEST(DeleteFiles, NoMatchEmptyOrMissingDirectoryIs53) {
  ScratchDir dir;
  dir.MakeDir("Empty");
  dir.Write("Hidden/.only", "x");
  FileTable files;
  EXPECT_EQ(files.DeleteFiles(dir.At("Empty/*.*")), kFileNotFound);
  EXPECT_EQ(files.DeleteFiles(dir.At("Hidden/*.*")), kFileNotFound);
  EXPECT_EQ(files.DeleteFiles(dir.At("NoDir/*.*")), kFileNotFound);
  EXPECT_EQ(files.DeleteFiles(dir.At("Empty/x.txt")), kFileNotFound);
  EXPECT_EQ(files.DeleteFiles("N:\\AREA\\*.*"), kFileNotFound);  // a drive with no directory
  EXPECT_TRUE(dir.Exists("Hidden/.only"));
}

TEST(DeleteFiles, AFileTheRunHoldsIs55) {
  ScratchDir dir;
  for (const char* name : {"1.msg", "2.msg", "3.msg"}) dir.Write(name, name);
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("2.MSG"), OpenKind::kSharedRead, 1), 0);
  EXPECT_EQ(files.DeleteFiles(dir.At("*.msg")), kFileAlreadyOpen);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"2.msg", "3.msg"}));
}

TEST(RenameFile, NeverReplacesAnExistingFile) {
  ScratchDir dir;
  dir.Write("Echoreap.Que", "new queue");
  dir.Write("Echoreap.Bak", "old backup");
  FileTable files;
  EXPECT_EQ(files.RenameFile(dir.At("Echoreap.Que"), dir.At("Echoreap.Bak")), kFileAlreadyExists);
  EXPECT_EQ(files.RenameFile(dir.At("Echoreap.Que"), dir.At("ECHOREAP.BAK")), kFileAlreadyExists);
  EXPECT_EQ(dir.Read("Echoreap.Que"), "new queue");
  EXPECT_EQ(dir.Read("Echoreap.Bak"), "old backup");
  EXPECT_EQ(dir.List().size(), 2u);
}

TEST(RenameFile, Failures) {
  ScratchDir dir;
  dir.Write("Old.Txt", "old");
  dir.Write("Held.Txt", "held");
  FileTable files;
  ASSERT_EQ(files.OpenFile(dir.At("Held.Txt"), OpenKind::kSharedRead, 1), 0);
  struct Case {
    std::string from, to;
    int expected;
  } cases[] = {
      {dir.At("*.Txt"), dir.At("New.Txt"), kBadFileName},
      {dir.At("Old.Txt"), dir.At("N?w.Txt"), kBadFileName},
      {dir.At("Nothing.Txt"), dir.At("New.Txt"), kFileNotFound},
      {dir.At("NoDir/Old.Txt"), dir.At("New.Txt"), kPathNotFound},
      {dir.At("Old.Txt"), dir.At("NoDir/New.Txt"), kPathNotFound},
      {dir.At("HELD.TXT"), dir.At("New.Txt"), kFileAlreadyOpen},
      {dir.At("Old.Txt"), dir.At("held.txt"), kFileAlreadyOpen},
      {"", dir.At("New.Txt"), kBadFileNameOrNumber},
      {dir.At("Old.Txt"), "", kBadFileNameOrNumber},
      {dir.At("Old.Txt"), dir.At("a|b"), kBadFileName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(files.RenameFile(c.from, c.to), c.expected) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Held.Txt", "Old.Txt"}));
}

TEST(RenameFile, MovesWithinTheDriveAndTakesTheNewSpelling) {
  ScratchDir dir;
  dir.Write("Old.Txt", "moved");
  dir.MakeDir("sub");
  FileTable files;
  EXPECT_EQ(files.RenameFile(dir.At("OLD.TXT"), dir.At("SUB\\New.Txt")), 0);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"sub"});
  EXPECT_EQ(dir.List("sub"), std::vector<std::string>{"New.Txt"});
  // Another spelling of the same name is no other file.
  EXPECT_EQ(files.RenameFile(dir.At("sub/New.Txt"), dir.At("sub/NEW.TXT")), 0);
  EXPECT_EQ(dir.List("sub"), std::vector<std::string>{"NEW.TXT"});
  EXPECT_EQ(files.RenameFile(dir.At("sub/NEW.TXT"), dir.At("sub/NEW.TXT")), 0);
  EXPECT_EQ(dir.Read("sub/NEW.TXT"), "moved");
}

TEST(RenameFile, ToAnotherFileSystemIs74) {
  ScratchDir dir;
  dir.Write("Old.Txt", "stays");
  struct stat here, there;
  if (stat(dir.path().c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  std::string target = "/dev/shm/echoreap-rename-" + std::to_string(getpid());
  FileTable files;
  EXPECT_EQ(files.RenameFile(dir.At("Old.Txt"), target), kRenameAcrossDisks);
  EXPECT_TRUE(dir.Exists("Old.Txt"));
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  unlink(target.c_str());
}

TEST(RemoveDirectory, OnlyAnEmptyDirectoryGoes) {
  ScratchDir dir;
  dir.MakeDir("Empty");
  dir.Write("Full/1.msg", "x");
  dir.Write("Hidden/.lastread", "x");
  dir.MakeDir("Nested/Inner");
  dir.Write("file.txt", "x");
  FileTable files;
  EXPECT_EQ(RemoveDirectory(files, dir.At("FULL")), kPathFileAccessError);
  EXPECT_EQ(RemoveDirectory(files, dir.At("Hidden")), kPathFileAccessError);
  EXPECT_EQ(RemoveDirectory(files, dir.At("Nested")), kPathFileAccessError);
  EXPECT_EQ(RemoveDirectory(files, dir.At("NoDir")), kPathNotFound);
  EXPECT_EQ(RemoveDirectory(files, dir.At("NoDir/Deeper")), kPathNotFound);
  EXPECT_EQ(RemoveDirectory(files, dir.At("file.txt")), kPathNotFound);
  EXPECT_EQ(RemoveDirectory(files, ""), kPathNotFound);
  EXPECT_EQ(RemoveDirectory(files, dir.At("EMPTY\\")), 0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"Full", "Hidden", "Nested", "file.txt"}));
}

TEST(RemoveDirectory, TheCurrentDirectoryIs76) {
  ScratchDir dir;
  dir.MakeDir("Here");
  testing::CurrentDirectoryGuard guard(dir.At("Here"));
  ASSERT_TRUE(guard.changed());
  FileTable files;
  EXPECT_EQ(RemoveDirectory(files, dir.At("Here")), kPathNotFound);
  EXPECT_EQ(RemoveDirectory(files, "."), kPathNotFound);
  EXPECT_EQ(RemoveDirectory(files, "..\\HERE"), kPathNotFound);
  EXPECT_TRUE(dir.Exists("Here"));
}

}  // namespace
}  // namespace echoreap

/*
 * Checks how a keyword line is split and what reading AreaFix.Ctl leaves in the settings and on
 * the console. The splitter is called directly on a table of lines. The other tests write a
 * control file into the scratch node, which the fixture has made the current directory, call
 * ReadControlFile on a captured run, and compare the settings and console of that run. The file
 * must be written before the reader is called, and a setting made by hand must come after NewRun,
 * which replaces the run.
 */
#include "config/control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/config_fixture.h"
#include "run/report.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

// A taken line gives its first word in capitals and the rest with the outer blanks removed and the
// inner ones kept. Tabs turn into blanks one for one. With keyword_only_allowed a lone word serves
// as both results, "Netmail" giving "NETMAIL" and "Netmail"; without it, "ADDRESS" followed by
// nothing but blanks is refused, since no blank is left to split at.
TEST(SplitKeywordLine, BothModes) {
  const struct {
    std::string line;
    bool keyword_only_allowed;
    bool taken;
    std::string keyword, value;
  } cases[] = {
      {"ADDRESS 2:280/1", false, true, "ADDRESS", "2:280/1"},
      {"address 2:280/1", false, true, "ADDRESS", "2:280/1"},
      {"Address\t2:280/1", false, true, "ADDRESS", "2:280/1"},
      {"   NetMail   C:\\Mail\\   ", false, true, "NETMAIL", "C:\\Mail\\"},
      {"SYSOP  John   Q  Public  ", false, true, "SYSOP", "John   Q  Public"},
      {"FORWARD_LIST a\tb 2:280/1 pass\tword", false, true, "FORWARD_LIST",
       "a b 2:280/1 pass word"},
      // Comments: "%" first after leading blanks, in either mode.
      {"% ADDRESS 1:2/3", false, false, "", ""},
      {"   %ADDRESS 1:2/3", true, false, "", ""},
      // Only blanks are removed before the comment test and the keyword: a
      // leading tab becomes a blank, so the keyword is empty.
      {"\t% ADDRESS 1:2/3", false, true, "", "% ADDRESS 1:2/3"},
      {"\tADDRESS 1:2/3", false, true, "", "ADDRESS 1:2/3"},
      {"ADDRESS: 1:2/3", false, true, "ADDRESS:", "1:2/3"},
      // Lines without a blank.
      {"ADDRESS", false, false, "", ""},
      {"ADDRESS    \t ", false, false, "", ""},
      {"", false, false, "", ""},
      {"Netmail", true, true, "NETMAIL", "Netmail"},
      {"  Blank\t ", true, true, "BLANK", "Blank"},
      {"", true, true, "", ""},
  };
  for (const auto& c : cases) {
    // Starts from a word that no case expects, so a line reported as taken without its results
    // being set fails.
    std::string keyword = "untouched", value = "untouched";
    bool taken = SplitKeywordLine(c.line, c.keyword_only_allowed, &keyword, &value);
    EXPECT_EQ(taken, c.taken) << "[" << c.line << "] " << c.keyword_only_allowed;
    // Nothing is asked of the two results when a line is refused, so callers should not rely on
    // them then.
    if (taken && c.taken) {
      EXPECT_EQ(keyword, c.keyword) << "[" << c.line << "]";
      EXPECT_EQ(value, c.value) << "[" << c.line << "]";
    }
  }
}

class ReadControlFileTest : public ConfigTest {
 protected:
  void WriteControl(std::initializer_list<std::string> lines) {
    node_.Write("AreaFix.Ctl", CrLf(lines));
  }
  // The settings a fresh run reads from a control file of these lines.
  const Settings& SettingsFrom(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    node_.Write("AreaFix.Ctl", bytes);
    // A fresh run for each call keeps one case from leaking into the next: HudsonAreas, once set
    // by "quickbbs", would otherwise still be true for "QUICKBBS 2.75". It also means that the
    // returned reference holds only until the next call.
    NewRun("");
    ReadControlFile(run());
    return settings();
  }
};

TEST_F(ReadControlFileTest, ReadsTheKeywordsInAnyCase) {
  WriteControl({
      "% AreaFix configuration",
      "   % ADDRESS 9:9/9",
      "Address   2:280/1.0  ",
      "netmail\tC:\\Fido\\Mail",
      "AreasFile C:\\Fido\\Areas.Bbs",
      "SysOp Joe   Q. Sysop",
      "SystemType QuickBBS",
      "Forward_List a b 2:280/2 Secret",
      "ORIGIN Not a control-file keyword",
      "\tSYSOP Tab Started",
      "SYSOP: Colon Joe",
  });
  ReadControlFile(run());
  const Settings& s = settings();
  // The own address is trimmed but keeps the form it was written in.
  EXPECT_EQ(s.OwnAddress, "2:280/1.0");
  EXPECT_EQ(s.NetmailDir, "C:\\Fido\\Mail");
  EXPECT_EQ(s.AreasFile, "C:\\Fido\\Areas.Bbs");
  // Two more SYSOP lines follow the real one and would replace the name if they counted. The one
  // after a tab has an empty keyword, and "SYSOP:" with its colon is a different keyword.
  EXPECT_EQ(s.SysopName, "Joe   Q. Sysop");
  EXPECT_TRUE(s.HudsonAreas);
  EXPECT_FALSE(s.SquishAreas);
  ASSERT_EQ(s.ForwardLinks.size(), 1u);
  EXPECT_EQ(s.ForwardLinks[0].Address, "2:280/2");
  EXPECT_EQ(s.ForwardLinks[0].Password, "Secret");
  EXPECT_EQ(s.OriginText, "");
  // Comparing the whole console shows that unknown keywords are passed over without a warning.
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"Reading AreaFix control file"});
}

// None of the four lines yields a value: trailing blanks go before the split, so "NETMAIL   " is a
// keyword alone, just like "ADDRESS".
TEST_F(ReadControlFileTest, EmptyFileLeavesEverythingEmpty) {
  WriteControl({"", "% nothing here", "ADDRESS", "NETMAIL   "});
  ReadControlFile(run());
  const Settings& s = settings();
  EXPECT_EQ(s.OwnAddress, "");
  EXPECT_EQ(s.NetmailDir, "");
  EXPECT_EQ(s.AreasFile, "");
  EXPECT_EQ(s.SysopName, "");
  EXPECT_FALSE(s.HudsonAreas);
  EXPECT_TRUE(s.ForwardLinks.empty());
}

// The last ADDRESS line that has a value decides, even if that value is refused: after "2:280/1",
// the line "2:280" leaves the address empty and does not fall back to the first.
TEST_F(ReadControlFileTest, OwnAddressLastLineWins) {
  const struct {
    std::vector<std::string> lines;
    std::string own;
  } cases[] = {
      {{"ADDRESS 2:280/1", "ADDRESS 2:280/2"}, "2:280/2"},
      // A last line without "/" empties the address, however good the first.
      {{"ADDRESS 2:280/1", "ADDRESS 2:280"}, ""},
      // A line with the keyword alone does not count.
      {{"ADDRESS 2:280/1", "ADDRESS  "}, "2:280/1"},
      {{"ADDRESS 2:280/99999"}, ""},
      {{"ADDRESS 2:280/1", "ADDRESS: 2:280/5"}, "2:280/1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFrom(c.lines).OwnAddress, c.own) << c.lines.back();
  }
}

// The value must be QUICKBBS as a whole, in any case, so a version number after it spoils the
// match. A later line with another type does not switch the setting off again.
TEST_F(ReadControlFileTest, SystemTypeOnlyEverSetsHudson) {
  const struct {
    std::vector<std::string> lines;
    bool hudson;
  } cases[] = {
      {{"SYSTEMTYPE quickbbs"}, true},
      {{"SYSTEMTYPE QUICKBBS 2.75"}, false},
      {{"SYSTEMTYPE HUDSON"}, false},
      {{"SYSTEMTYPE QUICKBBS", "SYSTEMTYPE OPUS"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFrom(c.lines).HudsonAreas, c.hudson) << c.lines.front();
  }
}

TEST_F(ReadControlFileTest, DebugModeNamesHudsonAndEachForwardList) {
  WriteControl({"SYSTEMTYPE QuickBBS", "FORWARD_LIST a b 1:280/1.0 pw", "FORWARD_LIST a b 280/2"});
  NewRun("-B");
  // Set after NewRun, because setting it earlier would change the run that NewRun discards.
  settings().DebugMode = true;
  ReadControlFile(run());
  // The addresses are shown in their stored form, not as written: "1:280/1.0" loses its point 0,
  // and "280/2", in a file without an ADDRESS line, gets zone 1.
  EXPECT_EQ(ConsoleLines(), (std::vector<std::string>{
                                "Reading AreaFix control file",
                                "Hudson style areas list reported by AreaFix",
                                "Found forward list for 1:280/1",
                                "Found forward list for 1:280/2",
                            }));
}

// Two words are skipped, the next is the address and the rest is the password. In "a 2:280/5" the
// first skip passes "a"; the second finds no blank and stays put, so 2:280/5 is still read as the
// address.
TEST_F(ReadControlFileTest, ForwardListWordsAddressAndPassword) {
  WriteControl({
      "FORWARD_LIST a b 2:280/1.0 secret word",
      "FORWARD_LIST a b 2:280/2.0",
      "FORWARD_LIST a   b    280/3    two   inner  ",
      "FORWARD_LIST a\tb\t 2:280/4\tPass\tWord",
      // Fewer than three words: each skip needs a blank to skip at.
      "FORWARD_LIST a 2:280/5",
      "FORWARD_LIST 2:280/6",
      "FORWARD_LIST a b  2:280/7.3  %x  ",
  });
  ReadControlFile(run());
  const struct {
    std::string address, password;
  } expected[] = {
      {"2:280/1", "secret word"}, {"2:280/2", ""}, {"1:280/3", "two   inner"},
      {"2:280/4", "Pass Word"},   {"2:280/5", ""}, {"2:280/6", ""},
      {"2:280/7.3", "%x"},
  };
  const std::vector<ForwardLink>& links = settings().ForwardLinks;
  // Must stop the test on a mismatch, since the loop runs over links and uses the same index in
  // expected.
  ASSERT_EQ(links.size(), std::size(expected));
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_EQ(links[i].Address, expected[i].address) << "link " << i + 1;
    EXPECT_EQ(links[i].Password, expected[i].password) << "link " << i + 1;
  }
}

TEST_F(ReadControlFileTest, ForwardListWithoutValidAddressTakesNoSlot) {
  WriteControl({
      "FORWARD_LIST a b 2:280/1 first",
      "FORWARD_LIST a b 2:280 nopass",
      "FORWARD_LIST a b 2:280/70000 big",
      "FORWARD_LIST A B 2:280/x ex",
      "FORWARD_LIST a b 2:280/3 third",
  });
  ReadControlFile(run());
  const std::vector<ForwardLink>& links = settings().ForwardLinks;
  // The valid line after three refused ones lands at index 1, directly behind the first.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].Address, "2:280/1");
  EXPECT_EQ(links[0].Password, "first");
  EXPECT_EQ(links[1].Address, "2:280/3");
  EXPECT_EQ(links[1].Password, "third");
  // Shown in every run, naming the address text but never the password.
  EXPECT_EQ(ConsoleLines(),
            (std::vector<std::string>{
                "Reading AreaFix control file",
                "Warning: Ignoring FORWARD_LIST without a valid address: 2:280",
                "Warning: Ignoring FORWARD_LIST without a valid address: 2:280/70000",
                "Warning: Ignoring FORWARD_LIST without a valid address: 2:280/x",
            }));
}

TEST_F(ReadControlFileTest, AtMostTenForwardListsInFileOrder) {
  // The file holds twelve valid lines and a refused one after the third. If the refused line used
  // up a slot, the tenth link would not be 2:280/10.
  std::string bytes;
  for (int i = 1; i <= 12; ++i) {
    bytes += "FORWARD_LIST x y 2:280/" + std::to_string(i) + " pw" + std::to_string(i) + "\r\n";
    if (i == 3) bytes += "FORWARD_LIST x y nowhere pw\r\n";  // refused, takes no slot
  }
  node_.Write("AreaFix.Ctl", bytes);
  settings().DebugMode = true;
  ReadControlFile(run());
  const std::vector<ForwardLink>& links = settings().ForwardLinks;
  ASSERT_EQ(links.size(), 10u);
  std::vector<std::string> found;
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(links[i - 1].Address, "2:280/" + std::to_string(i));
    EXPECT_EQ(links[i - 1].Password, "pw" + std::to_string(i));
    found.push_back("Found forward list for 2:280/" + std::to_string(i));
  }
  std::vector<std::string> lines = ConsoleLines();
  std::vector<std::string> found_lines;
  for (const std::string& line : lines) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It leaves out the warning for "nowhere" and other lines, while a found line for link 11 or
    // 12 would still break the comparison.
    if (line.rfind("Found forward list for ", 0) == 0) found_lines.push_back(line);
  }
  EXPECT_EQ(found_lines, found);
}

TEST_F(ReadControlFileTest, MissingFileEndsTheRun) {
  settings().DebugMode = true;
  // The fatal end arrives as an exception, so the run object outlives it and its console can still
  // be read below.
  EXPECT_THROW(ReadControlFile(run()), FatalExitSignal);
  // The second line: the cause, the path on the host, the current directory.
  const std::string here = std::filesystem::current_path().string();
  // Debug mode puts "File not found" in front. The directory is asked of the system, not taken
  // from node_.path(), because the two can be spelled differently when a link lies on the way.
  EXPECT_EQ(ConsoleLines(),
            (std::vector<std::string>{"File not found", "Could not read AreaFix.Ctl file",
                                      "No such file or directory: " + here +
                                          "/AreaFix.Ctl; Echoreap reads it from the current "
                                          "directory, " +
                                          here +
                                          ": start it in the directory that holds "
                                          "AreaFix.Ctl"}));
}

}  // namespace
}  // namespace echoreap::testing

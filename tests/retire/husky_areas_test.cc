// Reading a Husky fidoconfig as hpt reads it: which physical lines each
// area line owns, its kind, whether it is passthrough, its links after the
// defaults, and where Echoreap stops judging because it cannot read a line
// as hpt does.
#include "retire/husky_areas.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace echoreap {
namespace {

using namespace std::string_literals;

// The files of a configuration: the main file "config" and its includes.
using Files = std::map<std::string, std::string>;

// Runs the reader over files held in memory, with "config" as the main file. The files map must
// have an entry of that name, since at() throws without it. The loader keeps a reference to the
// map, which is enough because the reading ends before Read returns.
HuskyConfig Read(const Files& files) {
  HuskyIncludeLoader load = [&files](const std::string& name, std::string* bytes,
                                     std::string* key) {
    // The lookup takes the name exactly as the reader passes it. The case with "include
    // [dir]/areas.inc" rests on this: x/areas.inc is in the map, so a reader that put in the value
    // of dir would find it and list the area IN, which the case does not expect.
    auto found = files.find(name);
    // False tells the reader that the include cannot be read. The cases with gone.inc get their
    // missing file this way, by leaving it out of the map.
    if (found == files.end()) return false;
    *bytes = found->second;
    *key = name == "./config" ? "config" : name;  // two names of one file
    return true;
  };
  // The main file goes in under the key "config", the same key the loader gives for "./config".
  // That is how a file including itself under another name can be recognised instead of being read
  // again without end.
  return ReadHuskyConfig("config", "config", files.at("config"), load);
}

// One area in a line of text: kind and tag, its file and physical lines,
// "pass" or "base", "mand", "nopause", its links, and "?" when it is not
// judged.
std::string Describe(const HuskyConfig& config, const HuskyArea& area) {
  // Indexed by the numeric value of area.Kind, so the letters must stand in the order of the
  // enumerators: echo, netmail, local, bad, dupe. A kind added to the enumeration needs its letter
  // at the same place, or the index below picks a wrong letter or runs past the array.
  static const char* const kKinds[] = {"E", "N", "L", "B", "D"};
  // FirstLine counts from 0 and File is an index into config.Files; the text shows the file's name
  // and counts lines from 1, as an editor does.
  std::string text = std::string(kKinds[static_cast<int>(area.Kind)]) + " " + area.Tag + " " +
                     config.Files[area.File].Name + ":" + std::to_string(area.FirstLine + 1);
  if (area.LineCount != 1) text += "+" + std::to_string(area.LineCount - 1);
  text += area.Passthrough ? " pass" : " base";
  // Without -b there is no type to show, so SQUISH gives plain "base". PASSED has "-b squish"
  // followed by -pass and is expected as plain "pass", so the reader must leave the type empty for
  // it.
  if (!area.BaseType.empty()) text += "=" + area.BaseType;
  if (area.Mandatory) text += " mand";
  if (area.NoPause) text += " nopause";
  // Links keep the reader's order, so the order is tested too: those of the defaults come first.
  // Area O takes 2:280/9 from the defaults, then its own 2:280/2; its 2:280/9.0 is the same
  // address in normal form and is not listed twice.
  for (const std::string& link : area.Links) text += " " + link;
  // Tells just that a reason is present. The wording of the reasons is checked in
  // WhyAnAreaIsNotJudged.
  if (!area.NotJudged.empty()) text += " ?";
  return text;
}

// Each case is a small configuration with the areas expected from it as text, so that a failure
// prints what was read next to what was expected. Areas that must not be found, such as GONE and
// ALSO.GONE, which a continued comment swallows, are tested by their absence from the list.
TEST(HuskyConfigReader, EachConstructAsHptReadsIt) {
  struct Case {
    const char* construct;
    // Must hold an entry "config"; other entries are reached through include lines.
    Files files;
    std::vector<std::string> areas;  // Describe of each area, in order
  } cases[] = {
      {"keywords and passthrough in any case",
       {{"config", "ECHOAREA A passthrough 2:280/2\n  echoarea b PassThrough 2:280/2\n"}},
       {"E A config:1 pass 2:280/2", "E b config:2 pass 2:280/2"}},
      {"a tag in quotes",
       {{"config", "EchoArea \"Q.TAG\" passthrough 2:280/2\n"}},
       {"E Q.TAG config:1 pass 2:280/2"}},
      {"comments: # at the start, blank-#-blank inside, a # within a word",
       {{"config",
         "# EchoArea OLD passthrough 2:280/2\n"
         "\t#EchoArea OLDER passthrough 2:280/2\n"
         "EchoArea C passthrough 2:280/2 # 2:280/3\n"
         "EchoArea D passthrough 2:280/2\t#\n"
         "EchoArea E passthrough 2:280/2 #x\n"}},
       {"E C config:3 pass 2:280/2", "E D config:4 pass 2:280/2", "E E config:5 pass 2:280/2 ?"}},
      {"commentChar changes the comment character for the lines after it",
       {{"config",
         "EchoArea F passthrough 2:280/2 ; 2:280/3\n"
         "commentChar ;\n"
         "EchoArea G passthrough 2:280/2 ; 2:280/3\n"
         "; EchoArea H passthrough 2:280/2\n"
         "EchoArea I passthrough 2:280/2 # 2:280/3\n"}},
       {"E F config:1 pass 2:280/2 2:280/3 ?", "E G config:3 pass 2:280/2",
        "E I config:5 pass 2:280/2 2:280/3 ?"}},
      {"a line ending in blank + backslash goes on in the next, before comments go",
       {{"config",
         "EchoArea J passthrough \\\n"
         "  2:280/2 \\\n"
         "  2:280/3\n"
         "EchoArea K passthrough 2:280/2\\\n"
         "# EchoArea GONE passthrough 2:280/2 \\\n"
         "EchoArea ALSO.GONE passthrough 2:280/2\n"
         "EchoArea L passthrough 2:280/2 \\"}},
       {"E J config:1+2 pass 2:280/2 2:280/3", "E K config:4 pass ?", "E L config:7 pass 2:280/2"}},
      {"CR is dropped wherever it stands; a NUL ends what hpt reads of a line",
       {{"config",
         "EchoArea M passthrough 2:280/\r2\r\r\nEchoArea N passthrough 2:280/2\0 2:280/3\n"s}},
       {"E M config:1 pass 2:280/2", "E N config:2 pass 2:280/2"}},
      {"include at any depth, a relative name as written",
       {{"config", "include areas.inc\nEchoArea AFTER passthrough 2:280/2\n"},
        {"areas.inc", "EchoArea IN.ONE passthrough 2:280/2\r\ninclude sub/more.inc\r\n"},
        {"sub/more.inc", "EchoArea IN.TWO passthrough 2:280/2\n"}},
       {"E IN.ONE areas.inc:1 pass 2:280/2", "E IN.TWO sub/more.inc:1 pass 2:280/2",
        "E AFTER config:2 pass 2:280/2"}},
      {"an include that is missing: no EchoArea after it is judged",
       {{"config",
         "EchoArea BEFORE passthrough 2:280/2\ninclude gone.inc\n"
         "EchoArea AFTER passthrough 2:280/2\nNetmailArea NET ./net -b msg\n"}},
       {"E BEFORE config:1 pass 2:280/2", "E AFTER config:3 pass 2:280/2 ?",
        "N NET config:4 base=msg"}},
      {"an include whose name holds a variable",
       {{"config", "set dir=x\ninclude [dir]/areas.inc\nEchoArea AFTER passthrough 2:280/2\n"},
        {"x/areas.inc", "EchoArea IN passthrough 2:280/2\n"}},
       {"E AFTER config:3 pass 2:280/2 ?"}},
      {"a file included twice, under another name too",
       {{"config", "include ./config\nEchoArea AFTER passthrough 2:280/2\n"}},
       {"E AFTER config:2 pass 2:280/2 ?"}},
      {"EchoAreaDefaults add their links and options until the next or off",
       {{"config",
         "EchoAreaDefaults -nopause 2:280/9 -def\n"
         "EchoArea O passthrough 2:280/2 2:280/9.0\n"
         "EchoAreaDefaults 2:280/8\n"
         "EchoArea P passthrough 2:280/2\n"
         "EchoAreaDefaults off\n"
         "EchoArea Q passthrough 2:280/2\n"}},
       {"E O config:2 pass nopause 2:280/9 2:280/2", "E P config:4 pass 2:280/8 2:280/2",
        "E Q config:6 pass 2:280/2"}},
      {"passthrough EchoAreaDefaults: a word with a slash is still a path",
       {{"config",
         "EchoAreaDefaults passthrough\n"
         "EchoArea R -b msg 2:280/2\n"
         "EchoArea S 2:280/2\n"
         "EchoArea T\n"}},
       {"E R config:2 pass 2:280/2", "E S config:3 pass", "E T config:4 pass"}},
      {"an area of an AreaGroup takes its group's defaults, not the EchoAreaDefaults",
       {{"config",
         "EchoAreaDefaults -nopause\n"
         "AreaGroup G grp.* other.one,other.two\n"
         "areaGroupDefaults G -mandatory\n"
         "AreaGroup H h.*\n"
         "AreaGroup L l.*\n"
         "areaGroupDefaults L 2:280/9\n"
         "EchoAreaDefaults 2:280/8\n"
         "EchoArea GRP.ONE passthrough 2:280/2\n"
         "EchoArea OTHER.TWO passthrough 2:280/2\n"
         "EchoArea H.ONE passthrough 2:280/2\n"
         "EchoArea L.ONE passthrough 2:280/2\n"
         "EchoArea FREE passthrough 2:280/2\n"}},
       {"E GRP.ONE config:8 pass mand nopause 2:280/2",
        "E OTHER.TWO config:9 pass mand nopause 2:280/2", "E H.ONE config:10 pass 2:280/2",
        "E L.ONE config:11 pass nopause 2:280/9 2:280/2 ?",
        "E FREE config:12 pass 2:280/8 2:280/2"}},
      {"inside a preprocessor block: the area, and what changes the lines after it",
       {{"config",
         "if [module]==hpt\n"
         "EchoArea IN.IF passthrough 2:280/2\n"
         "else\n"
         "EchoArea IN.ELSE passthrough 2:280/2\n"
         "endif\n"
         "EchoArea AFTER.IF passthrough 2:280/2\n"
         "ifdef extra\n"
         "  ifndef more\n"
         "  endif\n"
         "  EchoAreaDefaults 2:280/9\n"
         "endif\n"
         "EchoArea AFTER.DEFAULTS passthrough 2:280/2\n"}},
       {"E IN.IF config:2 base ?", "E IN.ELSE config:4 base ?", "E AFTER.IF config:6 pass 2:280/2",
        "E AFTER.DEFAULTS config:12 pass 2:280/2 ?"}},
      {"a Link section inside a preprocessor block",
       {{"config",
         "ifdef x\nLink other\nAka 2:280/7\nendif\nEchoArea AFTER passthrough 2:280/2\n"}},
       {"E AFTER config:5 pass 2:280/2 ?"}},
      {"a variable in a tag or link; set lines alone change nothing",
       {{"config",
         "set up=2:280/2\n"
         "EchoArea [tag] passthrough 2:280/2\n"
         "EchoArea V passthrough [up]\n"
         "EchoArea W passthrough `echo 2:280/2`\n"
         "EchoArea X passthrough 2:280/2\n"}},
       {"E [tag] config:2 base ?", "E V config:3 base ?", "E W config:4 base ?",
        "E X config:5 pass 2:280/2"}},
      {"the other kinds of area; file and BBS areas are none",
       {{"config",
         "NetmailArea NETMAIL /fido/net -b Msg 2:280/2\n"
         "NetArea NET2 /fido/net2\n"
         "BadArea BAD /fido/bad -b msg\n"
         "DupeArea DUPE /fido/dupe -b msg\n"
         "LocalArea LOCAL /fido/local -b jam\n"
         "FileArea FILES /fido/files 2:280/2\n"
         "BbsArea BBS /fido/bbs\n"}},
       {"N NETMAIL config:1 base=Msg 2:280/2", "N NET2 config:2 base", "B BAD config:3 base=msg",
        "D DUPE config:4 base=msg", "L LOCAL config:5 base=jam"}},
      {"a message base, -pass, -mandatory and a link mask",
       {{"config",
         "EchoArea BASE /msg/base -b msg 2:280/2\n"
         "EchoArea SQUISH /msg/squish 2:280/2\n"
         "EchoArea PASSED /msg/passed -b squish -pass 2:280/2\n"
         "EchoArea MUST passthrough -mandatory 2:280/2\n"
         "EchoArea MASKED passthrough 2:280/2 2:280/* -r\n"}},
       {"E BASE config:1 base=msg 2:280/2", "E SQUISH config:2 base 2:280/2",
        "E PASSED config:3 pass 2:280/2", "E MUST config:4 pass mand 2:280/2",
        "E MASKED config:5 pass mand 2:280/2"}},
      {"links in normal form, each once; options with values and link options between",
       {{"config",
         "EchoArea Y passthrough -d \"two words\" -g A 2:280/2.0 -r -def -lw 5 2:280/2 "
         "-a 2:280/1 3:33/3.3 -w\n"
         "EchoArea Z passthrough -d one 2:280/2\n"
         "EchoArea BAD.LINK passthrough 2:280/x\n"
         "EchoArea BAD.WORD passthrough 2:280/2 uplink\n"
         "EchoArea NO.PATH msg/x 2:280/2\n"
         "EchoArea NO.PATH2 somewhere 2:280/2\n"}},
       {"E Y config:1 pass 2:280/2 3:33/3.3", "E Z config:2 pass 2:280/2",
        "E BAD.LINK config:3 pass ?", "E BAD.WORD config:4 pass 2:280/2 ?",
        "E NO.PATH config:5 base 2:280/2", "E NO.PATH2 config:6 base 2:280/2 ?"}},
  };
  // Every case is read afresh, so defaults, groups or a changed comment character do not reach the
  // next one. In the AreaGroup case GRP.ONE shows "nopause" although its group sets just
  // -mandatory: the group's defaults start from the EchoAreaDefaults in force at that line. The
  // later 2:280/8 reaches FREE but not GRP.ONE, and H.ONE, whose group has no defaults, gets
  // neither.
  for (const Case& c : cases) {
    // All cases fail at the same line below, so the trace is what tells which construct went
    // wrong.
    SCOPED_TRACE(c.construct);
    HuskyConfig config = Read(c.files);
    std::vector<std::string> got;
    for (const HuskyArea& area : config.Areas) got.push_back(Describe(config, area));
    // Compares the whole list, so an area too many, one missing or a changed order fails as well.
    // Being an EXPECT, it lets the remaining cases run.
    EXPECT_EQ(got, c.areas);
  }
}

// The reason -B gives for an area not judged names what stopped it.
TEST(HuskyConfigReader, WhyAnAreaIsNotJudged) {
  HuskyConfig config = Read({{"config",
                              "EchoArea A passthrough [x]\n"
                              "ifdef y\nEchoArea B passthrough 2:280/2\nendif\n"
                              "include gone.inc\n"
                              "EchoArea C passthrough 2:280/2\n"}});
  // An ASSERT, because the lines below index the areas and would read past the end if one were
  // missing.
  ASSERT_EQ(config.Areas.size(), 3u);
  EXPECT_EQ(config.Areas[0].NotJudged, "it holds a variable");
  // B has a link that reads well, so the block around it is the sole reason.
  EXPECT_EQ(config.Areas[1].NotJudged, "it stands inside a preprocessor block");
  // The reason names both the include and the place of its line, counted from 1, so that a user
  // can find it.
  EXPECT_EQ(config.Areas[2].NotJudged,
            "it comes after the include gone.inc, which cannot be read (config line 5)");
}

TEST(HuskyConfigReader, LinkSectionsPausesRobotNamesAndLock) {
  // The links differ in one setting each. The Pause and areafixName between "LinkDefaults begin"
  // and "end" belong to no link: they pass to "later", which sets neither itself, and no longer to
  // "last", which follows the destroy.
  HuskyConfig config = Read({{"config",
                              "LockFile /var/lock/hpt.lock\n"
                              "AdvisoryLock 5\n"
                              "Link up\n  Aka 2:280/2.0\n  areafixName AreaMgr\n"
                              "Link on\nAka 2:280/3\nPause\n"
                              "Link earea\nAka 2:280/4\nPause Earea\nPause Farea\n"
                              "Link farea\nAka 2:280/5\nPause farea\n"
                              "Link off\nAka 2:280/6\nPause on\nPause off\n"
                              "LinkDefaults begin\nPause on\nareafixName Robot\nLinkDefaults end\n"
                              "Link later\nAka 2:280/7\n"
                              "LinkDefaults destroy\n"
                              "Link last\nAka 2:280/8\n"}});
  EXPECT_EQ(config.LockFile, "/var/lock/hpt.lock");
  EXPECT_EQ(config.AdvisoryLock, 5u);
  struct Expected {
    // In normal form: the first link is written 2:280/2.0 and expected as 2:280/2.
    const char* address;
    // Tells of echo areas alone. A bare Pause or "Pause Earea" sets it, and a "Pause Farea" after
    // that does not take it back; "Pause farea" by itself leaves it false, and "Pause off" undoes
    // an earlier "Pause on".
    bool paused;
    // Empty where neither the link nor the defaults in force give an areafixName; the case of the
    // letters is kept.
    const char* robot;
  } expected[] = {{"2:280/2", false, "AreaMgr"}, {"2:280/3", true, ""},  {"2:280/4", true, ""},
                  {"2:280/5", false, ""},        {"2:280/6", false, ""}, {"2:280/7", true, "Robot"},
                  {"2:280/8", false, ""}};
  // Seven links: the LinkDefaults block must not count as one. The loop below relies on equal
  // sizes when it indexes the expected values.
  ASSERT_EQ(config.Links.size(), std::size(expected));
  for (size_t k = 0; k < config.Links.size(); ++k) {
    SCOPED_TRACE(expected[k].address);
    EXPECT_EQ(config.Links[k].Address, expected[k].address);
    EXPECT_EQ(config.Links[k].EchoPaused, expected[k].paused);
    EXPECT_EQ(config.Links[k].RobotName, expected[k].robot);
  }
}

// Leaving out an area's lines keeps every other byte, LF or CR LF, in the
// file that holds it.
TEST(HuskyConfigReader, WithoutLinesKeepsEveryOtherByte) {
  // The included file has CR LF and no line end after its last line, while the main file has LF,
  // so a writer that evened out line ends would be caught in either.
  HuskyConfig config = Read({{"config",
                              "include areas.inc\n"
                              "EchoArea KEEP passthrough 2:280/2 2:280/3\n"},
                             {"areas.inc",
                              "# areas\r\nEchoArea GO passthrough \\\r\n 2:280/2\r\n"
                              "EchoArea STAYS passthrough 2:280/2"}});
  // Files are listed in the order they are opened: config is 0 and areas.inc is 1.
  ASSERT_EQ(config.Files.size(), 2u);
  // The areas follow the order of reading, so GO and STAYS from the include come before KEEP.
  ASSERT_EQ(config.Areas.size(), 3u);
  const HuskyArea& go = config.Areas[0];
  ASSERT_EQ(go.Tag, "GO");
  // One flag for each physical line. areas.inc has four, the last one counted although nothing
  // ends it.
  std::vector<bool> removed(config.Files[1].LineCount(), false);
  // FirstLine counts from 0 and serves as the index directly. GO has FirstLine 1 and LineCount 2,
  // so flags 1 and 2 are set: its first line and the continuation, which would be left behind as a
  // stray link if just the first were removed.
  for (size_t n = 0; n < go.LineCount; ++n) removed[go.FirstLine + n] = true;
  EXPECT_EQ(WithoutHuskyLines(config.Files[1], removed),
            "# areas\r\nEchoArea STAYS passthrough 2:280/2");
  // With no flag set the result must equal the file byte for byte; the main file has two lines,
  // hence two flags.
  EXPECT_EQ(WithoutHuskyLines(config.Files[0], std::vector<bool>(2, false)), config.Files[0].Bytes);
}

}  // namespace
}  // namespace echoreap

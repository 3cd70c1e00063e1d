// What retiring an area deletes of its storage, and the warnings when the
// deletion cannot be done: *.MSG directories in every state, Squish bases with
// and without their dupe file, and directories the node itself needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "e2e/node_fixture.h"
#include "support/node.h"

namespace echoreap::testing {
namespace {

const std::string kControl = kOneUplinkControl;

std::string Deleting(const std::string& tag) { return "Deleting " + tag + " from 2:280/2\n"; }
std::string NoFiles(const std::string& path) {
  return "Warning: Could not delete files in " + path + "\n";
}
std::string NoDir(const std::string& path) {
  return "Warning: Directory " + path + " not removed\n";
}

std::string Upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  return text;
}

// How the paths of a case are written: as host paths (relative to the node
// or absolute), or with the drive letter C: that ECHOREAP_DRIVE_C maps, or
// not.
enum class Spelling { kHost, kDriveMapped, kDriveUnmapped };

// One case of a storage path that must not reach beyond the area's own
// storage. Paths are written for the node in C:\FIDO\NODE; "@" stands for
// the host directory that is C:.
struct BoundaryCase {
  const char* what;
  const char* tag;
  const char* storage_host;          // the storage on the area's line, "$" for Squish
  const char* storage_drive;         // the same written with C:
  std::vector<std::string> deleted;  // files (below C:) the retirement deletes
  const char* areas_host = "AREAS.BBS";
  const char* areas_drive = "AREAS.BBS";
  const char* netmail_host = "NETMAIL";
  const char* netmail_drive = "NETMAIL";
};

// Files of C: before the run. The node's parent holds only names that look
// like message storage, so that only the rule for the node's own directories
// keeps them; the link MSG\LINKED leads to a directory of message files
// only, and SQ\LINK.Sqb to a file of another directory.
void MakeDriveC(const ScratchDir& world) {
  for (const char* file : {"c/fido/1.MSG",
                           "c/fido/LASTREAD",
                           "c/etc/passwd",
                           "c/etc/hosts",
                           "c/etc/fstab",
                           "c/srv/tosser/ADMIN.HLP",
                           "c/srv/tosser/AREAFIX.HLP",
                           "c/srv/tosser/TOSSER.CFG",
                           "c/elsewhere/1.msg",
                           "c/elsewhere/2.msg",
                           "c/other/dupes.dat",
                           "c/fido/node/MSG/MIXED/1.msg",
                           "c/fido/node/MSG/MIXED/TOSSER.CFG",
                           "c/fido/node/MSG/?/1.msg",
                           "c/fido/node/SQUISH/LIVE.Sqb",
                           "c/fido/node/SQUISH/LIVE.Sqd",
                           "c/fido/node/SQUISH/OTHER.Sqb",
                           "c/fido/node/SQUISH/OTHER.Sqd",
                           "c/fido/node/SQ/BASE.Sqb",
                           "c/fido/node/SQ/Base.SQB",
                           "c/fido/node/SQ/BASE.Sqd",
                           "c/fido/node/MAIL/1.msg"}) {
    world.Write(file, std::string("bytes of ") + file);
  }
  world.MakeDir("c/fido/node/NETMAIL");
  world.MakeDir("c/fido/node/MAIL/NETMAIL");
  EXPECT_EQ(symlink(world.At("c/elsewhere").c_str(), world.At("c/fido/node/MSG/LINKED").c_str()),
            0);
  EXPECT_EQ(
      symlink(world.At("c/other/dupes.dat").c_str(), world.At("c/fido/node/SQ/LINK.Sqb").c_str()),
      0);
}

std::string Placed(std::string text, const std::string& drive_c) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
    text.replace(at, 1, drive_c);
    at += drive_c.size();
  }
  return text;
}

// Each case retires one area whose storage path names more than the area's
// own storage: a directory of the node or above it, a directory of others,
// a wildcard, a link. Nothing outside the storage is deleted, and the
// console tells that the storage stayed with the warnings of a deletion that
// failed; the area is retired all the same.
TEST(StorageOfRetiredAreas, NothingOutsideTheAreasOwnStorageIsDeleted) {
  const std::vector<BoundaryCase> cases = {
      {"the node's parent", "DOTDOT", "..", "C:\\FIDO\\NODE\\..", {}},
      {"two levels above MSG", "ESC", "MSG\\..\\..", "C:\\FIDO\\NODE\\MSG\\..\\..", {}},
      {"a directory of others", "ETC", "@/etc", "C:\\ETC", {}},
      {"the areas file's directory",
       "T",
       "@/srv/tosser",
       "C:\\SRV\\TOSSER",
       {},
       "@/srv/tosser/AREAS.BBS",
       "C:\\SRV\\TOSSER\\AREAS.BBS"},
      {"the netmail directory's parent",
       "MAIL",
       "MAIL",
       "C:\\FIDO\\NODE\\MAIL",
       {},
       "AREAS.BBS",
       "AREAS.BBS",
       "MAIL\\NETMAIL",
       "C:\\FIDO\\NODE\\MAIL\\NETMAIL"},
      {"a wildcard for Squish bases", "STAR", "$SQUISH\\*", "$C:\\FIDO\\NODE\\SQUISH\\*", {}},
      // A directory of that very name exists, yet the name is a wildcard.
      {"a wildcard for a directory", "QMARK", "MSG\\?", "C:\\FIDO\\NODE\\MSG\\?", {}},
      {"a link to a directory", "LINKED", "MSG\\LINKED", "C:\\FIDO\\NODE\\MSG\\LINKED", {}},
      {"a directory holding more than messages",
       "MIXED",
       "MSG\\MIXED",
       "C:\\FIDO\\NODE\\MSG\\MIXED",
       {}},
      {"a Squish dupe file in two spellings",
       "BASE",
       "$SQ\\BASE",
       "$C:\\FIDO\\NODE\\SQ\\BASE",
       {"c/fido/node/SQ/BASE.Sqb"}},
      {"a Squish dupe file that is a link", "LINK", "$SQ\\LINK", "$C:\\FIDO\\NODE\\SQ\\LINK", {}},
  };
  const Moment at{2026, 12, 21};
  for (Spelling spelling : {Spelling::kHost, Spelling::kDriveMapped, Spelling::kDriveUnmapped}) {
    for (const BoundaryCase& c : cases) {
      ScratchDir world;
      const std::string drive_c = world.At("c");
      bool drive = spelling != Spelling::kHost;
      bool mapped = spelling == Spelling::kDriveMapped;
      std::string storage = Placed(drive ? c.storage_drive : c.storage_host, drive_c);
      std::string areas_file = Placed(mapped ? c.areas_drive : c.areas_host, drive_c);
      std::string netmail = Placed(mapped ? c.netmail_drive : c.netmail_host, drive_c);
      SCOPED_TRACE(std::string(c.what) + ": #" + storage);
      MakeDriveC(world);
      const std::string control =
          CrLf({"ADDRESS 2:280/1", "NETMAIL " + netmail, "AREASFILE " + areas_file,
                "SYSOP John Doe", "FORWARD_LIST 1 FILE 2:280/2 SECRET"});
      const std::string areas =
          CrLf({"; areas of 2:280/1", "#" + storage + " " + c.tag + " 2:280/2"});
      world.Write("c/fido/node/AreaFix.Ctl", control);
      std::string areas_at = std::string(c.areas_host) == "AREAS.BBS" ? "c/fido/node/AREAS.BBS"
                                                                      : "c/srv/tosser/AREAS.BBS";
      world.Write(areas_at, areas);
      Tree before = TreeOf(world);

      std::vector<std::pair<std::string, std::string>> env;
      if (mapped) env.emplace_back("ECHOREAP_DRIVE_C", drive_c);
      ProgramResult r = RunEchoreapIn(world.At("c/fido/node"), {"-I"}, at.Options(env));

      bool squish = storage[0] == '$';
      std::string path = Upper(squish ? storage.substr(1) : storage);
      // Through an unmapped drive a path names nothing: nothing goes.
      bool deletes = spelling != Spelling::kDriveUnmapped && !c.deleted.empty();
      std::string warnings;
      if (!deletes) {
        warnings = squish ? "Warning: Squish dupe file " + path + ".Sqb not removed\n"
                          : NoFiles(path) + NoDir(path);
      }
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(AfterBanner(r.output),
                "Reading AreaFix control file\nDelete echos immediately\n"
                "Reading " +
                    areas_file + "\n" + Deleting(c.tag) + warnings + "1 area removed\n");
      Tree after = TreeOf(world);
      std::set<std::string> gone;
      if (deletes) gone.insert(c.deleted.begin(), c.deleted.end());
      for (const auto& [name, bytes] : before) {
        auto found = after.find(name);
        if (gone.count(name)) {
          EXPECT_TRUE(found == after.end()) << "not deleted: " << name;
        } else if (name == areas_at) {
          EXPECT_EQ(after[name], CrLf({"; areas of 2:280/1"}));
          std::string backup = name.substr(0, name.size() - 3) + "Bak";
          EXPECT_EQ(after[backup], areas) << "backup " << backup;
        } else if (found == after.end()) {
          ADD_FAILURE() << "deleted: " << name;
        } else {
          EXPECT_EQ(found->second, bytes) << "contents of " << name;
        }
      }
    }
  }
}

TEST(StorageOfRetiredAreas, MessageDirectoriesAndSquishBases) {
  ScratchDir node;
  const std::string areas = CrLf({
      "; areas of 2:280/1",
      "#MSG\\FULL FULL 2:280/2",
      "#msg\\lower\\ LOWER 2:280/2",  // the path is looked up without case
      "#MSG\\MISSING MISSING 2:280/2",
      "#MSG\\EMPTY EMPTY 2:280/2",
      "#MSG\\HIDDEN HIDDEN 2:280/2",
      "#MSG\\ONLYHID ONLYHID 2:280/2",
      "#MSG\\RDONLY RDONLY 2:280/2",
      "#MSG\\SUBDIR SUBDIR 2:280/2",
      "#$SQ\\WITHDUPE WITHDUPE 2:280/2",
      "#$SQ\\NODUPE NODUPE 2:280/2",
      "#$sq\\lowdupe\\ LOWDUPE 2:280/2",
  });
  node.Write("AreaFix.Ctl", kControl);
  node.Write("AREAS.BBS", areas);
  node.MakeDir("NETMAIL");
  node.Write("MSG/FULL/2.msg", "a");
  node.Write("MSG/FULL/3.MSG", "b");
  node.Write("MSG/FULL/LASTREAD", "c");  // "*.*" also matches a name without "."
  node.Write("MSG/Lower/2.msg", "a");
  node.MakeDir("MSG/EMPTY");
  node.Write("MSG/HIDDEN/.lastread", "h");
  node.Write("MSG/HIDDEN/2.msg", "a");
  node.Write("MSG/ONLYHID/.lastread", "h");
  node.Write("MSG/RDONLY/2.msg", "a");
  node.Write("MSG/RDONLY/3.msg", "read-only");
  node.Write("MSG/RDONLY/4.msg", "c");
  ASSERT_EQ(chmod(node.At("MSG/RDONLY/3.msg").c_str(), 0444), 0);
  node.Write("MSG/SUBDIR/2.msg", "a");
  node.Write("MSG/SUBDIR/old/2.msg", "kept below");
  for (const char* ext : {".Sqb", ".Sqd", ".Sqi", ".Sql"}) {
    node.Write(std::string("SQ/WITHDUPE") + ext, ext);
    if (std::string(ext) != ".Sqb") node.Write(std::string("SQ/NODUPE") + ext, ext);
  }
  node.Write("SQ/lowdupe.sqb", "dupes");
  node.Write("SQ/lowdupe.sqd", "data");

  const Moment at{2026, 12, 21};
  ProgramResult r =
      ExpectRun(node, at, 2,
                "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n" +
                    Deleting("FULL") + Deleting("LOWER") + Deleting("MISSING") +
                    NoFiles("MSG\\MISSING") + NoDir("MSG\\MISSING") +
                    // Nothing to delete, then the empty directory goes.
                    Deleting("EMPTY") + NoFiles("MSG\\EMPTY") +
                    // The hidden file is not found by the deletion and keeps the
                    // directory.
                    Deleting("HIDDEN") + NoDir("MSG\\HIDDEN") + Deleting("ONLYHID") +
                    NoFiles("MSG\\ONLYHID") + NoDir("MSG\\ONLYHID") +
                    // The read-only file stops the deletion; the file after it stays.
                    Deleting("RDONLY") + NoFiles("MSG\\RDONLY") + NoDir("MSG\\RDONLY") +
                    Deleting("SUBDIR") + NoDir("MSG\\SUBDIR") + Deleting("WITHDUPE") +
                    Deleting("NODUPE") + "Warning: Squish dupe file SQ\\NODUPE.Sqb not removed\n" +
                    Deleting("LOWDUPE") + "11 areas removed\n",
                {"-I"});
  std::string request;
  std::string report;
  for (const char* tag : {"FULL", "LOWER", "MISSING", "EMPTY", "HIDDEN", "ONLYHID", "RDONLY",
                          "SUBDIR", "WITHDUPE", "NODUPE", "LOWDUPE"}) {
    request += std::string("-") + tag + "\r";
    report += std::string("Deleting ") + tag + " from 2:280/2\r";
  }
  ExpectTree(node, {
                       {"AREAS.BBS", CrLf({"; areas of 2:280/1"})},
                       {"AREAS.Bak", areas},
                       {"AreaFix.Ctl", kControl},
                       {"MSG/", ""},
                       {"MSG/HIDDEN/", ""},
                       {"MSG/HIDDEN/.lastread", "h"},
                       {"MSG/ONLYHID/", ""},
                       {"MSG/ONLYHID/.lastread", "h"},
                       {"MSG/RDONLY/", ""},
                       {"MSG/RDONLY/3.msg", "read-only"},
                       {"MSG/RDONLY/4.msg", "c"},
                       {"MSG/SUBDIR/", ""},
                       {"MSG/SUBDIR/old/", ""},
                       {"MSG/SUBDIR/old/2.msg", "kept below"},
                       {"SQ/", ""},
                       {"SQ/WITHDUPE.Sqd", ".Sqd"},
                       {"SQ/WITHDUPE.Sqi", ".Sqi"},
                       {"SQ/WITHDUPE.Sql", ".Sql"},
                       {"SQ/NODUPE.Sqd", ".Sqd"},
                       {"SQ/NODUPE.Sqi", ".Sqi"},
                       {"SQ/NODUPE.Sql", ".Sql"},
                       {"SQ/lowdupe.sqd", "data"},
                       {"NETMAIL/", ""},
                       {"NETMAIL/2.msg",
                        Netmail("John Doe", "Unused echo status report", 257, at, "2:280/1",
                                {280, 1}, {280, 1}, report + "\r11 areas removed")},
                       {"NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1),
                                                 "2:280/1", {280, 1}, {280, 2}, request)},
                   });
}

// What the deletion of a retired area's storage leaves is told right after
// the area's "Deleting" line, before the lines of the areas after it, on
// the console and in the log, however many lines come in between (more
// than the log holds back at once); the same when no thread can be had.
TEST(StorageOfRetiredAreas, WhatADeletionLeftIsToldBeforeTheLinesAfterIt) {
  const Moment at{2026, 12, 21};
  for (int between : {1, 1500}) {
    SCOPED_TRACE(std::to_string(between) + " areas queued between");
    std::string areas = CrLf({"; areas of 2:280/1", "#MSG\\RDONLY RDONLY 2:280/2"});
    std::vector<std::string> queued;
    for (int k = 0; k < between; ++k) {
      queued.push_back("NEW" + std::to_string(k));
      areas += CrLf({"#MSG\\" + queued.back() + " " + queued.back() + " 2:280/2"});
    }
    areas += CrLf({"#MSG\\SUBDIR SUBDIR 2:280/2", "#MSG\\LAST LAST 2:280/2"});
    auto make = [&](ScratchDir& node) {
      WriteNode(node, {.control = kControl,
                       .settings = CrLf({"LOG Echoreap.Log"}),
                       .areas = areas,
                       .queue = kQueueHead + "RDONLY 12-01-2026\r\nSUBDIR 12-01-2026\r\n"});
      node.Write("MSG/RDONLY/2.msg", "a");
      node.Write("MSG/RDONLY/3.msg", "read-only");
      ASSERT_EQ(chmod(node.At("MSG/RDONLY/3.msg").c_str(), 0444), 0);
      node.Write("MSG/SUBDIR/2.msg", "a");
      node.Write("MSG/SUBDIR/old/2.msg", "kept below");
    };
    ScratchDir threaded, alone;
    make(threaded);
    make(alone);
    std::string console =
        "Reading AreaFix control file\nDelete echos after 3 days\nReading AREAS.BBS\n" +
        Deleting("RDONLY") + NoFiles("MSG\\RDONLY") + NoDir("MSG\\RDONLY");
    std::vector<std::pair<char, std::string>> log = {
        {'+', "Deleting RDONLY from 2:280/2"},
        {':', "Warning: Could not delete files in MSG\\RDONLY"},
        {':', "Warning: Directory MSG\\RDONLY not removed"}};
    for (const std::string& tag : queued) {
      console += "Adding " + tag + " to Kill que\n";
      log.emplace_back('+', "Adding " + tag + " to Kill que");
    }
    // Every area queued today goes three days later; NEW0 is the first of them.
    const std::string next = "Next retirement: NEW0 on 12-24-2026";
    console += Deleting("SUBDIR") + NoDir("MSG\\SUBDIR") +
               "Adding LAST to Kill que\n2 areas removed\n" + next + "\n";
    log.insert(log.end(), {{'+', "Deleting SUBDIR from 2:280/2"},
                           {':', "Warning: Directory MSG\\SUBDIR not removed"},
                           {'+', "Adding LAST to Kill que"},
                           {'+', "2 areas removed"},
                           {'+', next}});
    ProgramResult with = ExpectRun(threaded, at, 2, console);
    EXPECT_EQ(threaded.Read("Echoreap.Log"), RunLog(at, log));
    EXPECT_FALSE(threaded.Exists("MSG/RDONLY/2.msg"));
    EXPECT_EQ(threaded.Read("MSG/RDONLY/3.msg"), "read-only");
    EXPECT_FALSE(threaded.Exists("MSG/SUBDIR/2.msg"));
    EXPECT_EQ(threaded.Read("MSG/SUBDIR/old/2.msg"), "kept below");

    if (std::system("command -v strace >/dev/null 2>&1") != 0) continue;
    ProgramOptions without = at.Options();
    without.strace = {"-e", "inject=clone,clone3:error=EAGAIN"};
    ProgramResult none = RunEchoreapIn(alone.path(), {}, without);
    EXPECT_EQ(none.status, with.status);
    EXPECT_EQ(none.output, with.output);
    EXPECT_TRUE(TreeOf(alone) == TreeOf(threaded));
  }
}

// A storage path that names the current directory, a drive's root, the
// netmail or the fanatics directory, however it is written, is never
// emptied: the area is retired and both warnings tell that its storage
// stayed.
TEST(StorageOfRetiredAreas, NodeOwnDirectoriesAreNeverEmptied) {
  ScratchDir node;
  std::string here = node.path();
  std::string base = here.substr(here.rfind('/') + 1);
  std::string upper_here, upper_base;
  for (char c : here) upper_here += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (char c : base) upper_base += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  const std::string config = CrLf({"FANATICS Fanatic"});
  const std::string areas = CrLf({
      "; areas of 2:280/1",
      "#NETMAIL NETAREA 2:280/2",
      "#.\\ HERE 2:280/2",
      "#" + here + " ABSOLUTE 2:280/2",
      "#..\\" + base + " UPWARD 2:280/2",
      "#fanatic\\ FANAREA 2:280/2",
      "#D:\\ DRIVE 2:280/2",
      "#MSG\\NORMAL NORMAL 2:280/2",
  });
  const std::string origin = CrLf({"The Example Node, somewhere"});
  node.Write("AreaFix.Ctl", kControl);
  node.Write("Echoreap.Cfg", config);
  node.Write("AREAS.BBS", areas);
  node.Write("NETMAIL/5.msg", "earlier netmail");
  node.Write("Fanatic/Origin", origin);
  node.Write("Fanatic/2.msg", "earlier echomail");
  // Sorts before the files the run holds open, which would stop a deletion.
  node.Write("0note.txt", "a file of the node");
  node.Write("drive/FILE.TXT", "on drive D");
  node.Write("MSG/NORMAL/2.msg", "a");

  const Moment at{2026, 12, 21};
  ProgramResult r =
      RunEchoreapIn(node.path(), {"-I"}, at.Options({{"ECHOREAP_DRIVE_D", node.At("drive")}}));
  EXPECT_EQ(r.status, 3);
  auto both = [](const std::string& path) { return NoFiles(path) + NoDir(path); };
  EXPECT_EQ(AfterBanner(r.output),
            "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n" +
                Deleting("NETAREA") + both("NETMAIL") + Deleting("HERE") + both(".") +
                Deleting("ABSOLUTE") + both(upper_here) + Deleting("UPWARD") +
                both("..\\" + upper_base) + Deleting("FANAREA") + both("FANATIC") +
                Deleting("DRIVE") + both("D:") + Deleting("NORMAL") + "7 areas removed\n");
  std::string request, report, fanatics;
  for (const char* tag : {"NETAREA", "HERE", "ABSOLUTE", "UPWARD", "FANAREA", "DRIVE", "NORMAL"}) {
    request += std::string("-") + tag + "\r";
    report += std::string("Deleting ") + tag + " from 2:280/2\r";
    fanatics += std::string("  ") + tag + " feeding from 2:280/2\r";
  }
  ExpectTree(
      node,
      {
          {"AREAS.BBS", CrLf({"; areas of 2:280/1"})},
          {"AREAS.Bak", areas},
          {"AreaFix.Ctl", kControl},
          {"Echoreap.Cfg", config},
          {"0note.txt", "a file of the node"},
          {"drive/", ""},
          {"drive/FILE.TXT", "on drive D"},
          {"MSG/", ""},
          {"Fanatic/", ""},
          {"Fanatic/Origin", origin},
          {"Fanatic/2.msg", "earlier echomail"},
          {"Fanatic/3.msg",
           HeaderBytes("EchoMail Fanatics", "Dead Areas Report", at, {280, 1}, {280, 1}, 256) +
               MsgidLine("2:280/1", at) +
               "These EchoMail conferences ceased flowing on 2:280/1\r\r" + fanatics +
               "\r\r--- Echoreap v0.20\r\n * Origin: The Example Node, somewhere "
               "(2:280/1)\r\n" +
               std::string(1, '\0')},
          {"NETMAIL/", ""},
          {"NETMAIL/5.msg", "earlier netmail"},
          {"NETMAIL/6.msg", Netmail("John Doe", "Unused echo status report", 257, at.AfterFirst(1),
                                    "2:280/1", {280, 1}, {280, 1}, report + "\r7 areas removed")},
          {"NETMAIL/7.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(2), "2:280/1", {280, 1},
                                    {280, 2}, request)},
      });
}

// Storage that an area staying in the areas file names is never deleted,
// however its line writes the name (another letter case, a drive letter,
// ahead of it or after it in the file): the retired area's message
// directory, or its Squish dupe file, goes only when no staying line names
// it, nor a directory inside it. A refusal is told as a deletion that
// failed, and the area is retired all the same. A storage path ending in
// "\." names its directory: it is emptied and removed.
TEST(StorageOfRetiredAreas, StorageThatAStayingLineNamesIsKept) {
  ScratchDir world;
  world.MakeDir("FIDO/NODE");
  ScratchDir& node = world;
  const std::string areas = CrLf({
      "; areas of 2:280/1",
      "#msg\\linux LINUX.OLD 2:280/2",
      "#MSG\\LINUX LINUX 2:280/2 2:280/10",
      "#$squish\\netdev NETDEV.OLD 2:280/2",
      "#MSG\\OWN OWN 2:280/2",
      "#MSG\\PARENT PARENT.OLD 2:280/2",
      "#MSG\\DEAD\\. DEAD 2:280/2",
      "C:\\FIDO\\NODE\\MSG\\PARENT\\LOCAL LOCAL",
      "#$C:\\FIDO\\NODE\\SQUISH\\NETDEV NETDEV 2:280/2 2:280/10",
  });
  const std::string kept = CrLf({
      "; areas of 2:280/1",
      "#MSG\\LINUX LINUX 2:280/2 2:280/10",
      "C:\\FIDO\\NODE\\MSG\\PARENT\\LOCAL LOCAL",
      "#$C:\\FIDO\\NODE\\SQUISH\\NETDEV NETDEV 2:280/2 2:280/10",
  });
  const std::string n = "FIDO/NODE/";
  node.Write(n + "AreaFix.Ctl", kControl);
  node.Write(n + "AREAS.BBS", areas);
  node.MakeDir(n + "NETMAIL");
  node.Write(n + "MSG/LINUX/1.msg", "mail of LINUX");
  node.Write(n + "MSG/LINUX/LASTREAD", "lastread of LINUX");
  node.Write(n + "SQUISH/NETDEV.Sqb", "dupes of NETDEV");
  node.Write(n + "SQUISH/NETDEV.Sqd", "mail of NETDEV");
  node.Write(n + "MSG/OWN/1.msg", "mail of OWN");
  node.Write(n + "MSG/PARENT/1.msg", "mail of PARENT.OLD");
  node.Write(n + "MSG/PARENT/LOCAL/1.msg", "mail of LOCAL");
  node.Write(n + "MSG/DEAD/1.msg", "mail of DEAD");
  node.Write(n + "MSG/DEAD/2.msg", "more mail of DEAD");

  const Moment at{2026, 12, 21};
  ProgramResult r =
      RunEchoreapIn(world.At(n), {"-I"}, at.Options({{"ECHOREAP_DRIVE_C", world.path()}}));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_EQ(AfterBanner(r.output),
            "Reading AreaFix control file\nDelete echos immediately\nReading AREAS.BBS\n" +
                Deleting("LINUX.OLD") + NoFiles("MSG\\LINUX") + NoDir("MSG\\LINUX") +
                Deleting("NETDEV.OLD") +
                "Warning: Squish dupe file SQUISH\\NETDEV.Sqb not removed\n" + Deleting("OWN") +
                Deleting("PARENT.OLD") + NoFiles("MSG\\PARENT") + NoDir("MSG\\PARENT") +
                Deleting("DEAD") + "5 areas removed\n");
  std::string request, report;
  for (const char* tag : {"LINUX.OLD", "NETDEV.OLD", "OWN", "PARENT.OLD", "DEAD"}) {
    request += std::string("-") + tag + "\r";
    report += std::string("Deleting ") + tag + " from 2:280/2\r";
  }
  ExpectTree(world, {
                        {"FIDO/", ""},
                        {n, ""},
                        {n + "AREAS.BBS", kept},
                        {n + "AREAS.Bak", areas},
                        {n + "AreaFix.Ctl", kControl},
                        {n + "MSG/", ""},
                        {n + "MSG/LINUX/", ""},
                        {n + "MSG/LINUX/1.msg", "mail of LINUX"},
                        {n + "MSG/LINUX/LASTREAD", "lastread of LINUX"},
                        {n + "MSG/PARENT/", ""},
                        {n + "MSG/PARENT/1.msg", "mail of PARENT.OLD"},
                        {n + "MSG/PARENT/LOCAL/", ""},
                        {n + "MSG/PARENT/LOCAL/1.msg", "mail of LOCAL"},
                        {n + "SQUISH/", ""},
                        {n + "SQUISH/NETDEV.Sqb", "dupes of NETDEV"},
                        {n + "SQUISH/NETDEV.Sqd", "mail of NETDEV"},
                        {n + "NETMAIL/", ""},
                        {n + "NETMAIL/2.msg",
                         Netmail("John Doe", "Unused echo status report", 257, at, "2:280/1",
                                 {280, 1}, {280, 1}, report + "\r5 areas removed")},
                        {n + "NETMAIL/3.msg", Netmail("AreaFix", "SECRET", 257, at.AfterFirst(1),
                                                      "2:280/1", {280, 1}, {280, 2}, request)},
                    });
}

}  // namespace
}  // namespace echoreap::testing

// Backup names of the areas file and the queue file.
#include <gtest/gtest.h>

#include <string>

#include "io/text.h"
#include "retire/backup.h"

namespace echoreap {
namespace {

TEST(BackupName, ExtensionOfTheLastComponentBecomesBak) {
  struct Case {
    std::string name, backup;
  };
  const Case cases[] = {
      {"AREAS.BBS", "AREAS.Bak"},
      {"Echoreap.Que", "Echoreap.Bak"},
      {"areas.bbs", "areas.Bak"},
      {"AREAS", "AREAS.Bak"},
      {"C:\\FIDO\\AREAS.BBS", "C:\\FIDO\\AREAS.Bak"},
      {"C:AREAS.BBS", "C:AREAS.Bak"},
      {"/srv/fido/AREAS.BBS", "/srv/fido/AREAS.Bak"},
      // A "." in a directory is no extension of the file.
      {"C:\\FIDO.2\\AREAS", "C:\\FIDO.2\\AREAS.Bak"},
      {"FIDO.DIR/AREAS.BBS", "FIDO.DIR/AREAS.Bak"},
      {"..\\AREAS", "..\\AREAS.Bak"},
  };
  for (const Case& c : cases) EXPECT_EQ(BackupName(c.name), c.backup) << c.name;
}

// Where overwriting the extension would give the file's own name or a
// garbled one, ".Bak" goes after the whole name, so the backup can never be
// the file it keeps.
TEST(BackupName, AppendsBakWhereTheExtensionRuleFails) {
  struct Case {
    std::string name, backup;
  };
  const Case cases[] = {
      {"AREAS.BAK", "AREAS.BAK.Bak"},   {"AREAS.Bak", "AREAS.Bak.Bak"},
      {"areas.bak", "areas.bak.Bak"},   {"AREAS.B", "AREAS.B.Bak"},
      {"AREAS.BB", "AREAS.BB.Bak"},     {"AREAS.", "AREAS..Bak"},
      {".areas", ".areas.Bak"},         {"C:\\FIDO\\.areas", "C:\\FIDO\\.areas.Bak"},
      {"AREAS.LIST", "AREAS.LIST.Bak"}, {"C:\\FIDO\\AREAS.BAK", "C:\\FIDO\\AREAS.BAK.Bak"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackupName(c.name), c.backup) << c.name;
    EXPECT_FALSE(EqualsFolded(BackupName(c.name), c.name)) << c.name;
  }
}

}  // namespace
}  // namespace echoreap

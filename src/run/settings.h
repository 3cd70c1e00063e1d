// The node's settings: what the control file, the settings file and the
// command line give a run.
#ifndef ECHOREAP_RUN_SETTINGS_H_
#define ECHOREAP_RUN_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "run/hub_settings.h"

namespace echoreap {

inline constexpr char kVersionText[] = "Echoreap v0.20";
inline constexpr int kMaxForwardLinks = 10;

// An uplink from a FORWARD_LIST line of the control file.
struct ForwardLink {
  std::string Address;       // normal text form
  std::string Password;      // may hold blanks, may be empty
  bool ZoneGiven = false;    // the control file wrote the address with a zone
  bool RequestOpen = false;  // its AreaFix request was started in this run
  std::string RequestName;   // file name of that request
};

struct Settings {
  std::string OwnAddress;
  std::string NetmailDir;
  std::string AreasFile;
  std::string SysopName;
  bool HudsonAreas = false;
  bool SquishAreas = false;
  std::vector<ForwardLink> ForwardLinks;  // at most kMaxForwardLinks
  std::string LogFile;
  bool KeepEmptyReport = false;
  std::string EchoAreaTag;
  std::string FanaticsDir;
  bool NoControlLines = false;
  std::string OriginText;
  std::int16_t DayCounter = 3;
  bool KillSentRequests = false;
  bool DebugMode = false;
  // Option "N" shows what a run would do and changes nothing; KEEP patterns
  // name areas that are never queued or retired.
  bool DryRun = false;
  std::vector<std::string> KeepPatterns;  // upper-cased, with * and ?
  // LOCKFILE: the lock file of the node's tosser and robot, held for the
  // whole run, and how many seconds a run waits for it.
  std::string LockFile;
  std::int16_t LockFileSeconds = 60;
  HubSettings Hub;  // PASSIVE, SHAREDFEEDS, ROBOT, WARN, QUARANTINE
  // SYSTEMTYPE CRASHMAIL: the areas file is a crashmail configuration file.
  bool CrashmailAreas = false;
  // SYSTEMTYPE HUSKY: the areas file is a Husky fidoconfig.
  bool HuskyAreas = false;
  // The tosser's lock is an fcntl lock on the first byte of LockFile, as a
  // fidoconfig's AdvisoryLock asks, and not the file's existence.
  bool LockFileAdvisory = false;
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_SETTINGS_H_

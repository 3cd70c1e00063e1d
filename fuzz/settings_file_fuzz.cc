// The settings file "Echoreap.Cfg" and the command line, over a sound
// control file: the input's first line (up to an LF) is the command tail,
// the rest the settings file. The settings hold together afterwards, or the
// run stops through its own fatal exit. No log is written: the log option
// is taken out of the tail and a LOG line's name is dropped, so that no
// input can name a file to append to.
#include <cstdint>
#include <string>

#include "config/control.h"
#include "config/settings.h"
#include "fuzz_support.h"
#include "io/errors.h"
#include "run/context.h"
#include "run/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  static const bool ready = [] {
    fuzz::EnterScratchDirectory();
    fuzz::WriteWholeFile("AreaFix.Ctl",
                         "ADDRESS 2:280/1\r\nNETMAIL NETMAIL\r\nAREASFILE AREAS.BBS\r\n"
                         "FORWARD_LIST 1 FILE 2:280/2 SECRET\r\n");
    return true;
  }();
  (void)ready;
  std::string input = fuzz::Bytes(data, size);
  size_t lf = input.find('\n');
  std::string tail = lf == std::string::npos ? input : input.substr(0, lf);
  std::string settings = lf == std::string::npos ? std::string() : input.substr(lf + 1);
  std::string safe_tail;
  for (char c : tail) {
    if (c != 'L' && c != 'l') safe_tail += c;
  }
  fuzz::WriteWholeFile("Echoreap.Cfg", settings);
  std::string console;
  Run run(safe_tail, &console);
  try {
    ReadControlFile(run);
    ReadSettingsFile(run);
    run.settings.LogFile.clear();
    CompleteSettings(run);
  } catch (const FatalExitSignal&) {
    return 0;
  } catch (const RunError&) {
    return 0;  // an error the program reports as such
  }
  const Settings& s = run.settings;
  if (s.DayCounter < 0 || s.DayCounter > 30) fuzz::Violated("day counter");
  if (!s.FanaticsDir.empty() && s.FanaticsDir.back() != '\\') fuzz::Violated("fanatics directory");
  if (s.NetmailDir.empty() || s.NetmailDir.back() != '\\') fuzz::Violated("netmail directory");
  if (s.SquishAreas && s.NoControlLines) fuzz::Violated("Squish with no control lines");
  for (char c : s.EchoAreaTag) {
    if (c >= 'a' && c <= 'z') fuzz::Violated("echo area tag not upper case");
  }
  if (s.AreasFile.empty() || s.SysopName.empty()) fuzz::Violated("empty setting");
  return 0;
}

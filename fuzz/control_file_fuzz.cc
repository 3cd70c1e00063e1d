// The control file "AreaFix.Ctl" read and the settings completed: any bytes
// give settings that hold together, or the run's own fatal exit.
#include <cstdint>
#include <string>

#include "config/control.h"
#include "config/settings.h"
#include "fido/address.h"
#include "fuzz_support.h"
#include "io/errors.h"
#include "run/context.h"
#include "run/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  static const bool ready = fuzz::EnterScratchDirectory();
  (void)ready;
  fuzz::WriteWholeFile("AreaFix.Ctl", fuzz::Bytes(data, size));
  std::string console;
  Run run("", &console);
  try {
    ReadControlFile(run);
    CompleteSettings(run);
  } catch (const FatalExitSignal&) {
    return 0;
  } catch (const RunError&) {
    return 0;  // an error the program reports as such
  }
  const Settings& s = run.settings;
  if (s.ForwardLinks.empty() || s.ForwardLinks.size() > 10) fuzz::Violated("forward links");
  for (const ForwardLink& link : s.ForwardLinks) {
    // A link's address is in normal text form: parsing and forming it again
    // gives it back (one of zone 0 is written without a zone, which then
    // reads as zone 1).
    std::string text = link.Address;
    NodeAddress parsed;
    ParseAddress(text, parsed);
    if (text.empty()) fuzz::Violated("a link address that does not parse");
    FormatAddress(text, parsed);
    if (link.Address.find(':') != std::string::npos && text != link.Address) {
      fuzz::Violated("a link address not in normal form");
    }
  }
  if (s.NetmailDir.empty() || s.NetmailDir.back() != '\\') fuzz::Violated("netmail directory");
  if (s.OwnAddress.empty() || s.AreasFile.empty() || s.SysopName.empty()) fuzz::Violated("empty");
  if (s.DayCounter < 0 || s.DayCounter > 30) fuzz::Violated("day counter");
  return 0;
}

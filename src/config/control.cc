/*
 * Fills the run's settings from AreaFix.Ctl and supplies the splitting of keyword lines.
 * ReadControlFile takes the file line by line: SplitKeywordLine parts keyword from value, and a
 * FORWARD_LIST value goes on to ParseForwardList. A later line for ADDRESS, NETMAIL, AREASFILE or
 * SYSOP replaces the earlier one, while FORWARD_LIST lines add up. Keywords it does not know are
 * passed over without a message.
 */
#include "config/control.h"

#include "fido/address.h"
#include "io/errors.h"
#include "io/text.h"
#include "run/report.h"

namespace echoreap {

bool SplitKeywordLine(std::string_view line, bool keyword_only_allowed, std::string* keyword,
                      std::string* value) {
  std::string text = TrimLeft(line);
  if (!text.empty() && text[0] == '%') return false;
  // Tabs become blanks before the right trim, so a keyword followed by nothing but tabs still
  // counts as a keyword alone.
  TabsToBlanks(text);
  text = TrimRight(text);
  size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    // An empty line comes here too: with keyword-only lines allowed it returns true with an empty
    // keyword. On false neither output has been touched.
    if (!keyword_only_allowed) return false;
    *keyword = UpperCase(text);
    *value = text;
    return true;
  }
  *keyword = UpperCase(std::string_view(text).substr(0, blank));
  *value = TrimLeft(std::string_view(text).substr(blank + 1));
  return true;
}

namespace {

// Drops the first word of `v` while a blank is left.
void SkipWord(std::string& v) {
  // Text without a blank stays whole, so a value of one word survives both skips and is itself
  // tried as the address. "A B 5020/1 pass word" becomes "5020/1 pass word" after two calls.
  size_t blank = v.find(' ');
  if (blank != std::string::npos) v = TrimLeft(std::string_view(v).substr(blank + 1));
}

}  // namespace

bool ParseForwardList(std::string_view value, ForwardLink* link, std::string* address_text) {
  std::string v(value);
  SkipWord(v);
  SkipWord(v);
  size_t blank = v.find(' ');
  std::string address = Trim(blank == std::string::npos ? v : v.substr(0, blank));
  *address_text = address;
  NodeAddress parsed;
  // ParseAddress works on a copy, since it leaves the text empty when there is no address; the
  // written form is still needed for the zone check and the caller's warning.
  std::string text = address;
  ParseAddress(text, parsed);
  if (text.empty()) return false;
  FormatAddress(text, parsed);
  link->Address = text;
  // Only the part before the slash is searched: "2:5020/1" gives true, "5020/1" false.
  link->ZoneGiven = address.substr(0, address.find('/')).find(':') != std::string::npos;
  link->Password = blank == std::string::npos ? std::string() : Trim(v.substr(blank));
  return true;
}

void ReadControlFile(Run& run) {
  Settings& s = run.settings;
  int opened = run.files.OpenFile("AreaFix.Ctl", OpenKind::kSharedRead, kReadSlot);
  if (!Guarded(run, opened)) {
    FatalExit(
        run, "Could not read AreaFix.Ctl file",
        WhyNotUsable("AreaFix.Ctl", host::Use::kRead, opened,
                     "Echoreap reads it from the current directory, " + run.disk.AbsolutePath(".") +
                         ": start it in the directory that holds AreaFix.Ctl"));
  }
  run.console.PrintLine("Reading AreaFix control file");
  std::string line, keyword, value;
  while (HasMoreLines(run.files, kReadSlot)) {
    // A read error is raised, not taken for the end of the file, which would leave settings from
    // half a control file.
    if (int rc = run.files.ReadLine(kReadSlot, &line)) RaiseError(rc);
    if (!SplitKeywordLine(line, false, &keyword, &value)) continue;
    if (keyword == "ADDRESS") {
      s.OwnAddress = value;
      NodeAddress own;
      // The parsed numbers are not used; the call works on the setting's own text.
      ParseAddress(s.OwnAddress, own);
    } else if (keyword == "NETMAIL") {
      s.NetmailDir = value;
    } else if (keyword == "AREASFILE") {
      s.AreasFile = value;
    } else if (keyword == "SYSOP") {
      s.SysopName = value;
    } else if (keyword == "SYSTEMTYPE") {
      // HUSKY and the other two types exclude each other, the last line winning. QUICKBBS and
      // CRASHMAIL do not clear each other, and any other value changes nothing.
      if (UpperCase(value) == "QUICKBBS") {
        s.HudsonAreas = true;
        s.HuskyAreas = false;
        if (s.DebugMode) run.console.PrintLine("Hudson style areas list reported by AreaFix");
      } else if (UpperCase(value) == "CRASHMAIL") {
        s.CrashmailAreas = true;
        s.HuskyAreas = false;
      } else if (UpperCase(value) == "HUSKY") {
        s.HuskyAreas = true;
        s.CrashmailAreas = false;
        s.HudsonAreas = false;
      }
    } else if (keyword == "FORWARD_LIST") {
      // Only accepted links count towards the limit; lines beyond it are dropped without a
      // warning.
      if (s.ForwardLinks.size() >= static_cast<size_t>(kMaxForwardLinks)) continue;
      ForwardLink link;
      std::string address_text;
      if (!ParseForwardList(value, &link, &address_text)) {
        // An uplink without a valid address would otherwise inherit the
        // previous link's numbers and receive its password.
        Report(run, "Warning: Ignoring FORWARD_LIST without a valid address: " + address_text,
               kWarning);
        continue;
      }
      if (s.DebugMode) run.console.PrintLine("Found forward list for " + link.Address);
      s.ForwardLinks.push_back(std::move(link));
    }
  }
  // Other files of the run are read through the same slot, so it is given back here.
  Guarded(run, run.files.CloseFile(kReadSlot));
}

}  // namespace echoreap

/*
 * Reads the keywords that govern passive links, shared feeds, robot names and the warning and
 * quarantine periods, and answers questions about them later in the run. ReadHubKeyword hands each
 * line to the reader for its keyword, which stores the result in the Hub settings. A refused value
 * is reported as a warning and leaves the settings as they were. Addresses are kept in normal form
 * and compared as plain text, so callers of the lookups must pass that form. The forwarding links
 * must be in the settings before a ROBOT line is read.
 */
#include "config/hub_keywords.h"

#include <algorithm>

#include "fido/address.h"
#include "io/number.h"
#include "io/text.h"
#include "run/report.h"

namespace echoreap {

namespace {

// The text after the keyword, tabs turned into blanks and trimmed; empty for
// a keyword alone on its line.
std::string ValueAfterKeyword(std::string_view line) {
  std::string text = TrimLeft(line);
  TabsToBlanks(text);
  text = TrimRight(text);
  size_t blank = text.find(' ');
  // SplitKeywordLine gives the keyword itself as the value of a keyword-only line; here the value
  // is empty, so the readers can tell that nothing was given.
  return blank == std::string::npos ? std::string()
                                    : TrimLeft(std::string_view(text).substr(blank));
}

// A whole number of days from `low` to `high`; false for anything else.
bool ReadDays(const std::string& text, int low, int high, int* days) {
  // At most three digits keep std::stoi from overflowing, and the digit check keeps it from
  // throwing or accepting a sign or trailing text: "030" reads as 30, while "+5", "5 days" and
  // "0030" are refused.
  if (text.empty() || text.size() > 3 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  int value = std::stoi(text);
  // Out of range, `days` keeps its earlier value.
  if (value < low || value > high) return false;
  *days = value;
  return true;
}

void ReadPassive(Run& run, const std::string& value) {
  std::vector<std::string>& passive = run.settings.Hub.PassiveLinks;
  size_t at = 0;
  while (at < value.size()) {
    size_t end = value.find(' ', at);
    if (end == std::string::npos) end = value.size();
    std::string word = value.substr(at, end - at);
    // The position moves past the word and any run of blanks before the word is checked, so the
    // `continue` below cannot read the same word again. One bad address does not cost the others
    // on the line.
    at = value.find_first_not_of(' ', end);
    if (at == std::string::npos) at = value.size();
    std::string normal;
    if (!NormalAddress(word, &normal)) {
      Report(run, "Warning: Ignoring invalid PASSIVE address: " + word, kWarning);
      continue;
    }
    // Normal forms are compared, so an address repeated on this or another PASSIVE line is held
    // once.
    if (std::find(passive.begin(), passive.end(), normal) == passive.end()) {
      passive.push_back(normal);
    }
  }
}

void ReadRobot(Run& run, const std::string& value) {
  Settings& s = run.settings;
  size_t blank = value.find(' ');
  // Without a blank the count is npos and the whole value is the address; the name is then empty
  // and refused below.
  std::string address = value.substr(0, blank);
  std::string name = blank == std::string::npos ? std::string() : TrimLeft(value.substr(blank));
  std::string normal;
  if (!NormalAddress(address, &normal)) {
    Report(run, "Warning: Ignoring ROBOT without a valid address: " + address, kWarning);
    return;
  }
  if (name.empty()) {
    Report(run, "Warning: Ignoring ROBOT without a name for " + normal, kWarning);
    return;
  }
  // The 35 in the message is written out by hand and has to change together with kRobotNameLimit.
  if (name.size() > kRobotNameLimit) {
    Report(run, "Warning: Ignoring ROBOT name longer than 35 characters: " + name, kWarning);
    return;
  }
  // The name goes into the addressee field of every request as it is: a
  // line end or a control byte there is no name a robot answers to.
  if (HoldsControlCharacter(name)) {
    Report(run, "Warning: Ignoring ROBOT name with a control character for " + normal, kWarning);
    return;
  }
  // Both sides have been through FormatAddress, so equal addresses match however they were
  // written. Read before the control file's links are in place, every ROBOT line would be refused
  // here.
  bool forward = std::any_of(s.ForwardLinks.begin(), s.ForwardLinks.end(),
                             [&](const ForwardLink& link) { return link.Address == normal; });
  if (!forward) {
    Report(run, "Warning: Ignoring ROBOT for " + normal + "; no forwarding list exists for link",
           kWarning);
    return;
  }
  // A second ROBOT line for an address replaces the name. One entry for each address matters
  // because RobotNameFor stops at the first match.
  for (RobotName& robot : s.Hub.Robots) {
    if (robot.Address == normal) {
      robot.Name = name;
      return;
    }
  }
  s.Hub.Robots.push_back({normal, name});
}

void ReadDaysKeyword(Run& run, const std::string& keyword, const std::string& value, int high,
                     int* days) {
  // Zero is refused, so a line cannot switch a period off again. "WARN 45" fails against the limit
  // of 30: it gives the warning, and an earlier WARN stays in force.
  if (!ReadDays(value, 1, high, days)) {
    Report(run,
           "Warning: Ignoring " + keyword + " " + value + "; it takes 1 to " + DecimalText(high) +
               " days",
           kWarning);
  }
}

}  // namespace

// On failure `normal` is left untouched.
bool NormalAddress(std::string_view text, std::string* normal) {
  NodeAddress parsed;
  if (!ParseAddressText(text, &parsed)) return false;
  FormatAddress(*normal, parsed);
  return true;
}

// The result tells only whether the keyword belongs here: a refused value still returns true, its
// warning already given. Keywords are compared in upper case, the form SplitKeywordLine returns.
bool ReadHubKeyword(Run& run, const std::string& keyword, std::string_view line) {
  HubSettings& hub = run.settings.Hub;
  if (keyword == "PASSIVE") {
    ReadPassive(run, ValueAfterKeyword(line));
  } else if (keyword == "SHAREDFEEDS") {
    // The keyword alone switches this on; text after it is not looked at.
    hub.SharedFeeds = true;
  } else if (keyword == "ROBOT") {
    ReadRobot(run, ValueAfterKeyword(line));
  } else if (keyword == "WARN") {
    ReadDaysKeyword(run, keyword, ValueAfterKeyword(line), 30, &hub.WarnDays);
  } else if (keyword == "QUARANTINE") {
    ReadDaysKeyword(run, keyword, ValueAfterKeyword(line), 365, &hub.QuarantineDays);
  } else {
    return false;
  }
  return true;
}

// Prints only what is set; a period of 0 days counts as not set.
void PrintHubSummary(Run& run) {
  const HubSettings& hub = run.settings.Hub;
  Console& out = run.console;
  if (!hub.PassiveLinks.empty()) {
    std::string line = "Passive links";
    for (const std::string& address : hub.PassiveLinks) line += " " + address;
    out.PrintLine(line);
  }
  if (hub.SharedFeeds) out.PrintLine("Shared feeds are retired at every uplink");
  for (const RobotName& robot : hub.Robots) {
    out.PrintLine("AreaFix requests to " + robot.Address + " go to " + robot.Name);
  }
  if (hub.WarnDays > 0) {
    out.PrintLine("Warn of areas to be removed within" + ConsoleNumber(hub.WarnDays) + "days");
  }
  if (hub.QuarantineDays > 0) {
    out.PrintLine("Retired areas quarantined for" + ConsoleNumber(hub.QuarantineDays) + "days");
  }
}

std::string RobotNameFor(const Settings& settings, const std::string& address) {
  for (const RobotName& robot : settings.Hub.Robots) {
    if (robot.Address == address) return robot.Name;
  }
  // A link without a ROBOT line gets the usual robot name.
  return "AreaFix";
}

bool IsPassiveLink(const Settings& settings, std::string_view address) {
  const std::vector<std::string>& passive = settings.Hub.PassiveLinks;
  return std::find(passive.begin(), passive.end(), address) != passive.end();
}

}  // namespace echoreap

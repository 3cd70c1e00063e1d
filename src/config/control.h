// The AreaFix robot's control file "AreaFix.Ctl" and the keyword-line
// tokenizer shared with the settings file.
#ifndef ECHOREAP_CONFIG_CONTROL_H_
#define ECHOREAP_CONFIG_CONTROL_H_

#include <string>
#include <string_view>

#include "run/context.h"

namespace echoreap {

// Splits a keyword line. Returns false for a skipped line: a comment ("%"
// after leading blanks), or a line without a blank when keyword-only lines
// are not allowed. The keyword comes back upper-cased; the value keeps its
// case (a keyword-only line's value is the whole line).
bool SplitKeywordLine(std::string_view line, bool keyword_only_allowed, std::string* keyword,
                      std::string* value);

// Reads "AreaFix.Ctl" into the settings; ends the run when it cannot be
// opened.
void ReadControlFile(Run& run);

// Takes a FORWARD_LIST value apart into a link: words 1 and 2 skipped, word
// 3 the address (normalised), the rest the password. False when word 3 is
// no address; `address_text` then holds it as written.
bool ParseForwardList(std::string_view value, ForwardLink* link, std::string* address_text);

}  // namespace echoreap

#endif  // ECHOREAP_CONFIG_CONTROL_H_

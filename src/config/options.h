// The command line: the command tail and the option lookup.
#ifndef ECHOREAP_CONFIG_OPTIONS_H_
#define ECHOREAP_CONFIG_OPTIONS_H_

#include <string>
#include <string_view>

namespace echoreap {

// The command tail of the arguments after the program name: joined with one
// blank between each two, leading blanks removed, a-z upper-cased, cut at
// the first CR or NUL.
std::string MakeCommandTail(int argc, const char* const* argv);

// Looks up option `letter` ("-X" first, else "/X") in `tail`: a marker counts
// at the first two positions or after a blank or tab. Returns the value after
// the letter up to the next blank or tab, with `suffix` appended when it does
// not end so; `default_value` when the option is absent.
std::string GetOption(std::string_view tail, std::string_view letter,
                      std::string_view default_value, std::string_view suffix = "");

}  // namespace echoreap

#endif  // ECHOREAP_CONFIG_OPTIONS_H_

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

// What a command tail asks for, once every word of it is checked.
struct CommandLineCheck {
  enum class Outcome {
    kRun,           // every word is an option the program knows
    kHelp,          // -?, -H or --HELP among them
    kVersion,       // --VERSION among them
    kUnknown,       // `word` is no option the program knows
    kBadDayCounter  // `word` is -D without a whole number
  };
  Outcome outcome = Outcome::kRun;
  std::string word;  // the first word that is no option, as it stands in the tail
};

// Checks every word of the tail (words are separated by blanks and tabs):
// each must be one option, written as a marker ("-" or "/"), its letter and,
// for L, A and D, its value joined to it: "?", "H", "B", "N", "Q" and "I" take no
// value, L and A a value that is not empty, D a whole number (digits, a sign
// before them allowed). "--HELP" and "--VERSION" are the two words of the
// Linux kind the program knows. The first word that fails decides; a help
// or version word before it does not save the run from it.
CommandLineCheck CheckCommandTail(std::string_view tail);

}  // namespace echoreap

#endif  // ECHOREAP_CONFIG_OPTIONS_H_

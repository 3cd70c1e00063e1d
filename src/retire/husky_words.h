// The words of a line of a fidoconfig as hpt reads them: white space and
// comments, variables, and the options and links of an area line.
#ifndef ECHOREAP_RETIRE_HUSKY_WORDS_H_
#define ECHOREAP_RETIRE_HUSKY_WORDS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace echoreap::husky {

// What an area line or a set of defaults says about an area.
struct AreaSettings {
  bool Passthrough = false;
  std::string BaseType;
  bool Mandatory = false;
  bool NoPause = false;
  bool LinkMask = false;
  std::vector<std::string> Links;
  std::string NotJudged;
};

// The white space of C's isspace, which hpt trims with.
bool IsSpace(char c);
bool IsBlank(char c);
char Lower(char c);
std::string LowerCase(std::string_view text);
bool StartsFolded(std::string_view text, std::string_view start);
// The words of a line as hpt's parser splits them: at blanks and tabs.
std::vector<std::string_view> Words(std::string_view text);
// True when hpt would put something else in the place of a part of the
// text: a [variable] or a `command`.
bool HoldsVariable(std::string_view text);
// Cuts a comment off: from the comment character at the start, or after a
// blank or tab and before white space or the end; then the white space
// before the cut.
void StripComment(std::string& text, char comment);
// A link word of an area line: a digit or "*" first, then ":" and a "/"
// after it.
bool IsLinkWord(std::string_view word);
bool IsLinkOption(std::string_view option);
// The area options that take the next word as their value.
bool TakesValue(const std::string& option);
// A full address (zone:net/node[.point]) in normal text form.
bool LinkAddress(std::string_view word, std::string* normal);
void AddLink(AreaSettings* s, const std::string& address);
void Refuse(AreaSettings* s, std::string why);
// Skips the words of a description after -d: one word, or from a word that
// begins with a double quote to the one that ends with it.
size_t SkipDescription(const std::vector<std::string_view>& words, size_t at);
// Reads the area option `option` (lower case, without its "-") whose value,
// if it takes one, is word `at`. Returns the word after it.
size_t ReadAreaOption(const std::string& option, const std::vector<std::string_view>& words,
                      size_t at, AreaSettings* s);
// Reads a link word and the link options after it. Returns the word after
// them.
size_t ReadLinkWord(std::string_view word, const std::vector<std::string_view>& words, size_t at,
                    AreaSettings* s);
// Reads the options and links of an area line or of defaults from word
// `at` on. With `defaults`, the word "passthrough" may stand anywhere.
void ReadAreaWords(const std::vector<std::string_view>& words, size_t at, bool defaults,
                   AreaSettings* s);

}  // namespace echoreap::husky

#endif  // ECHOREAP_RETIRE_HUSKY_WORDS_H_

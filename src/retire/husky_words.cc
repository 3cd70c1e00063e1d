#include "retire/husky_words.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "fido/address.h"
#include "io/text.h"
#include "retire/crashmail_areas.h"

namespace echoreap::husky {

// The white space of C's isspace, which hpt trims with.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool StartsFolded(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualsFolded(text.substr(0, start.size()), start);
}

// The words of a line as hpt's parser splits them: at blanks and tabs.
std::vector<std::string_view> Words(std::string_view text) {
  constexpr auto kNone = std::string_view::npos;
  std::vector<std::string_view> words;
  for (size_t at = text.find_first_not_of(" \t"); at != kNone;) {
    size_t end = text.find_first_of(" \t", at);
    words.push_back(text.substr(at, end == kNone ? kNone : end - at));
    at = end == kNone ? kNone : text.find_first_not_of(" \t", end);
  }
  return words;
}

// True when hpt would put something else in the place of a part of the
// text: a [variable] or a `command`.
bool HoldsVariable(std::string_view text) {
  size_t open = text.find('[');
  if (open != std::string_view::npos && text.find(']', open + 1) != std::string_view::npos) {
    return true;
  }
  size_t tick = text.find('`');
  return tick != std::string_view::npos && text.find('`', tick + 1) != std::string_view::npos;
}

// Cuts a comment off: from the comment character at the start, or after a
// blank or tab and before white space or the end; then the white space
// before the cut.
void StripComment(std::string& text, char comment) {
  if (text.empty()) return;
  if (text[0] == comment) {
    text.clear();
    return;
  }
  for (size_t at = text.find(comment, 1); at != std::string::npos;
       at = text.find(comment, at + 1)) {
    if (IsBlank(text[at - 1]) && (at + 1 == text.size() || IsSpace(text[at + 1]))) {
      text.resize(at - 1);
      break;
    }
  }
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
}

// A link word of an area line: a digit or "*" first, then ":" and a "/"
// after it.
bool IsLinkWord(std::string_view word) {
  if (word.empty() || !((word[0] >= '0' && word[0] <= '9') || word[0] == '*')) return false;
  size_t colon = word.find(':');
  return colon != std::string_view::npos && word.find('/', colon + 1) != std::string_view::npos;
}

bool IsLinkOption(std::string_view option) {
  std::string lower = LowerCase(option);
  return lower == "r" || lower == "w" || lower == "mn" || lower == "def";
}

// The area options that take the next word as their value.
bool TakesValue(const std::string& option) {
  for (const char* o :
       {"p", "$m", "a", "lr", "lw", "tooold", "toonew", "dupecheck", "dupehistory", "scan", "g"}) {
    if (option == o) return true;
  }
  return false;
}

// A full address (zone:net/node[.point]) in normal text form.
bool LinkAddress(std::string_view word, std::string* normal) {
  NodeAddress node;
  if (!ReadExportNode(word, nullptr, &node)) return false;
  normal->clear();
  FormatAddress(*normal, node);
  return true;
}

void AddLink(AreaSettings* s, const std::string& address) {
  if (std::find(s->Links.begin(), s->Links.end(), address) == s->Links.end()) {
    s->Links.push_back(address);
  }
}

void Refuse(AreaSettings* s, std::string why) {
  if (s->NotJudged.empty()) s->NotJudged = std::move(why);
}

// Skips the words of a description after -d: one word, or from a word that
// begins with a double quote to the one that ends with it.
size_t SkipDescription(const std::vector<std::string_view>& words, size_t at) {
  bool quoted = false;
  while (at < words.size()) {
    std::string_view part = words[at++];
    if (part[0] == '"' && !quoted) {
      quoted = true;
      if (part.size() == 1) continue;
    }
    if (!quoted || part.back() == '"') break;
  }
  return at;
}

// Reads the area option `option` (lower case, without its "-") whose value,
// if it takes one, is word `at`. Returns the word after it.
size_t ReadAreaOption(const std::string& option, const std::vector<std::string_view>& words,
                      size_t at, AreaSettings* s) {
  if (option == "b") {
    if (at == words.size()) {
      Refuse(s, "hpt finds no message base type after -b");
      return at;
    }
    std::string_view type = words[at++];
    if (s->Passthrough) return at;  // hpt keeps a passthrough area so
    if (!EqualsFolded(type, "msg") && !EqualsFolded(type, "squish") && !EqualsFolded(type, "jam")) {
      Refuse(s, "hpt knows no message base type " + std::string(type));
    }
    s->BaseType = type;
  } else if (option == "pass") {
    s->Passthrough = true;
  } else if (option == "mandatory" || option == "nomandatory") {
    s->Mandatory = option == "mandatory";
  } else if (option == "nopause" || option == "pause") {
    s->NoPause = option == "nopause";
  } else if (option == "d") {
    return SkipDescription(words, at);
  } else if (TakesValue(option) && at < words.size()) {
    ++at;
  }
  return at;
}

// Reads a link word and the link options after it. Returns the word after
// them.
size_t ReadLinkWord(std::string_view word, const std::vector<std::string_view>& words, size_t at,
                    AreaSettings* s) {
  if (word.find_first_of("*?") != std::string_view::npos) {
    // A mask links every Link it matches, each one mandatory.
    s->LinkMask = true;
  } else {
    std::string address;
    if (!LinkAddress(word, &address)) {
      Refuse(s, "its link " + std::string(word) + " is no address Echoreap reads");
    } else {
      AddLink(s, address);
    }
  }
  while (at < words.size() && words[at][0] == '-' && IsLinkOption(words[at].substr(1))) ++at;
  return at;
}

// Reads the options and links of an area line or of defaults from word
// `at` on. With `defaults`, the word "passthrough" may stand anywhere.
void ReadAreaWords(const std::vector<std::string_view>& words, size_t at, bool defaults,
                   AreaSettings* s) {
  while (at < words.size()) {
    std::string_view word = words[at++];
    if (defaults && EqualsFolded(word, "passthrough")) {
      s->Passthrough = true;
    } else if (word[0] == '-') {
      at = ReadAreaOption(LowerCase(word.substr(1)), words, at, s);
    } else if (IsLinkWord(word)) {
      at = ReadLinkWord(word, words, at, s);
    } else {
      Refuse(s, "hpt does not read its word " + std::string(word));
    }
  }
}

}  // namespace echoreap::husky

/*
 * Joins the program arguments into one upper-cased command tail and reads that text in two
 * independent ways. The lookup finds one option's value and falls back to a default, without
 * judging the rest of the tail. The check walks the tail word by word and reports the first bad
 * word, or else a request for help or version. Neither keeps state between calls, and each
 * upper-cases its own copy of the tail.
 */
#include "config/options.h"

#include "io/text.h"

namespace echoreap {

std::string MakeCommandTail(int argc, const char* const* argv) {
  std::string raw;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) raw += ' ';
    raw += argv[i];
  }
  // The explicit length 2 keeps the NUL in the search set; without it the literal would end after
  // the CR.
  size_t cut = raw.find_first_of(std::string_view("\r\0", 2));
  if (cut != std::string::npos) raw.resize(cut);
  return UpperCase(TrimLeft(raw));
}

std::string GetOption(std::string_view tail, std::string_view letter,
                      std::string_view default_value, std::string_view suffix) {
  std::string t = UpperCase(tail);
  std::string dash = "-" + std::string(letter);
  std::string slash = "/" + std::string(letter);
  long s = 1;
  long p = 0;
  for (;;) {
    p = FindText(t, dash, s);
    if (p == 0) p = FindText(t, slash, s);
    // Positions count from 1 and 0 means not found, so this ends the search both for a miss and
    // for a marker at position 1 or 2.
    if (p <= 2) break;
    char before = t[static_cast<size_t>(p - 2)];
    if (before == ' ' || before == '\t') break;
    ++s;
  }
  if (p == 0) return std::string(default_value);
  // In "-LA.LOG" the marker is at p = 1, so start is 2, the index of "A".
  size_t start = static_cast<size_t>(p) + letter.size();  // 0-based index after the letter
  size_t end = t.find_first_of(" \t", start);
  std::string value = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // The size test comes first so that the subtraction cannot wrap below zero.
  if (!suffix.empty() &&
      (value.size() < suffix.size() ||
       value.compare(value.size() - suffix.size(), suffix.size(), suffix) != 0)) {
    value += suffix;
  }
  return value;
}

namespace {

// The letters of the options and what value each takes.
enum class Takes { kNothing, kText, kWholeNumber };

bool OptionLetter(char letter, Takes* takes) {
  switch (letter) {
    case '?':
    case 'H':
    case 'B':
    case 'N':
    case 'Q':
    case 'I':
      *takes = Takes::kNothing;
      return true;
    case 'L':
    case 'A':
      *takes = Takes::kText;
      return true;
    case 'D':
      *takes = Takes::kWholeNumber;
      return true;
    default:
      return false;
  }
}

bool IsWholeNumber(std::string_view text) {
  // Only one sign is dropped, so "-5" passes while "-" and "--5" fail.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

CommandLineCheck CheckCommandTail(std::string_view tail) {
  using Outcome = CommandLineCheck::Outcome;
  const std::string t = UpperCase(tail);
  CommandLineCheck check;
  for (size_t at = t.find_first_not_of(" \t"); at != std::string::npos;
       at = t.find_first_not_of(" \t", at)) {
    size_t end = t.find_first_of(" \t", at);
    std::string_view word =
        std::string_view(t).substr(at, end == std::string::npos ? end : end - at);
    at = end;
    Outcome outcome = Outcome::kRun;
    Takes takes = Takes::kNothing;
    // The long words are matched first, since "-" as second character is no option letter.
    if (word == "--HELP") {
      outcome = Outcome::kHelp;
    } else if (word == "--VERSION") {
      outcome = Outcome::kVersion;
    } else if (word.size() < 2 || (word[0] != '-' && word[0] != '/') ||
               !OptionLetter(word[1], &takes)) {
      outcome = Outcome::kUnknown;
    } else {
      std::string_view value = word.substr(2);
      if (takes == Takes::kWholeNumber && !IsWholeNumber(value)) {
        outcome = Outcome::kBadDayCounter;
      } else if ((takes == Takes::kNothing) != value.empty()) {
        outcome = Outcome::kUnknown;
      } else if (word[1] == '?' || word[1] == 'H') {
        outcome = Outcome::kHelp;
      }
    }
    if (outcome == Outcome::kUnknown || outcome == Outcome::kBadDayCounter) {
      check.outcome = outcome;
      // The offset within the upper-cased copy is applied to `tail`, which gives the word in its
      // original case.
      check.word =
          std::string(tail.substr(static_cast<size_t>(word.data() - t.data()), word.size()));
      return check;
    }
    // The first help or version word stays, but the loop goes on because a later bad word
    // overrides it.
    if (check.outcome == Outcome::kRun) check.outcome = outcome;
  }
  return check;
}

}  // namespace echoreap

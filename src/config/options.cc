/*
 * Joins the program's arguments into one upper-cased line and finds options in it by text search.
 * GetOption looks up one option per call and keeps no state. An option without a value gives an
 * empty text, which callers tell from a missing option by the default they pass.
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
    if (p <= 2) break;
    char before = t[static_cast<size_t>(p - 2)];
    if (before == ' ' || before == '\t') break;
    // In "AB-N -N5" the hit at position 3 follows a B and is passed over; the one at 6 follows a
    // blank, and its value starts at index 7.
    ++s;
  }
  if (p == 0) return std::string(default_value);
  size_t start = static_cast<size_t>(p) + letter.size();  // 0-based index after the letter
  size_t end = t.find_first_of(" \t", start);
  std::string value = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (!suffix.empty() &&
      (value.size() < suffix.size() ||
       value.compare(value.size() - suffix.size(), suffix.size(), suffix) != 0)) {
    value += suffix;
  }
  return value;
}

}  // namespace echoreap

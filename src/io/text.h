// Text editing operations over byte strings.
//
// Positions count from 1. Upper-casing touches a-z only; trimming removes
// blanks (20h) only, never tabs. Operations given a position below 1 or a
// negative count raise error 5 (Illegal function call).
#ifndef ECHOREAP_IO_TEXT_H_
#define ECHOREAP_IO_TEXT_H_

#include <string>
#include <string_view>

#include "platform/wildcard.h"

namespace echoreap {

// The characters from `start`, at most `count` of them; a start beyond the
// end gives the empty text.
std::string Substring(std::string_view text, long start, long count);
// The first / last n characters (the whole text when n is larger).
std::string LeftPart(std::string_view text, long n);
std::string RightPart(std::string_view text, long n);
// Position of the first occurrence of `pattern` at or after `start`, 0 when
// there is none or the text is empty. An empty pattern is found at `start`
// when start lies within the text.
long FindText(std::string_view text, std::string_view pattern, long start = 1);
// Replaces characters of `target` in place from `start`: as many as the
// smallest of count, the source length and what is left of the target.
void Overwrite(std::string& target, long start, long count, std::string_view source);
// n copies of `byte`.
std::string Repeat(long n, char byte);
// Fills a fixed field: the first `width` bytes of `text`, padded with blanks.
std::string SetField(long width, std::string_view text);

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string UpperCase(std::string_view text);
void UpperCaseInPlace(std::string& text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string Trim(std::string_view text);
// Turns every tab (09h) into a blank.
void TabsToBlanks(std::string& text);
// True when the text holds a control character (00h to 1Fh, or 7Fh), which
// no line of a message or a file of lines can carry as it is.
bool HoldsControlCharacter(std::string_view text);
// True when the two texts are equal with a-z folded to capitals.
bool EqualsFolded(std::string_view a, std::string_view b);
// True when `text` matches `pattern`, where "*" stands for any run of
// characters (also none) and "?" for exactly one; a-z compared as capitals.
using host::HasWildcard;
using host::PatternMatch;

}  // namespace echoreap

#endif  // ECHOREAP_IO_TEXT_H_

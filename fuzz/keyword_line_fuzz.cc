// The keyword splitter of the control and settings files: whatever the
// line, a split gives an upper-case keyword without blanks or tabs and a
// value without tabs or blanks at either end; a line is skipped exactly when
// it is a comment or, where keyword-only lines are not allowed, holds no
// blank between words.
#include <cstdint>
#include <string>

#include "config/control.h"
#include "fuzz_support.h"

namespace {

using echoreap::fuzz::Violated;

void Check(const std::string& line, bool keyword_only_allowed) {
  std::string keyword, value;
  bool taken = echoreap::SplitKeywordLine(line, keyword_only_allowed, &keyword, &value);
  // Leading blanks go (tabs do not), tabs count as blanks, trailing ones go.
  size_t first = line.find_first_not_of(' ');
  std::string text = first == std::string::npos ? std::string() : line.substr(first);
  bool comment = !text.empty() && text[0] == '%';
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  bool one_word = text.find_first_of(" \t") == std::string::npos;
  bool skipped = comment || (one_word && !keyword_only_allowed);
  if (taken == skipped) Violated(taken ? "a skipped line was split" : "a line was skipped");
  if (!taken) return;
  for (char c : keyword) {
    if ((c >= 'a' && c <= 'z') || c == ' ' || c == '\t')
      Violated("keyword not upper case or blank");
  }
  if (value.find('\t') != std::string::npos) Violated("tab in the value");
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
    Violated("blank at an end of the value");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line = echoreap::fuzz::Bytes(data, size);
  Check(line, false);
  Check(line, true);
  return 0;
}

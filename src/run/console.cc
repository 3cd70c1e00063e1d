/*
 * Sends the run's text to standard output or a capture string, or keeps it in one buffer while
 * marks exist. Marks are byte offsets into that buffer. Between TakeHeld and PutBack the remaining
 * marks count from the start of the text taken out, so each take needs its PutBack.
 */
#include "run/console.h"

#include <cstdio>

namespace echoreap {

void Console::PrintLine(std::string_view text) {
  if (!marks_.empty()) {
    held_.append(text);
    held_.push_back('\n');
  } else if (capture_ != nullptr) {
    capture_->append(text);
    capture_->push_back('\n');
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::putc('\n', stdout);
  }
}

void Console::PrintText(std::string_view text) {
  if (!marks_.empty()) {
    held_.append(text);
  } else {
    Emit(text);
  }
}

void Console::Emit(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

std::string Console::TakeHeld() {
  if (marks_.empty()) return std::string();
  const size_t mark = marks_.front();
  marks_.pop_front();
  Emit(std::string_view(held_).substr(0, mark));
  std::string later = held_.substr(mark);
  held_.clear();
  for (size_t& other : marks_) other -= mark;  // now within `later`
  return later;
}

void Console::PutBack(std::string_view later) {
  if (marks_.empty()) {
    Emit(later);
    return;
  }
  // With 3 bytes printed in between, a mark at 2 becomes 5.
  for (size_t& other : marks_) other += held_.size();
  held_.append(later);
}

void Console::Flush() {
  if (capture_ == nullptr) std::fflush(stdout);
}

}  // namespace echoreap

#include "run/console.h"

#include <cstdio>
#include <utility>

namespace echoreap {

void Console::PrintLine(std::string_view text) {
  if (holding_) {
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
  if (holding_) {
    held_.append(text);
  } else if (capture_ != nullptr) {
    capture_->append(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

std::string Console::TakeHeld() {
  holding_ = false;
  return std::exchange(held_, std::string());
}

void Console::Flush() {
  if (capture_ == nullptr) std::fflush(stdout);
}

}  // namespace echoreap

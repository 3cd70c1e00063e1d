#include "run/console.h"

#include <cstdio>

namespace echoreap {

void Console::PrintLine(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
    capture_->push_back('\n');
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::putc('\n', stdout);
  }
}

void Console::PrintText(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

void Console::Flush() {
  if (capture_ == nullptr) std::fflush(stdout);
}

}  // namespace echoreap

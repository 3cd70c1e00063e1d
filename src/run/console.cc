/*
 * Sends printed lines to standard output or the capturing string, at once or, while held back, on
 * release.
 */
#include "run/console.h"

#include "platform/standard_output.h"

namespace echoreap {

void Console::PrintLine(std::string_view text) {
  if (holding_) {
    held_.append(text);
    held_.push_back('\n');
    return;
  }
  Emit(text);
  Emit("\n");
}

void Console::Release(bool show) {
  holding_ = false;
  // The kept lines already carry their line ends, so one Emit shows them in order.
  if (show) Emit(held_);
  held_.clear();
}

void Console::Emit(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
  } else {
    host::WriteStandardOutput(text);
  }
}

void Console::Flush() {
  // Lines still held stay held.
  if (capture_ == nullptr) host::FlushStandardOutput();
}

}  // namespace echoreap

#include "run/console.h"

#include "platform/standard_output.h"

namespace echoreap {

void Console::PrintLine(std::string_view text) {
  if (capture_ != nullptr) {
    capture_->append(text);
    capture_->push_back('\n');
  } else {
    host::WriteStandardOutput(text);
    host::WriteStandardOutput("\n");
  }
}

void Console::Flush() {
  if (capture_ == nullptr) host::FlushStandardOutput();
}

}  // namespace echoreap

/*
 * Goes through C stdio's stdout, so its order holds with other stdio output.
 */
#include "platform/standard_output.h"

#include <cstdio>

namespace echoreap::host {

void WriteStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void FlushStandardOutput() { std::fflush(stdout); }

}  // namespace echoreap::host

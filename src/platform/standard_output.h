// The program's standard output, the console of a run.
#ifndef ECHOREAP_PLATFORM_STANDARD_OUTPUT_H_
#define ECHOREAP_PLATFORM_STANDARD_OUTPUT_H_

#include <string_view>

namespace echoreap::host {

// Appends the bytes to standard output, buffered; nothing is told of a
// failure (a console that is gone stops nothing).
void WriteStandardOutput(std::string_view bytes);
// Hands what is buffered for standard output to the host.
void FlushStandardOutput();

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_STANDARD_OUTPUT_H_

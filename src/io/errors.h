// The system's error numbers and the one error that escapes the error trap.
//
// Every file, text and number operation reports failure as a DOS error
// number (0 means success). Guarded operations hand that number to the
// error trap; an operation that fails outside a guarded operation throws
// RunError, which unwinds to the entry point and ends the run.
#ifndef ECHOREAP_IO_ERRORS_H_
#define ECHOREAP_IO_ERRORS_H_

#include <cstdint>
#include <string>

#include "platform/dos_errors.h"

namespace echoreap {

// The error numbers themselves are the host layer's (platform/dos_errors.h).

// The standard text of an error number ("Overflow" for 6); "Unprintable
// error" for a number the system never produces.
std::string StandardErrorText(int number);

// An error raised outside a guarded operation. `site` is a small code that
// tells where it was raised; it is shown as the failure location.
struct RunError {
  int number;
  std::uint16_t site = 0;
};

// Throws RunError for `number`.
[[noreturn]] void RaiseError(int number, std::uint16_t site = 0);

}  // namespace echoreap

#endif  // ECHOREAP_IO_ERRORS_H_

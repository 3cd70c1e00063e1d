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
#include <string_view>

#include "platform/diagnosis.h"
#include "platform/dos_errors.h"

namespace echoreap {

// The error numbers themselves are the host layer's (platform/dos_errors.h).

// The standard text of an error number ("Overflow" for 6); "Unprintable
// error" for a number the system never produces.
std::string StandardErrorText(int number);

// The line that follows the message of a stop because the file or
// directory `dos_name` could not be used: the cause as the host tells it,
// the name as resolved on the host, and the remedy where one is known
// ("Permission denied: /srv/fido/Echoreap.Cfg"). `number` is the error the
// operation gave: its standard text stands for a cause the host no longer
// shows. `remedy` is the caller's, used when the host knows none.
std::string WhyNotUsable(std::string_view dos_name, host::Use use, int number,
                         std::string_view remedy = {});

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

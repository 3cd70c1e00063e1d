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

namespace echoreap {

inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kInternalError = 51;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kRenameAcrossDisks = 74;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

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

// Numbers as the system reads, converts and shows them.
//
// Settings, counters and message numbers are signed 16-bit integers; day
// numbers and serials are signed 32-bit. A number read from a text is a
// double until it is converted.
#ifndef ECHOREAP_IO_NUMBER_H_
#define ECHOREAP_IO_NUMBER_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace echoreap {

// A blank (n >= 0) or "-", then the digits of the magnitude: 42 -> " 42".
std::string NumberText(long n);
// The console number form: NumberText followed by one blank.
std::string ConsoleNumber(long n);
// Decimal digits without blanks: the left-trimmed NumberText ("-7", "42").
std::string DecimalText(long n);

// Reads the number a text begins with (0 when it begins with none), the
// &H / &O forms and the type marks included. Raises 13 for a type mark that
// does not suit the number and 6 for a number beyond double precision.
double TextToNumber(std::string_view text);
// The same without raising: 0 with the number in *value, or the error
// number (13, 6) TextToNumber would raise.
int TryTextToNumber(std::string_view text, double* value);
// Rounds to the nearest integer, halves to the even neighbour. Raise 6 when
// the result lies outside the target range.
std::int16_t ToInteger16(double value);
std::int32_t ToInteger32(double value);
// Like ToInteger16, but reports an out-of-range value instead of raising.
bool TryToInteger16(double value, std::int16_t* result);
double Floor(double value);
// The value as unsigned 32-bit hexadecimal, capitals, no leading zeros.
std::string HexText(std::int32_t value);

}  // namespace echoreap

#endif  // ECHOREAP_IO_NUMBER_H_

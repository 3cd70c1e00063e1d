// Day numbers, the stored-message date text and the message serial.
//
// All date arithmetic starts from the clock's texts: MM-DD-YYYY (or the short
// MM-DD-YY of the 1900s) and HH:MM:SS.
#ifndef ECHOREAP_FIDO_DATES_H_
#define ECHOREAP_FIDO_DATES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace echoreap {

// A count of days: two dates compare by subtracting their day numbers
// (01-01-1970 is 719606). Exact from 1 March 1900 to 28 February 2100.
std::int32_t DayNumber(std::string_view date_text);
// True when the text is a date of the calendar written MM-DD-YYYY and
// nothing else: a month 1 to 12, a day that month has in that year, a
// four-digit year.
bool IsCalendarDate(std::string_view text);
// "21 Dec 26  17:03:32": day, month abbreviation, two-digit year, two
// blanks, time. Nineteen characters.
std::string MessageDateText(std::string_view date_text, std::string_view time_text);
// Seconds since 1 January 1970 plus the hours of `tz` after its first three
// characters, kept to 32 bits (wrapping around), as capital hexadecimal.
// Never fails: hours that cannot be read, or are beyond any finite count of
// seconds, add nothing.
std::string MessageSerial(std::string_view date_text, std::string_view time_text,
                          std::string_view tz);
// The same serial as a number.
std::uint32_t MessageSerialValue(std::string_view date_text, std::string_view time_text,
                                 std::string_view tz);

}  // namespace echoreap

#endif  // ECHOREAP_FIDO_DATES_H_

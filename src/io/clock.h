// The clock read as texts, the date MM-DD-YYYY and the time HH:MM:SS, and
// the environment's values.
#ifndef ECHOREAP_IO_CLOCK_H_
#define ECHOREAP_IO_CLOCK_H_

#include <string>
#include <string_view>

#include "platform/environment.h"

namespace echoreap {

// The date text of a clock reading, always ten characters.
std::string DateTextOf(const host::ClockReading& reading);
// The time text of a clock reading, rounded to the nearest second; the hour
// is not wrapped, so half a second before midnight reads 24:00:00.
std::string TimeTextOf(const host::ClockReading& reading);

// Appends the stamp of a log line, "DD Mon HH:MM:SS", of one reading: the
// day and month of its date text and its time text.
void AppendLogStamp(const host::ClockReading& reading, std::string* out);
// True when two readings give the same stamp: the same date and the same
// time once rounded.
bool SameLogStamp(const host::ClockReading& a, const host::ClockReading& b);

std::string CurrentDateText();
std::string CurrentTimeText();

// The three-letter month abbreviation of a date text ("Dec" for 12-21-2026).
std::string MonthAbbrev(std::string_view date_text);

}  // namespace echoreap

#endif  // ECHOREAP_IO_CLOCK_H_

// The host's clock and environment as the DOS services give them.
#ifndef ECHOREAP_PLATFORM_ENVIRONMENT_H_
#define ECHOREAP_PLATFORM_ENVIRONMENT_H_

#include <time.h>

#include <string>
#include <vector>

namespace echoreap::host {

// The host's local clock as the DOS clock gives it.
struct ClockReading {
  int year, month, day, hour, minute, second, hundredths;
};
ClockReading ReadClock();

// The local clock read again and again (the stamps of log lines): the
// conversion of the host's seconds to local time is kept and serves every
// reading within the same second, each reading then costing one read of the
// host's clock. Local time changes only at a whole second, so a reading
// gives what ReadClock would give at that instant.
class LocalClock {
 public:
  ClockReading Read();

 private:
  bool converted_ = false;
  time_t seconds_ = 0;
  struct tm local_ = {};
};

// The value of an environment variable, empty when not set.
std::string Environment(const std::string& name);

// The host directory that drive `letter` (a-z in either case) is mapped to
// by ECHOREAP_DRIVE_<letter in capitals>; empty when it is not mapped.
std::string DriveDirectory(char letter);
// The host directories of every mapped drive, in the order of the
// environment, with any name after the prefix.
std::vector<std::string> DriveDirectories();

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_ENVIRONMENT_H_

/*
 * Reads the host's clock and environment for the DOS services. Clock readings go through
 * LocalClock, which keeps the last converted second. Drive mappings are variables that share one
 * prefix, looked up by letter or gathered by walking the whole environment.
 */
#include "platform/environment.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace echoreap::host {

namespace {

constexpr char kDrivePrefix[] = "ECHOREAP_DRIVE_";

}  // namespace

ClockReading ReadClock() { return LocalClock().Read(); }

ClockReading LocalClock::Read() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The flag is needed because seconds_ starts at 0, itself a valid time, so the number alone
  // could not show that local_ is still unfilled.
  if (!converted_ || now.tv_sec != seconds_) {
    localtime_r(&now.tv_sec, &local_);
    seconds_ = now.tv_sec;
    converted_ = true;
  }
  // tm_year counts from 1900 and tm_mon from 0. A hundredth is 10,000,000 ns, so 250,000,000 ns
  // give 25.
  return ClockReading{local_.tm_year + 1900,
                      local_.tm_mon + 1,
                      local_.tm_mday,
                      local_.tm_hour,
                      local_.tm_min,
                      local_.tm_sec,
                      static_cast<int>(now.tv_nsec / 10000000)};
}

std::string Environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::string DriveDirectory(char letter) {
  std::string variable = kDrivePrefix;
  variable += (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  return Environment(variable);
}

std::vector<std::string> DriveDirectories() {
  std::vector<std::string> roots;
  const size_t prefix = std::strlen(kDrivePrefix);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, kDrivePrefix, prefix) != 0) continue;
    const char* value = std::strchr(*e, '=');
    if (value != nullptr) roots.emplace_back(value + 1);
  }
  return roots;
}

}  // namespace echoreap::host

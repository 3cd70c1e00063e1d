// Reading numbers from texts: any text gives a finite number, or fails with
// "Overflow" or "Type mismatch" only, the same way each time; the
// conversions to 16 and 32 bits round or fail with "Overflow" only.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "io/errors.h"
#include "io/number.h"

namespace {

using echoreap::fuzz::Violated;

// The number read, or the error number (negated) it failed with.
double Read(const std::string& text, int* error) {
  *error = 0;
  try {
    return echoreap::TextToNumber(text);
  } catch (const echoreap::RunError& e) {
    *error = e.number;
    return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace echoreap;
  std::string text = fuzz::Bytes(data, size);
  int error = 0, again_error = 0;
  double value = Read(text, &error);
  double again = Read(text, &again_error);
  if (error != again_error || std::memcmp(&value, &again, sizeof value) != 0) {
    Violated("two readings differ");
  }
  if (error != 0) {
    if (error != kOverflow && error != kTypeMismatch) Violated("an unexpected error number");
    return 0;
  }
  if (!std::isfinite(value)) Violated("a number that is not finite");
  std::int16_t small = 0;
  bool fits = TryToInteger16(value, &small);
  try {
    std::int16_t raised = ToInteger16(value);
    if (!fits || raised != small) Violated("ToInteger16 and TryToInteger16 disagree");
  } catch (const RunError& e) {
    if (fits || e.number != kOverflow) Violated("ToInteger16 failed wrongly");
  }
  if (fits && std::fabs(value - small) > 0.5) Violated("ToInteger16 does not round");
  try {
    std::int32_t wide = ToInteger32(value);
    if (std::fabs(value - wide) > 0.5) Violated("ToInteger32 does not round");
    (void)DecimalText(wide);
  } catch (const RunError& e) {
    if (e.number != kOverflow || std::fabs(value) < 2147483647.0) Violated("ToInteger32 failed");
  }
  return 0;
}

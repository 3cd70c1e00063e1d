// The error number that a call raises outside a guarded operation.
#ifndef ECHOREAP_TESTS_IO_RAISED_H_
#define ECHOREAP_TESTS_IO_RAISED_H_

#include "io/errors.h"

namespace echoreap::testing {

// The number of the RunError that `call` throws, 0 when it throws none.
template <typename Call>
int Raised(Call call) {
  try {
    call();
  } catch (const RunError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_IO_RAISED_H_

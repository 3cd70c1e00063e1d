// Why a name of the node cannot be used, as the host tells it: looked at
// again once an operation failed, for the line that tells the sysop.
#ifndef ECHOREAP_PLATFORM_DIAGNOSIS_H_
#define ECHOREAP_PLATFORM_DIAGNOSIS_H_

#include <string>
#include <string_view>

namespace echoreap::host {

// What the name was to be used for.
enum class Use {
  kRead,       // a file read
  kWrite,      // a file written, or created in its directory
  kDirectory,  // a directory whose files are created
};

struct Diagnosis {
  // The name as resolved on the host, an absolute path (as far as the name
  // can be placed); empty when it cannot be placed at all.
  std::string path;
  // The system's text of what is wrong ("No such file or directory",
  // "Permission denied"), or what the name lacks; empty when the host
  // finds nothing wrong now (a failure that passed: no file handle left,
  // say). Locks are not looked at: the run's own would answer.
  std::string cause;
  // What to do, where it is known (a drive letter whose variable is not
  // set); empty otherwise.
  std::string remedy;
  bool empty_file = false;  // the name leads to a file of no bytes
};

Diagnosis Diagnose(std::string_view dos_name, Use use);

}  // namespace echoreap::host

#endif  // ECHOREAP_PLATFORM_DIAGNOSIS_H_

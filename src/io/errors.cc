/*
 * Puts DOS error numbers into words and throws the error that ends a run. WhyNotUsable asks the
 * host for a cause and falls back on StandardErrorText when it gets none, while RaiseError carries
 * the bare number and its site to whoever catches it.
 */
#include "io/errors.h"

namespace echoreap {

std::string WhyNotUsable(std::string_view dos_name, host::Use use, int number,
                         std::string_view remedy) {
  // The host is asked after the failure, so its state may have changed since; that is why the
  // operation's own number is passed in as well.
  host::Diagnosis d = host::Diagnose(dos_name, use);
  // 70 is another program's lock or sharing mode; the host shows no other
  // cause for it.
  if (number == kPermissionDenied) d.cause = "Locked by another program";
  // For kFileNotFound with no cause left, this starts "File not found, though the host finds
  // nothing wrong now"; the path and a remedy follow when there are any.
  std::string why = d.cause.empty()
                        ? StandardErrorText(number) + ", though the host finds nothing wrong now"
                        : d.cause;
  if (!d.path.empty()) why += ": " + d.path;
  // Only one remedy is shown, and the host's goes before the caller's.
  if (!d.remedy.empty()) {
    why += "; " + d.remedy;
  } else if (!remedy.empty()) {
    why += "; " + std::string(remedy);
  }
  return why;
}

std::string StandardErrorText(int number) {
  switch (number) {
    case kIllegalFunctionCall:
      return "Illegal function call";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kOutOfStringSpace:
      return "Out of string space";
    case kInternalError:
      return "Internal error";
    case kTypeMismatch:
      return "Type mismatch";
    case kBadFileNameOrNumber:
      return "Bad file name or number";
    case kFileNotFound:
      return "File not found";
    case kBadFileMode:
      return "Bad file mode";
    case kFileAlreadyOpen:
      return "File already open";
    case kDeviceIoError:
      return "Device I/O error";
    case kFileAlreadyExists:
      return "File already exists";
    case kDiskFull:
      return "Disk full";
    case kInputPastEnd:
      return "Input past end of file";
    case kBadRecordNumber:
      return "Bad record number";
    case kBadFileName:
      return "Bad file name";
    case kTooManyFiles:
      return "Too many files";
    case kPermissionDenied:
      return "Permission denied";
    case kAdvancedFeatureUnavailable:
      return "Advanced feature unavailable";
    case kRenameAcrossDisks:
      return "Rename across disks";
    case kPathFileAccessError:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    // Numbers without a case above end here, so the caller gets a text for whatever it passes.
    default:
      return "Unprintable error";
  }
}

void RaiseError(int number, std::uint16_t site) { throw RunError{number, site}; }

}  // namespace echoreap

#include "platform/dos_errors.h"

#include <cerrno>

namespace echoreap::host {

bool IsRefusal(int err) { return err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY; }

bool IsLockBusy(int err) { return err == EWOULDBLOCK || err == EAGAIN; }

int ReadOpenErrorNumber(int err) {
  if (err == ENOTDIR) return kPathNotFound;
  if (IsRefusal(err)) return kPathFileAccessError;
  return kFileNotFound;
}

int WriteOpenErrorNumber(int err, bool reads_too) {
  if (err == ENOENT || err == ENOTDIR) return kPathNotFound;
  if (err == ENAMETOOLONG) return kBadFileName;
  return reads_too ? kPathFileAccessError : kTooManyFiles;
}

int CreateErrorNumber(int err, bool reads_too) {
  if (err == EEXIST) return kFileAlreadyExists;
  if (err == ENOENT || err == ENOTDIR) return kPathNotFound;
  if (err == ENAMETOOLONG) return kBadFileName;
  if (err == ENOSPC || err == EDQUOT) return kTooManyFiles;  // no room for the entry
  if (IsRefusal(err)) return kPathFileAccessError;
  return WriteOpenErrorNumber(err, reads_too);
}

// A read of a regular file is refused with EAGAIN only by a mandatory lock
// another process holds; every other refusal is 75.
int ReadErrorNumber(int err) { return IsLockBusy(err) ? kPermissionDenied : kPathFileAccessError; }

int WriteErrorNumber(int err, bool character_device) {
  if (character_device) return kDeviceIoError;  // even /dev/full's ENOSPC: the device failed
  // A full disk or a file at its size limit (EFBIG) stores fewer bytes than
  // it was given.
  if (err == ENOSPC || err == EDQUOT || err == EFBIG) return kDiskFull;
  // A write on a regular file is refused this way only by a mandatory lock.
  if (IsLockBusy(err)) return kPermissionDenied;
  return kPathFileAccessError;
}

int RenameErrorNumber(int err, bool old_exists) {
  switch (err) {
    case EEXIST:
    case ENOTEMPTY:
      return kFileAlreadyExists;
    case EXDEV:
      return kRenameAcrossDisks;
    case ENOENT:
      return old_exists ? kPathNotFound : kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    default:
      return kIllegalFunctionCall;
  }
}

int RenameNoReplaceErrorNumber(int err) {
  if (err == EEXIST) return kFileAlreadyExists;
  if (err == EXDEV) return kRenameAcrossDisks;
  if (err == ENOENT) return kFileNotFound;
  return kIllegalFunctionCall;
}

int ReplaceErrorNumber(int err) {
  if (err == EXDEV) return kRenameAcrossDisks;
  if (err == ENOENT || err == ENOTDIR) return kPathNotFound;
  return kIllegalFunctionCall;
}

int LinkErrorNumber(int err) {
  if (err == EEXIST) return kFileAlreadyExists;
  if (err == EPERM || err == EOPNOTSUPP || err == EXDEV || err == EMLINK) {
    return kRenameAcrossDisks;
  }
  if (err == ENOENT) return kFileNotFound;
  return kIllegalFunctionCall;
}

int DeleteErrorNumber(int err) {
  return (err == EACCES || err == EPERM || err == EROFS) ? kPathFileAccessError : kFileNotFound;
}

int RemoveDirectoryErrorNumber(int err) {
  return (err == ENOTEMPTY || err == EEXIST) ? kPathFileAccessError : kPathNotFound;
}

}  // namespace echoreap::host

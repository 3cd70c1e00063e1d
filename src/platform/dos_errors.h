// The DOS error numbers, and the one place where the host's errno values
// become them.
//
// Every operation of the host layer returns one of these numbers, 0 for
// success. The functions below are the only mapping from errno: each says
// which number a failed call of its kind gives.
#ifndef ECHOREAP_PLATFORM_DOS_ERRORS_H_
#define ECHOREAP_PLATFORM_DOS_ERRORS_H_

namespace echoreap {

inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kInternalError = 51;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kAdvancedFeatureUnavailable = 73;
inline constexpr int kRenameAcrossDisks = 74;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

namespace host {

// True when a call was refused for want of permission: the file's mode, a
// read-only file system, an immutable file, a program being run.
bool IsRefusal(int err);
// True when a call without waiting met a lock another process holds.
bool IsLockBusy(int err);

// An opening to read that failed: 76 for a missing directory, 75 when
// refused, 53 otherwise.
int ReadOpenErrorNumber(int err);
// An opening to write an existing file that failed for a reason other than
// a refused access (too many open files, an I/O error): 76 missing
// directory, 64 name too long; else 75 for kinds that also read (append and
// binary) and 67 for the others.
int WriteOpenErrorNumber(int err, bool reads_too);
// The creation of a new file that failed: 58 it exists, 76 missing
// directory, 64 name too long, 67 no room for the entry, 75 refused, else as
// WriteOpenErrorNumber.
int CreateErrorNumber(int err, bool reads_too);
// A failed read: 70 for a lock, 75 otherwise.
int ReadErrorNumber(int err);
// A failed write: 57 for any failure on a character device; otherwise 61
// for a full disk (or a file at its size limit), 70 for a lock, 75 for any
// other refusal.
int WriteErrorNumber(int err, bool character_device);
// A rename that must not replace: 58 the new name exists, 74 other file
// system, 53 the old name is missing (76 with `old_exists`: a directory of
// the new name is), 76 a component is no directory, 5 anything else.
int RenameErrorNumber(int err, bool old_exists);
// A rename of host paths that must not replace: 58 the new name exists, 74
// other file system, 53 missing, 5 otherwise.
int RenameNoReplaceErrorNumber(int err);
// A rename that replaces: 74 other file system, 76 missing, 5 otherwise.
int ReplaceErrorNumber(int err);
// A hard link: 58 the name exists, 74 no hard links there, 53 missing, 5
// otherwise.
int LinkErrorNumber(int err);
// The deletion of a file: 75 refused, 53 otherwise.
int DeleteErrorNumber(int err);
// The removal of a directory: 75 when it still holds entries, 76 otherwise.
int RemoveDirectoryErrorNumber(int err);

}  // namespace host

}  // namespace echoreap

#endif  // ECHOREAP_PLATFORM_DOS_ERRORS_H_

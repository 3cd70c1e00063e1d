// The file system as the subsystems above the io layer see it.
#ifndef ECHOREAP_IO_FILE_SYSTEM_H_
#define ECHOREAP_IO_FILE_SYSTEM_H_

#include "platform/host.h"
#include "platform/locks.h"

namespace echoreap {

// The identity of a file (device and inode).
using FileId = host::FileId;
// What identifies a file's contents without reading them.
using FileStamp = host::FileStamp;

}  // namespace echoreap

#endif  // ECHOREAP_IO_FILE_SYSTEM_H_

/*
 * Direct and held lines both reach the descriptor through WriteNow, whose failure drops the file,
 * so Write then returns kBadFileNameOrNumber until Keep supplies another.
 */
#include "io/log_keeper.h"

#include "io/errors.h"
#include "platform/open.h"

namespace echoreap {

LogKeeper::~LogKeeper() {
  WriteHeld();
  if (fd_ >= 0) host::CloseDescriptor(fd_, false);
}

void LogKeeper::Keep(int fd, const std::string& name) {
  WriteHeld();  // what is held belongs to the file kept so far
  if (fd_ >= 0) host::CloseDescriptor(fd_, false);
  fd_ = fd;
  name_ = name;
}

int LogKeeper::Write(std::string_view bytes) {
  if (fd_ < 0) return kBadFileNameOrNumber;
  if (holding_) {
    held_.append(bytes);
    // With 65,530 bytes held, 10 more make 65,540, past 65,536, so all go out in one write.
    return held_.size() >= kHoldLimit ? WriteHeld() : 0;
  }
  return WriteNow(bytes);
}

int LogKeeper::WriteNow(std::string_view bytes) {
  if (fd_ < 0) return kBadFileNameOrNumber;
  int rc = host::WriteAll(fd_, bytes.data(), bytes.size(), false);
  if (rc != 0) {
    failed_writes_->push_back(name_);
    host::CloseDescriptor(fd_, false);
    fd_ = -1;
    name_.clear();
  }
  return rc;
}

void LogKeeper::Hold(bool on) {
  if (!on) WriteHeldFirst();
  holding_ = on;
}

int LogKeeper::WriteHeld() {
  if (held_.empty()) return 0;
  int rc = WriteNow(held_);
  // Cleared even after a failure, so the bytes cannot end up in the next file kept.
  held_.clear();
  return rc;
}

void LogKeeper::WriteHeldFirst() {
  // A later success leaves an earlier failure number standing.
  if (int rc = WriteHeld()) held_failure_ = rc;
}

}  // namespace echoreap

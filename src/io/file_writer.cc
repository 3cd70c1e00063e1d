#include "io/file_writer.h"

#include <cstdint>
#include <utility>

#include "platform/open.h"

namespace echoreap {

void FileWriter::Start(int fd, bool character_device) {
  Stop();
  fd_ = fd;
  character_device_ = character_device;
}

void FileWriter::Stop() {
  for (WorkQueue::Ticket& ticket : tickets_) work_->Wait(std::exchange(ticket, 0));
  for (std::string& buffer : buffers_) buffer.clear();
  current_ = 0;
  queued_ = false;
  fd_ = -1;
  MutexLock lock(&mutex_);
  failure_ = 0;
}

void FileWriter::Append(std::string_view bytes) {
  if (fd_ < 0) return;  // no file: a dry run
  std::string& buffer = buffers_[current_];
  buffer.append(bytes);
  if (buffer.size() >= kPiece) HandOver();
}

int FileWriter::TakeFailure() {
  MutexLock lock(&mutex_);
  return std::exchange(failure_, 0);
}

void FileWriter::Discard() { buffers_[current_].clear(); }

int FileWriter::Flush() {
  if (!buffers_[current_].empty()) {
    if (queued_) {
      HandOver();
    } else {
      WritePiece(&buffers_[current_], fd_, character_device_, false);
    }
  }
  for (WorkQueue::Ticket& ticket : tickets_) work_->Wait(std::exchange(ticket, 0));
  return TakeFailure();
}

void FileWriter::HandOver() {
  std::string* piece = &buffers_[current_];
  if (character_device_) {
    WritePiece(piece, fd_, true, false);
  } else {
    // A file this long (the new areas file, a long queue) is written while
    // the run goes on, and started on its way to disk, so that its sync at
    // the end has little left to do.
    queued_ = true;
    tickets_[current_] =
        work_->Schedule(reinterpret_cast<std::uintptr_t>(this),
                        [this, piece, fd = fd_] { WritePiece(piece, fd, false, true); });
  }
  current_ = (current_ + 1) % kBuffers;
  work_->Wait(std::exchange(tickets_[current_], 0));
  buffers_[current_].clear();
  buffers_[current_].reserve(kPiece);
}

void FileWriter::WritePiece(std::string* bytes, int fd, bool character_device, bool write_back) {
  {
    MutexLock lock(&mutex_);
    if (failure_ != 0) return;
  }
  int rc = host::WriteAll(fd, bytes->data(), bytes->size(), character_device);
  // Failures of starting the write-out show in the file's sync.
  if (rc == 0 && write_back) host::StartWriteBack(fd);
  bytes->clear();
  if (rc != 0) {
    MutexLock lock(&mutex_);
    failure_ = rc;
  }
}

}  // namespace echoreap

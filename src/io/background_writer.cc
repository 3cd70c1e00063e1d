#include "io/background_writer.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/open.h"

namespace echoreap {

namespace {
// The buffers in use at once: a fresh megabyte costs its pages' first
// touches, so the same few go round.
constexpr size_t kSpares = 3;
}  // namespace

// Room for the spares is taken here, so that the push_back in Finish asks for no memory.
BackgroundWriter::BackgroundWriter() { spares_.reserve(kSpares); }

BackgroundWriter::~BackgroundWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

std::uint64_t BackgroundWriter::Write(int fd, std::string&& owned, std::vector<Span>&& spans) {
  if (!thread_.joinable() && !in_place_) {
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      in_place_ = true;  // no thread to be had: the pieces are written here
    }
  }
  Piece piece{fd, std::move(owned), std::move(spans)};
  if (in_place_) {
    bool failed_before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      failed_before = FailureOf(fd) != 0;
    }
    Finish(piece, failed_before);
    return ++handed_;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(std::move(piece));
  }
  work_.notify_one();
  return ++handed_;
}

void BackgroundWriter::WaitFor(std::uint64_t piece) {
  if (piece == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // Pieces finish in the order of their numbers, so a plain count is enough: finished_ at 5 means
  // pieces 1 to 5 are done.
  done_.wait(lock, [&] { return finished_ >= piece; });
}

int BackgroundWriter::FailureOf(int fd) const {
  for (size_t i = 0; i < failed_; ++i) {
    if (failures_[i].first == fd) return failures_[i].second;
  }
  return 0;
}

int BackgroundWriter::TakeFailure(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < failed_; ++i) {
    if (failures_[i].first != fd) continue;
    int number = failures_[i].second;
    // The last entry fills the gap, which keeps the used entries at the front.
    failures_[i] = failures_[--failed_];
    return number;
  }
  return 0;
}

std::string BackgroundWriter::Spare() {
  std::unique_lock<std::mutex> lock(mutex_);
  // buffers_ counts the buffers made. After three, the next call waits for one to return; if all
  // pieces finish and none has, a fourth is made rather than waiting forever.
  if (spares_.empty() && buffers_ >= kSpares) {
    // One comes back with the next piece done; with none left to do, a
    // new one is made after all.
    done_.wait(lock, [&] { return !spares_.empty() || finished_ >= handed_; });
  }
  if (spares_.empty()) {
    ++buffers_;
    return std::string();
  }
  std::string spare = std::move(spares_.back());
  spares_.pop_back();
  return spare;
}

int BackgroundWriter::WritePiece(const Piece& piece) {
  // In batches on the stack: the thread asks for no memory.
  constexpr size_t kBatch = 256;
  host::ByteSpan bytes[kBatch];
  // 600 spans go out as batches of 256, 256 and 88; the first failing batch ends the piece.
  for (size_t from = 0; from < piece.spans.size(); from += kBatch) {
    size_t count = std::min(kBatch, piece.spans.size() - from);
    for (size_t i = 0; i < count; ++i) {
      const Span& span = piece.spans[from + i];
      // The offset becomes a pointer only here, because moving a std::string can move its bytes.
      const char* data = span.data != nullptr ? span.data : piece.owned.data() + span.offset;
      bytes[i] = host::ByteSpan{data, span.size};
    }
    if (int rc = host::WriteSpans(piece.fd, bytes, count)) return rc;
  }
  return 0;
}

void BackgroundWriter::Finish(Piece& piece, bool failed_before) {
  int rc = 0;
  if (!failed_before) {
    rc = WritePiece(piece);
    // Failures of starting the write-out show in the file's sync.
    if (rc == 0) host::StartWriteBack(piece.fd);
  }
  piece.owned.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (rc != 0 && FailureOf(piece.fd) == 0) {
    if (failed_ == failures_.size()) --failed_;  // the oldest others stay
    failures_[failed_++] = {piece.fd, rc};
  }
  if (piece.owned.capacity() > 0 && spares_.size() < kSpares) {
    spares_.push_back(std::move(piece.owned));
  }
  ++finished_;
  done_.notify_all();
}

void BackgroundWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !pieces_.empty() || stopping_; });
    if (pieces_.empty()) return;
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    bool failed_before = FailureOf(piece.fd) != 0;
    lock.unlock();
    Finish(piece, failed_before);
    lock.lock();
  }
}

}  // namespace echoreap

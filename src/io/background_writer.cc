#include "io/background_writer.h"

#include <utility>

#include "platform/open.h"

namespace echoreap {

namespace {
// The buffers in use at once: a fresh megabyte costs its pages' first
// touches, so the same few go round.
constexpr size_t kSpares = 3;
}  // namespace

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
  if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pieces_.push_back(Piece{fd, std::move(owned), std::move(spans)});
  }
  work_.notify_one();
  return ++handed_;
}

void BackgroundWriter::WaitFor(std::uint64_t piece) {
  if (piece == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return finished_ >= piece; });
}

int BackgroundWriter::TakeFailure(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = failures_.find(fd);
  if (found == failures_.end()) return 0;
  int number = found->second;
  failures_.erase(found);
  return number;
}

std::string BackgroundWriter::Spare() {
  std::unique_lock<std::mutex> lock(mutex_);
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
  std::vector<host::ByteSpan> bytes;
  bytes.reserve(piece.spans.size());
  for (const Span& span : piece.spans) {
    const char* data = span.data != nullptr ? span.data : piece.owned.data() + span.offset;
    bytes.push_back(host::ByteSpan{data, span.size});
  }
  return host::WriteSpans(piece.fd, bytes.data(), bytes.size());
}

void BackgroundWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !pieces_.empty() || stopping_; });
    if (pieces_.empty()) return;
    Piece piece = std::move(pieces_.front());
    pieces_.pop_front();
    bool failed_before = failures_.count(piece.fd) != 0;
    lock.unlock();
    int rc = 0;
    if (!failed_before) {
      rc = WritePiece(piece);
      // Failures of starting the write-out show in the file's sync.
      if (rc == 0) host::StartWriteBack(piece.fd);
    }
    piece.owned.clear();
    lock.lock();
    if (rc != 0) failures_.emplace(piece.fd, rc);
    if (piece.owned.capacity() > 0 && spares_.size() < kSpares) {
      spares_.push_back(std::move(piece.owned));
    }
    ++finished_;
    done_.notify_all();
  }
}

}  // namespace echoreap

#include "io/background_deleter.h"

#include <system_error>
#include <utility>

#include "platform/file_ops.h"

namespace echoreap {

BackgroundDeleter::~BackgroundDeleter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_one();
  thread_.join();
}

BackgroundDeleter::Outcome BackgroundDeleter::Run(const Job& job) {
  Outcome out;
  for (const File& file : job.files) {
    out.files_result = host::DeleteFile(file.path, file.known ? &file.st : nullptr);
    if (out.files_result != 0) break;
    ++out.deleted;
  }
  out.directory_result = host::RemoveResolvedDirectory(job.directory);
  return out;
}

bool BackgroundDeleter::Start(Job&& job) {
  if (no_thread_) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Work(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
      return false;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    has_job_ = true;
    done_flag_ = false;
  }
  pending_ = true;
  work_.notify_one();
  return true;
}

BackgroundDeleter::Outcome BackgroundDeleter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return done_flag_; });
  pending_ = false;
  done_flag_ = false;
  return outcome_;
}

void BackgroundDeleter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return has_job_ || stopping_; });
    if (!has_job_) return;
    has_job_ = false;
    lock.unlock();
    Outcome out = Run(job_);  // job_ is the thread's until done_flag_ is set
    lock.lock();
    outcome_ = out;
    done_flag_ = true;
    done_.notify_all();
  }
}

}  // namespace echoreap

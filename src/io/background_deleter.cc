/*
 * Deletes files and then their directory on a thread started with the first job. Start queues a
 * job, Work does it with the mutex released so that more can be queued meanwhile, and Wait takes
 * the outcome from a second queue. Both queues and stopping_ are touched under mutex_.
 */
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

BackgroundDeleter::Outcome BackgroundDeleter::Delete(const Job& job) {
  Outcome out;
  for (const File& file : job.files) {
    out.files_result = host::DeleteFile(file.path, file.known ? &file.st : nullptr);
    if (out.files_result != 0) break;
    ++out.deleted;
  }
  // Tried even after a file failed; `deleted` is then the index of that file in the job.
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
    jobs_.push_back(std::move(job));
  }
  ++pending_;
  work_.notify_one();
  return true;
}

// To be called only while Pending() is above 0: with no job outstanding the wait would not end.
BackgroundDeleter::Outcome BackgroundDeleter::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [&] { return !outcomes_.empty(); });
  Outcome out = outcomes_.front();
  outcomes_.pop_front();
  --pending_;
  return out;
}

void BackgroundDeleter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
    // Stopping counts only once the queue is empty, so jobs already handed over are done before
    // the destructor's join returns.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    Outcome out = Delete(job);
    lock.lock();
    outcomes_.push_back(out);
    done_.notify_all();
  }
}

}  // namespace echoreap

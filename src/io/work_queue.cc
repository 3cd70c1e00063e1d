#include "io/work_queue.h"

#include <system_error>
#include <utility>

namespace echoreap {

WorkQueue::~WorkQueue() {
  {
    MutexLock lock(&mutex_);
    while (!jobs_.empty()) changed_.Wait();
    stopping_ = true;
  }
  changed_.SignalAll();
  for (std::thread& thread : threads_) thread.join();
}

WorkQueue::Ticket WorkQueue::Schedule(std::uintptr_t lane, std::function<void()> job) {
  // A thread that cannot be had leaves the jobs to those there are, or,
  // with none, to the caller.
  while (threads_.size() < kThreads && !no_threads_) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      no_threads_ = true;
    }
  }
  if (threads_.empty()) {
    // In place, after the jobs of its lane handed over before (none: there
    // is no thread to have taken one).
    job();
    return 0;
  }
  Ticket ticket;
  {
    MutexLock lock(&mutex_);
    ticket = ++last_ticket_;
    jobs_.push_back(Job{ticket, lane, std::move(job), false});
  }
  changed_.SignalAll();
  return ticket;
}

void WorkQueue::Wait(Ticket ticket) {
  if (ticket == 0) return;
  MutexLock lock(&mutex_);
  for (;;) {
    bool pending = false;
    for (const Job& job : jobs_) pending |= job.ticket == ticket;
    if (!pending) return;
    changed_.Wait();
  }
}

WorkQueue::Job* WorkQueue::NextJob() {
  for (Job& job : jobs_) {
    if (job.running) continue;
    bool lane_busy = false;
    if (job.lane != 0) {
      // An earlier job of the lane, running or waiting, goes first.
      for (const Job& other : jobs_) {
        if (&other == &job) break;
        lane_busy |= other.lane == job.lane;
      }
    }
    if (!lane_busy) return &job;
  }
  return nullptr;
}

void WorkQueue::Serve() {
  MutexLock lock(&mutex_);
  for (;;) {
    Job* job = NextJob();
    if (job == nullptr) {
      if (stopping_) return;
      changed_.Wait();
      continue;
    }
    job->running = true;
    // The list keeps the job in place while others are added or done.
    std::function<void()>& work = job->work;
    mutex_.Unlock();
    work();
    mutex_.Lock();
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
      if (&*it == job) {
        jobs_.erase(it);
        break;
      }
    }
    changed_.SignalAll();
  }
}

}  // namespace echoreap

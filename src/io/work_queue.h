// The one queue of work done beside the run: the reading ahead of long
// files and the writing of long ones, by a few threads.
//
// A job belongs to a lane: the jobs of one lane (the writes of one file)
// are done one after another, in the order they were handed over; jobs of
// different lanes, and those of lane 0, may be done at the same time. What
// a job works on is handed over with it: its owner leaves it alone until
// Wait for the job's ticket returns, which orders the job's writes before
// the owner's reads. Where no thread can be had, a job is done in place,
// by Schedule itself: the same code, the same results.
#ifndef ECHOREAP_IO_WORK_QUEUE_H_
#define ECHOREAP_IO_WORK_QUEUE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <thread>
#include <vector>

#include "io/mutex.h"
#include "io/thread_annotations.h"

namespace echoreap {

class WorkQueue {
 public:
  // The threads that serve the queue, started at the first job.
  static constexpr size_t kThreads = 2;
  using Ticket = std::uint64_t;  // 0: no job, or one done in place

  WorkQueue() = default;
  // Waits for every job handed over and ends the threads.
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Hands over a job of `lane`. The job must not throw, and should ask
  // for no memory.
  Ticket Schedule(std::uintptr_t lane, std::function<void()> job) EXCLUDES(mutex_);
  // Waits until the job of the ticket is done.
  void Wait(Ticket ticket) EXCLUDES(mutex_);

 private:
  struct Job {
    Ticket ticket = 0;
    std::uintptr_t lane = 0;
    std::function<void()> work;
    bool running = false;
  };
  void Serve() EXCLUDES(mutex_);
  // The oldest job no thread has taken whose lane is free; null when none.
  Job* NextJob() REQUIRES(mutex_);

  Mutex mutex_;
  CondVar changed_{&mutex_};  // a job was handed over or done, or the end
  // The jobs not yet done, oldest first; a running job stays in place
  // until it is done.
  std::list<Job> jobs_ GUARDED_BY(mutex_);
  Ticket last_ticket_ GUARDED_BY(mutex_) = 0;
  bool stopping_ GUARDED_BY(mutex_) = false;
  // Main side only: the threads, and whether one could not be started.
  std::vector<std::thread> threads_;
  bool no_threads_ = false;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_WORK_QUEUE_H_

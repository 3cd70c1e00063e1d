// A mutex the thread-safety analysis knows, a lock that holds it for a
// scope, and a condition variable waited on with it held.
//
// The standard library's std::mutex carries no capability, so members it
// guards cannot be marked; this one can (GUARDED_BY(mutex_)).
#ifndef ECHOREAP_IO_MUTEX_H_
#define ECHOREAP_IO_MUTEX_H_

#include <condition_variable>
#include <mutex>

#include "io/thread_annotations.h"

namespace echoreap {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds the mutex from its construction to the end of its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_->Lock(); }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

// Waited on with its mutex held: Wait gives the mutex up while it waits and
// holds it again when it returns, which may be without a signal.
class CondVar {
 public:
  explicit CondVar(Mutex* mutex) : mutex_(mutex) {}
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_->mutex_, std::adopt_lock);
    changed_.wait(lock);
    lock.release();
  }
  void SignalAll() { changed_.notify_all(); }

 private:
  Mutex* const mutex_;
  std::condition_variable changed_;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_MUTEX_H_

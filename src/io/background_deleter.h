// The deletion of a retired area's message storage done by a thread of its
// own while the run goes on with the next lines.
//
// On a disk that discards freed blocks as they are freed, each deletion of
// a file or a directory waits for the disk: about a tenth of a millisecond,
// as long as the run takes for a thousand lines. The run hands over the
// files of one directory and the directory, and takes the outcome before it
// does anything that could meet them (see FileTable::StartDeletingFound).
// Jobs are done one after another in the order they were handed over, and
// their outcomes are taken in that order.
#ifndef ECHOREAP_IO_BACKGROUND_DELETER_H_
#define ECHOREAP_IO_BACKGROUND_DELETER_H_

#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/names.h"

namespace echoreap {

class BackgroundDeleter {
 public:
  BackgroundDeleter() = default;
  ~BackgroundDeleter();
  BackgroundDeleter(const BackgroundDeleter&) = delete;
  BackgroundDeleter& operator=(const BackgroundDeleter&) = delete;

  // A file to delete: its host path and, when known, its stat.
  struct File {
    std::string path;
    bool known = false;
    struct stat st {};
  };
  struct Job {
    std::vector<File> files;   // deleted in order, up to the first failure
    host::HostName directory;  // then removed
  };
  struct Outcome {
    size_t deleted = 0;    // the files deleted, from the first
    int files_result = 0;  // the DOS number of the failed deletion, or 0
    int directory_result = 0;
  };

  // Hands over the job, to be done after those handed over before; false
  // when no thread can be had (nothing is done).
  bool Start(Job&& job);
  // The number of jobs handed over whose outcome is not taken yet.
  size_t Pending() const { return pending_; }
  // Waits for the oldest job not yet waited for and gives its outcome.
  Outcome Wait();

 private:
  // Does a job in the calling thread.
  static Outcome Delete(const Job& job);
  void Work();

  std::mutex mutex_;
  std::condition_variable work_;  // a job was handed over, or the end
  std::condition_variable done_;  // a job is done
  std::deque<Job> jobs_;
  std::deque<Outcome> outcomes_;
  bool stopping_ = false;
  size_t pending_ = 0;  // main side only
  bool no_thread_ = false;
  std::thread thread_;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_BACKGROUND_DELETER_H_

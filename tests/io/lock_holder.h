// A second process that holds an advisory lock on a file: the way another
// program on the node (a tosser, an editor) keeps its files from the run.
#ifndef ECHOREAP_TESTS_IO_LOCK_HOLDER_H_
#define ECHOREAP_TESTS_IO_LOCK_HOLDER_H_

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

namespace echoreap::testing {

class LockHolder {
 public:
  // Forks a child that opens `path`, locks it (exclusive or shared, without
  // waiting) and holds the lock until this object is destroyed. held() tells
  // whether it got the lock: one held elsewhere in a conflicting mode
  // refuses it at once.
  LockHolder(const std::string& path, bool exclusive) {
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(release, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      // Only the two pipe ends stay open in the child: a copy of a file the
      // parent holds would keep the parent's own lock alive.
      int keep_a = std::min(ready[1], release[0]), keep_b = std::max(ready[1], release[0]);
      close_range(3, static_cast<unsigned>(keep_a) - 1, 0);
      close_range(static_cast<unsigned>(keep_a) + 1, static_cast<unsigned>(keep_b) - 1, 0);
      close_range(static_cast<unsigned>(keep_b) + 1, UINT_MAX, 0);
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char got = (fd >= 0 && flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) ? 1 : 0;
      if (write(ready[1], &got, 1) != 1) _exit(1);
      char c;
      while (read(release[0], &c, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char got = 0;
    held_ = pid_ > 0 && read(ready[0], &got, 1) == 1 && got == 1;
    close(ready[0]);
  }
  ~LockHolder() {
    if (release_ >= 0) close(release_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_IO_LOCK_HOLDER_H_

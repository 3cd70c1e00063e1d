// The log kept open between its lines, and the lines held for it.
//
// A file appended to line by line (the log) is kept open from its first
// line on: each line, or the lines held together, go in one write at its
// end. While holding is on, the lines are held and written together, in
// one write of whole lines, once they reach kHoldLimit, when WriteHeld is
// called, when holding is turned off, before the file table deletes,
// renames or removes anything on the host (WriteHeldFirst), and when the
// keeper ends (an exception unwinding the run loses nothing). That is safe
// because the lines held tell only of work that is not yet permanent:
// every step that makes a change which cannot be taken back writes them
// first, so a run cut off leaves a log that tells everything it changed.
#ifndef ECHOREAP_IO_LOG_KEEPER_H_
#define ECHOREAP_IO_LOG_KEEPER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace echoreap {

class LogKeeper {
 public:
  static constexpr size_t kHoldLimit = size_t{64} * 1024;

  // A failed write of the kept file is listed in *failed_writes by its name.
  explicit LogKeeper(std::vector<std::string>* failed_writes) : failed_writes_(failed_writes) {}
  // Writes what is held and closes the kept file.
  ~LogKeeper();
  LogKeeper(const LogKeeper&) = delete;
  LogKeeper& operator=(const LogKeeper&) = delete;

  // Keeps the open descriptor of the file `name` (after writing what is
  // held for the file kept so far, which it closes).
  void Keep(int fd, const std::string& name);
  // The name the kept file was opened under; empty when none is kept.
  const std::string& KeptName() const { return name_; }
  // Appends the bytes to the kept file in one write, or holds them while
  // holding is on: 52 when no file is kept. A failure closes it and is
  // listed as a failed write of its name.
  int Write(std::string_view bytes);
  void Hold(bool on);
  // Writes what is held; 0 when nothing is held. A failure is handled as
  // that of Write, the bytes being lost as a line that cannot be written is.
  int WriteHeld();
  // WriteHeld before a change on the host that cannot be taken back,
  // keeping the number of a failure for TakeHeldFailure.
  void WriteHeldFirst();
  // The number of the last failure of WriteHeldFirst, 0 when none; taken
  // once.
  int TakeHeldFailure() { return std::exchange(held_failure_, 0); }

 private:
  int WriteNow(std::string_view bytes);

  std::vector<std::string>* const failed_writes_;
  int fd_ = -1;
  std::string name_;
  bool holding_ = false;
  std::string held_;  // bytes not yet written
  int held_failure_ = 0;
};

}  // namespace echoreap

#endif  // ECHOREAP_IO_LOG_KEEPER_H_

// The kill queue: areas found unused, with the date they were first seen so.
//
// Slots are filled in order, first from the queue file, then by the scan,
// and are never removed or reordered during a run; an entry is dropped by
// emptying its texts.
#ifndef ECHOREAP_RETIRE_QUEUE_H_
#define ECHOREAP_RETIRE_QUEUE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace echoreap {

struct QueueEntry {
  std::string seen;        // as read (upper-cased, leading blanks removed); emptied when met
  std::string write_back;  // what goes back into the file; emptied when dropped
};

class KillQueue {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Adds an entry read from the queue file (already upper-cased and
  // left-trimmed): both texts are the line.
  void AddRead(std::string line);
  // Adds an entry for an area met unused for the first time.
  void AddNew(std::string write_back);

  // The first slot whose seen text is the tag itself or begins with the tag
  // and a blank; kNone when there is none. Slots whose seen text was emptied
  // never match.
  size_t Find(std::string_view tag);
  // Empties the seen text of a slot: its area was met unused.
  void MarkSeen(size_t slot);
  void Drop(size_t slot) { entries_[slot].write_back.clear(); }

  size_t size() const { return entries_.size(); }
  QueueEntry& operator[](size_t slot) { return entries_[slot]; }
  const QueueEntry& operator[](size_t slot) const { return entries_[slot]; }

 private:
  std::vector<QueueEntry> entries_;
  // Tag (the seen text up to its first blank) to the slots that carry it, in
  // slot order, and how many of those have been met already.
  struct Chain {
    std::vector<size_t> slots;
    size_t first_unmet = 0;
  };
  std::unordered_map<std::string, Chain> index_;
};

// The date part of a seen text: after its first blank, trimmed; the whole
// text when it holds no blank.
std::string QueueEntryDate(std::string_view seen);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUEUE_H_

// The kill queue: areas found unused, with the date they were first seen so.
//
// Slots are filled in order, first from the queue file, then by the scan,
// and are never removed or reordered during a run; an entry is dropped by
// emptying its texts.
#ifndef ECHOREAP_RETIRE_QUEUE_H_
#define ECHOREAP_RETIRE_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  static constexpr std::uint32_t kEnd = UINT32_MAX;
  // One tag of the index: where its text lies in keys_, and the chain of the
  // slots that carry it (in slot order, linked through next_): the first one
  // not yet met and the last one.
  struct Bucket {
    std::uint32_t key_offset = 0;
    std::uint32_t key_length = kEnd;  // kEnd: an empty bucket
    std::uint32_t first_unmet = kEnd;
    std::uint32_t last = kEnd;
  };
  // The bucket that holds `tag`, or the empty bucket where it would go.
  Bucket& BucketOf(std::string_view tag);
  void Grow();

  std::vector<QueueEntry> entries_;
  // The index from a tag (the seen text up to its first blank) to its slots,
  // kept compact for queues of any size: the texts of the tags one after the
  // other, an open-addressing table of tags (a power of two in size, at most
  // half full), and for every slot the next slot of the same tag.
  std::string keys_;
  std::vector<Bucket> table_;
  size_t tags_ = 0;
  std::vector<std::uint32_t> next_;
};

// The date part of a seen text: after its first blank, trimmed; the whole
// text when it holds no blank.
std::string QueueEntryDate(std::string_view seen);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUEUE_H_

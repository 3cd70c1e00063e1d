// The kill queue: areas found unused, with the date they were first seen so.
//
// Slots are filled in order, first from the queue file, then by the scan,
// and are never removed or reordered during a run; an entry is met by
// emptying its seen text and dropped by emptying the text it writes back.
#ifndef ECHOREAP_RETIRE_QUEUE_H_
#define ECHOREAP_RETIRE_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace echoreap {

class KillQueue {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  // Adds an entry read from the queue file, leading blanks removed: both
  // texts are the line, upper-cased.
  void AddRead(std::string_view line);
  // Makes room for the entries of a queue file of this many bytes.
  void Reserve(size_t bytes);
  // Adds an entry for an area met unused for the first time: its seen text
  // is empty, so it is never found.
  void AddNew(std::string_view write_back);

  // The first slot whose seen text is the tag itself or begins with the tag
  // and a blank; kNone when there is none. Slots whose seen text was emptied
  // never match. With `seen` given, it views the slot's seen text.
  size_t Find(std::string_view tag, std::string_view* seen = nullptr);
  // Starts fetching the memory a lookup of the tag will read first, so that
  // work done before the lookup hides the wait for it.
  void Prefetch(std::string_view tag) const;
  // Empties the seen text of a slot: its area was met unused.
  void MarkSeen(size_t slot);
  // Empties the text a slot writes back: it leaves the queue.
  void Drop(size_t slot) { slots_[slot].dropped = true; }
  // Gives a slot already marked seen another text to write back, in its
  // place in the queue. The text carries the same tag.
  void Rewrite(size_t slot, std::string_view write_back);

  size_t size() const { return slots_.size(); }
  // The texts of a slot. The views hold until the next entry is added.
  std::string_view Seen(size_t slot) const {
    return slots_[slot].met ? std::string_view() : TextOf(slots_[slot]);
  }
  std::string_view WriteBack(size_t slot) const {
    return slots_[slot].dropped ? std::string_view() : TextOf(slots_[slot]);
  }

 private:
  static constexpr std::uint32_t kEnd = UINT32_MAX;
  // Every slot's text lies in text_; a read entry's seen text and the text
  // it writes back are the same bytes until one of them is emptied.
  struct Slot {
    size_t offset = 0;
    std::uint32_t length = 0;
    bool met = false;
    bool dropped = false;
  };
  // One tag of the index, with the chain of the slots that carry it (in
  // slot order, linked through next_): the first one not yet met and the
  // last one. The bucket also holds where the text of its first unmet slot
  // lies (of some slot of the chain once all are met): a lookup compares
  // the tag with it and hands it out as the seen text, touching nothing
  // else, which matters for a queue far larger than the processor's caches.
  struct Bucket {
    size_t text_offset = 0;
    std::uint32_t text_length = 0;
    std::uint32_t hash = 0;
    std::uint32_t first_unmet = kEnd;
    std::uint32_t last = kEnd;  // kEnd: an empty bucket
  };

  std::string_view TextOf(const Slot& s) const {
    return std::string_view(text_).substr(s.offset, s.length);
  }
  static std::uint32_t HashOf(std::string_view tag);
  // True when the text carries the tag: the tag itself, or the tag and a blank.
  bool Carries(const Bucket& b, std::string_view tag) const;
  // The bucket of the tag (the empty one where it would go when it has none).
  size_t BucketOf(std::string_view tag, std::uint32_t hash) const;
  void Grow();
  // Places the tags in a table of this many buckets (a power of two).
  void Rehash(size_t buckets);
  size_t Append(std::string_view text, bool met);

  std::string text_;
  std::vector<Slot> slots_;
  // The index from a tag (the seen text up to its first blank) to its
  // slots: an open-addressing table (a power of two in size, at most half
  // full), and for every slot the next slot of the same tag.
  std::vector<Bucket> table_;
  size_t tags_ = 0;
  std::vector<std::uint32_t> next_;
  // The bucket and slot of the last lookup that found one, which the scan
  // marks as seen right after: kNone when there is none.
  size_t found_bucket_ = kNone;
  size_t found_slot_ = kNone;
};

// The date part of a seen text: after its first blank, trimmed; the whole
// text, trimmed, when it holds no blank. A view into the seen text.
std::string_view QueueEntryDate(std::string_view seen);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUEUE_H_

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
  // never match. With `seen` given, it views the slot's seen text; the view
  // holds until the slot is marked seen or another entry is read.
  size_t Find(std::string_view tag, std::string_view* seen = nullptr);
  // Start fetching the memory a lookup of the tag will read, so that work
  // done before the lookup hides the wait for it: PrefetchBucket the
  // table's bucket of the tag, then, once that had time to arrive,
  // PrefetchTag with what it returned the tag it names, which the next
  // lookup tries first. The tag may still be in any case: the index's hash
  // folds a-z to capitals.
  std::uint32_t PrefetchBucket(std::string_view tag) const;
  void PrefetchTag(std::uint32_t hash);
  // The same for lookups further ahead, from the hash of their tag
  // (TagHash): the bucket; the tag it names, which no lookup then tries
  // first.
  void PrefetchBucketOf(std::uint32_t hash) const;
  void PrefetchTagAhead(std::uint32_t hash) const;
  // The hash the index files a tag under, in any letter case.
  static std::uint32_t TagHash(std::string_view tag) { return HashOf(tag); }
  // Empties the seen text of a slot: its area was met unused.
  void MarkSeen(size_t slot);
  // Empties the text a slot writes back: it leaves the queue.
  void Drop(size_t slot) { SetBit(dropped_, slot); }
  // Gives a slot already marked seen another text to write back, in its
  // place in the queue. The text carries the same tag.
  void Rewrite(size_t slot, std::string_view write_back);

  size_t size() const { return slots_.size(); }
  // The texts of a slot. The views hold until the next entry is added.
  std::string_view Seen(size_t slot) const {
    return BitOf(met_, slot) ? std::string_view() : TextOf(slots_[slot]);
  }
  std::string_view WriteBack(size_t slot) const {
    return BitOf(dropped_, slot) ? std::string_view() : TextOf(slots_[slot]);
  }

 private:
  static constexpr std::uint32_t kEnd = UINT32_MAX;
  // The bytes of its text a tag holds itself: a tag, a blank and a date
  // mostly fit.
  static constexpr size_t kHeadSize = 44;
  // Read entries whose buckets are being fetched before they are indexed.
  static constexpr size_t kAhead = 16;
  // Every slot's text lies in text_; a read entry's seen text and the text
  // it writes back are the same bytes until one of them is emptied, which
  // met_ and dropped_ record, one bit per slot.
  struct Slot {
    size_t offset = 0;
    std::uint32_t length = 0;
  };
  // One tag of the index, with the chain of the slots that carry it (in
  // slot order, linked through next_): the first one not yet met and the
  // last one. The tag also holds where the text of its first unmet slot
  // lies (of some slot of the chain once all are met), and its first
  // kHeadSize bytes: a lookup compares the tag with them and hands them out
  // as the seen text, reading one line of memory besides the small table
  // of buckets, which matters for a queue far larger than the processor's
  // caches.
  struct alignas(64) Tag {
    size_t text_offset = 0;
    std::uint32_t text_length = 0;
    std::uint32_t first_unmet = kEnd;
    std::uint32_t last = kEnd;
    char head[kHeadSize] = {};
  };
  // A place of the open-addressing table: the hash of a tag and its number
  // in tags_, kEnd for an empty bucket.
  struct Bucket {
    std::uint32_t hash = 0;
    std::uint32_t tag = kEnd;
  };
  // A read entry not indexed yet: its slot, its tag's length and hash.
  struct Ahead {
    std::uint32_t slot;
    std::uint32_t key_length;
    std::uint32_t hash;
  };

  std::string_view TextOf(const Slot& s) const {
    return std::string_view(text_).substr(s.offset, s.length);
  }
  static bool BitOf(const std::vector<std::uint64_t>& bits, size_t slot) {
    return (bits[slot / 64] >> (slot % 64) & 1) != 0;
  }
  static void SetBit(std::vector<std::uint64_t>& bits, size_t slot) {
    bits[slot / 64] |= std::uint64_t{1} << (slot % 64);
  }
  // The hash of a tag with a-z taken as capitals.
  static std::uint32_t HashOf(std::string_view tag);
  // True when the text carries the tag: the tag itself, or the tag and a blank.
  bool Carries(const Tag& t, std::string_view tag) const;
  // The bucket of the tag (the empty one where it would go when it has none).
  size_t BucketOf(std::string_view tag, std::uint32_t hash) const;
  // Makes the tag's text that of the slot.
  void TakeText(Tag& t, std::uint32_t slot) const;
  // Indexes the oldest read entry not indexed yet; all of them.
  void IndexOldest();
  void IndexAhead() {
    while (ahead_count_ > 0) IndexOldest();
  }
  void Grow();
  // Places the tags in a table of this many buckets (a power of two).
  void Rehash(size_t buckets);
  size_t Append(std::string_view text, bool met);

  std::string text_;
  std::vector<Slot> slots_;
  // The index from a tag (the seen text up to its first blank) to its
  // slots: the tags met in the file, an open-addressing table of them (a
  // power of two in size, at most half full, counting the entries not
  // indexed yet), and for every slot the next slot of the same tag.
  std::vector<Tag> tags_;
  std::vector<Bucket> table_;
  std::vector<std::uint32_t> next_;
  std::vector<std::uint64_t> met_;
  std::vector<std::uint64_t> dropped_;
  // The read entries not indexed yet, oldest first from ahead_first_, in a
  // ring: a long queue file is indexed while the buckets of the next
  // entries are being fetched. Every other use of the index indexes them.
  Ahead ahead_[kAhead] = {};
  size_t ahead_first_ = 0;
  size_t ahead_count_ = 0;
  // The tag PrefetchTag fetched, kNone when none: the next lookup takes it
  // when it carries the tag looked up.
  size_t hinted_tag_ = kNone;
  // The tag and slot of the last lookup that found one, which the scan
  // marks as seen right after: kNone when there is none.
  size_t found_tag_ = kNone;
  size_t found_slot_ = kNone;
};

// The date part of a seen text: after its first blank, trimmed; the whole
// text, trimmed, when it holds no blank. A view into the seen text.
std::string_view QueueEntryDate(std::string_view seen);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_QUEUE_H_

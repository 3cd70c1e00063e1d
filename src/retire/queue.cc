#include "retire/queue.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "io/text.h"

namespace echoreap {

namespace {

// The eight bytes of a word with a-z turned into capitals, all at once (a
// byte of 0x80 or more is no letter).
std::uint64_t CapitalWord(std::uint64_t word) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  std::uint64_t low = word & kLows;
  std::uint64_t past_z = low + std::uint64_t{0x7F - 'z'} * kOnes;  // high bit: above 'z'
  std::uint64_t from_a = low + std::uint64_t{0x80 - 'a'} * kOnes;  // high bit: 'a' or above
  std::uint64_t small = from_a & ~past_z & ~word & kHighs;
  return word ^ (small >> 2);  // the 0x20 bit of every small letter
}

std::uint64_t MixWord(std::uint64_t h, std::uint64_t word) {
  h = (h ^ CapitalWord(word)) * 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 31);
}

// Turns a-z into capitals, eight bytes at a time.
void CapitalsInPlace(char* text, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    word = CapitalWord(word);
    std::memcpy(text + i, &word, 8);
  }
  for (; i < n; ++i) text[i] = Upper(text[i]);
}

}  // namespace

size_t KillQueue::Append(std::string_view text, bool met) {
  // Slot numbers and text lengths are kept in 32 bits; a queue of four
  // thousand million entries is far beyond any file a run can hold.
  if (slots_.size() >= kEnd || text.size() >= kEnd) throw std::length_error("kill queue");
  size_t slot = slots_.size();
  Slot s;
  s.offset = text_.size();
  s.length = static_cast<std::uint32_t>(text.size());
  text_.append(text);
  slots_.push_back(s);
  next_.push_back(kEnd);
  if (slot % 64 == 0) {
    met_.push_back(0);
    dropped_.push_back(0);
  }
  if (met) SetBit(met_, slot);
  return slot;
}

void KillQueue::AddRead(std::string_view line) {
  size_t slot = Append(line, false);
  const Slot& s = slots_[slot];
  CapitalsInPlace(text_.data() + s.offset, line.size());
  if (line.empty()) return;  // an empty line's slot never matches
  std::string_view key = TextOf(s);
  key = key.substr(0, key.find(' '));
  if (ahead_count_ == kAhead) IndexOldest();
  if ((tags_.size() + ahead_count_ + 1) * 2 > table_.size()) Grow();
  std::uint32_t hash = HashOf(key);
  // The entry is indexed once kAhead more have been read, or at the first
  // lookup: by then its bucket is in the cache.
  __builtin_prefetch(&table_[hash & (table_.size() - 1)], 1);
  ahead_[(ahead_first_ + ahead_count_) % kAhead] = {static_cast<std::uint32_t>(slot),
                                                    static_cast<std::uint32_t>(key.size()), hash};
  ++ahead_count_;
}

void KillQueue::IndexOldest() {
  const Ahead entry = ahead_[ahead_first_];
  ahead_first_ = (ahead_first_ + 1) % kAhead;
  --ahead_count_;
  std::string_view key(text_.data() + slots_[entry.slot].offset, entry.key_length);
  Bucket& b = table_[BucketOf(key, entry.hash)];
  if (b.tag == kEnd) {
    b.hash = entry.hash;
    b.tag = static_cast<std::uint32_t>(tags_.size());
    tags_.emplace_back();
  } else {
    next_[tags_[b.tag].last] = entry.slot;
  }
  Tag& t = tags_[b.tag];
  if (t.first_unmet == kEnd) {
    t.first_unmet = entry.slot;
    TakeText(t, entry.slot);
  }
  t.last = entry.slot;
}

void KillQueue::TakeText(Tag& t, std::uint32_t slot) const {
  const Slot& s = slots_[slot];
  t.text_offset = s.offset;
  t.text_length = s.length;
  std::memcpy(t.head, text_.data() + s.offset, std::min<size_t>(s.length, kHeadSize));
}

void KillQueue::Reserve(size_t bytes) {
  // A queue line holds a tag, a blank, a date and its line end: some thirty
  // bytes. Room for that many entries is made at once, so that
  // a long queue is not copied again and again while it is read. The
  // index is made ready for at most a quarter million of them, since its
  // room is filled at once, and no more than 64 MiB of text are set aside
  // for a file of any size: a longer one grows the usual way.
  bytes = std::min<size_t>(bytes, size_t{64} * 1024 * 1024);
  size_t entries = bytes / 32;
  text_.reserve(text_.size() + bytes);
  slots_.reserve(slots_.size() + entries);
  next_.reserve(next_.size() + entries);
  met_.reserve(met_.size() + entries / 64 + 1);
  dropped_.reserve(dropped_.size() + entries / 64 + 1);
  size_t tags = tags_.size() + ahead_count_;
  size_t more = std::min<size_t>(entries, size_t{256} * 1024);
  tags_.reserve(tags + more);
  size_t buckets = table_.empty() ? 64 : table_.size();
  while ((tags + more) * 2 > buckets) buckets *= 2;
  if (buckets > table_.size()) Rehash(buckets);
}

void KillQueue::AddNew(std::string_view write_back) { Append(write_back, true); }

std::uint32_t KillQueue::HashOf(std::string_view tag) {
  // Eight bytes at a time, each word mixed in by a multiplication, the
  // last one filled up with zeros, and the sum spread over every bit at
  // the end.
  const char* p = tag.data();
  size_t n = tag.size();
  std::uint64_t h = n * 0x9E3779B97F4A7C15ULL;
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + at, 8);
    h = MixWord(h, word);
  }
  if (at < n) {
    std::uint64_t word = 0;
    for (size_t k = 0; at + k < n; ++k) {
      word |= std::uint64_t{static_cast<unsigned char>(p[at + k])} << (8 * k);
    }
    h = MixWord(h, word);
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

bool KillQueue::Carries(const Tag& t, std::string_view tag) const {
  size_t n = tag.size();
  if (t.text_length < n) return false;
  // A tag shorter than the head is decided there, the byte after it too.
  const char* text = n < kHeadSize ? t.head : text_.data() + t.text_offset;
  return std::memcmp(text, tag.data(), n) == 0 && (t.text_length == n || text[n] == ' ');
}

size_t KillQueue::BucketOf(std::string_view tag, std::uint32_t hash) const {
  size_t mask = table_.size() - 1;
  size_t i = hash & mask;
  for (;;) {
    const Bucket& b = table_[i];
    if (b.tag == kEnd || (b.hash == hash && Carries(tags_[b.tag], tag))) return i;
    i = (i + 1) & mask;
  }
}

void KillQueue::Grow() { Rehash(table_.empty() ? 64 : table_.size() * 2); }

void KillQueue::Rehash(size_t buckets) {
  std::vector<Bucket> old = std::move(table_);
  table_.assign(buckets, Bucket());
  size_t mask = table_.size() - 1;
  for (const Bucket& b : old) {
    if (b.tag == kEnd) continue;
    // The tags in the table differ, so each takes the first empty bucket.
    size_t i = b.hash & mask;
    while (table_[i].tag != kEnd) i = (i + 1) & mask;
    table_[i] = b;
  }
}

std::uint32_t KillQueue::PrefetchBucket(std::string_view tag) const {
  std::uint32_t hash = HashOf(tag);
  if (!table_.empty()) __builtin_prefetch(&table_[hash & (table_.size() - 1)]);
  return hash;
}

void KillQueue::PrefetchBucketOf(std::uint32_t hash) const {
  if (!table_.empty()) __builtin_prefetch(&table_[hash & (table_.size() - 1)]);
}

void KillQueue::PrefetchTagAhead(std::uint32_t hash) const {
  if (table_.empty()) return;
  const Bucket& b = table_[hash & (table_.size() - 1)];
  if (b.tag != kEnd && b.hash == hash) __builtin_prefetch(&tags_[b.tag]);
}

void KillQueue::PrefetchTag(std::uint32_t hash) {
  hinted_tag_ = kNone;
  if (table_.empty()) return;
  const Bucket& b = table_[hash & (table_.size() - 1)];
  if (b.tag == kEnd || b.hash != hash) return;
  hinted_tag_ = b.tag;
  __builtin_prefetch(&tags_[b.tag]);
}

size_t KillQueue::Find(std::string_view tag, std::string_view* seen) {
  size_t hinted = hinted_tag_;
  hinted_tag_ = kNone;
  // A tag holding a blank is no key: keys end at the first blank.
  if (tag.empty() || table_.empty() || tag.find(' ') != std::string_view::npos) return kNone;
  IndexAhead();
  // Only one tag of the index carries the tag looked up: the hinted one,
  // when it does.
  size_t index = hinted;
  if (index == kNone || !Carries(tags_[index], tag)) {
    index = table_[BucketOf(tag, HashOf(tag))].tag;
    if (index == kEnd) return kNone;
  }
  const Tag& t = tags_[index];
  if (t.first_unmet == kEnd) return kNone;
  found_tag_ = index;
  found_slot_ = t.first_unmet;
  if (seen != nullptr) {
    *seen = t.text_length <= kHeadSize
                ? std::string_view(t.head, t.text_length)
                : std::string_view(text_).substr(t.text_offset, t.text_length);
  }
  return t.first_unmet;
}

void KillQueue::MarkSeen(size_t slot) {
  // Only the first unmet slot of its tag moves the tag on. The scan marks
  // the slot its lookup just found, whose tag is known and which is unmet
  // for certain: only its bit and the tag are then touched.
  IndexAhead();
  size_t i = found_tag_;
  found_tag_ = kNone;
  if (i == kNone || found_slot_ != slot || tags_[i].first_unmet != slot) {
    if (BitOf(met_, slot)) return;
    SetBit(met_, slot);
    std::string_view key = TextOf(slots_[slot]);
    key = key.substr(0, key.find(' '));
    if (key.empty() || table_.empty()) return;
    i = table_[BucketOf(key, HashOf(key))].tag;
    if (i == kEnd) return;
  } else {
    SetBit(met_, slot);
  }
  Tag& t = tags_[i];
  if (t.first_unmet != slot) return;
  if (t.last == slot) {
    t.first_unmet = kEnd;  // the text stays: it still carries the tag
    return;
  }
  std::uint32_t next = next_[slot];
  while (next != kEnd && BitOf(met_, next)) next = next_[next];
  t.first_unmet = next;
  if (next != kEnd) TakeText(t, next);
}

void KillQueue::Rewrite(size_t slot, std::string_view write_back) {
  if (write_back.size() >= kEnd) throw std::length_error("kill queue");
  // The old text stays where it lies in text_: a bucket may still point at
  // it for its tag.
  Slot& s = slots_[slot];
  s.offset = text_.size();
  s.length = static_cast<std::uint32_t>(write_back.size());
  text_.append(write_back);
}

std::string_view QueueEntryDate(std::string_view seen) {
  size_t last = seen.find_last_not_of(' ');
  if (last == std::string_view::npos) return std::string_view();
  seen = seen.substr(0, last + 1);
  size_t blank = seen.find(' ');
  if (blank == std::string_view::npos) return seen;
  return seen.substr(seen.find_first_not_of(' ', blank));  // the text ends in a non-blank
}

}  // namespace echoreap

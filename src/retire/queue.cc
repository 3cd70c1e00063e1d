#include "retire/queue.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "io/text.h"

namespace echoreap {

size_t KillQueue::Append(std::string_view text, bool met) {
  // Slot numbers and text lengths are kept in 32 bits; a queue of four
  // thousand million entries is far beyond any file a run can hold.
  if (slots_.size() >= kEnd || text.size() >= kEnd) throw std::length_error("kill queue");
  size_t slot = slots_.size();
  Slot s;
  s.offset = text_.size();
  s.length = static_cast<std::uint32_t>(text.size());
  s.met = met;
  text_.append(text);
  slots_.push_back(s);
  next_.push_back(kEnd);
  return slot;
}

void KillQueue::AddRead(std::string_view line) {
  size_t slot = Append(line, false);
  const Slot& s = slots_[slot];
  char* text = text_.data() + s.offset;
  for (size_t i = 0; i < line.size(); ++i) text[i] = Upper(text[i]);
  if (line.empty()) return;  // an empty line's slot never matches
  std::string_view key = TextOf(s);
  key = key.substr(0, key.find(' '));
  if ((tags_ + 1) * 2 > table_.size()) Grow();
  std::uint32_t hash = HashOf(key);
  Bucket& b = table_[BucketOf(key, hash)];
  std::uint32_t number = static_cast<std::uint32_t>(slot);
  if (b.last == kEnd) {
    b.hash = hash;
    ++tags_;
  } else {
    next_[b.last] = number;
  }
  if (b.first_unmet == kEnd) {
    b.first_unmet = number;
    b.text_offset = s.offset;
    b.text_length = s.length;
  }
  b.last = number;
}

void KillQueue::Reserve(size_t bytes) {
  // A queue line holds a tag, a blank, a date and its line end: some thirty
  // bytes. Room for that many entries is made at once, so that
  // a long queue is not copied again and again while it is read. The
  // index is made ready for at most a quarter million of them, since its
  // room is filled at once, and no more than 64 MiB of text are set aside
  // for a file of any size: a longer one grows the usual way.
  bytes = std::min<size_t>(bytes, 64 * 1024 * 1024);
  size_t entries = bytes / 32;
  text_.reserve(text_.size() + bytes);
  slots_.reserve(slots_.size() + entries);
  next_.reserve(next_.size() + entries);
  size_t buckets = table_.empty() ? 64 : table_.size();
  while ((tags_ + std::min<size_t>(entries, 256 * 1024)) * 2 > buckets) buckets *= 2;
  if (buckets > table_.size()) Rehash(buckets);
}

void KillQueue::AddNew(std::string_view write_back) { Append(write_back, true); }

std::uint32_t KillQueue::HashOf(std::string_view tag) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(tag));
}

bool KillQueue::Carries(const Bucket& b, std::string_view tag) const {
  if (b.text_length < tag.size()) return false;
  if (text_.compare(b.text_offset, tag.size(), tag) != 0) return false;
  return b.text_length == tag.size() || text_[b.text_offset + tag.size()] == ' ';
}

size_t KillQueue::BucketOf(std::string_view tag, std::uint32_t hash) const {
  size_t mask = table_.size() - 1;
  size_t i = hash & mask;
  for (;;) {
    const Bucket& b = table_[i];
    if (b.last == kEnd || (b.hash == hash && Carries(b, tag))) return i;
    i = (i + 1) & mask;
  }
}

void KillQueue::Grow() { Rehash(table_.empty() ? 64 : table_.size() * 2); }

void KillQueue::Rehash(size_t buckets) {
  std::vector<Bucket> old = std::move(table_);
  table_.assign(buckets, Bucket());
  size_t mask = table_.size() - 1;
  for (const Bucket& b : old) {
    if (b.last == kEnd) continue;
    // The tags in the table differ, so each takes the first empty bucket.
    size_t i = b.hash & mask;
    while (table_[i].last != kEnd) i = (i + 1) & mask;
    table_[i] = b;
  }
  found_bucket_ = kNone;
}

void KillQueue::Prefetch(std::string_view tag) const {
  if (table_.empty()) return;
  __builtin_prefetch(&table_[HashOf(tag) & (table_.size() - 1)]);
}

size_t KillQueue::Find(std::string_view tag, std::string_view* seen) {
  // A tag holding a blank is no key: keys end at the first blank.
  if (tag.empty() || table_.empty() || tag.find(' ') != std::string_view::npos) return kNone;
  size_t i = BucketOf(tag, HashOf(tag));
  const Bucket& b = table_[i];
  if (b.last == kEnd || b.first_unmet == kEnd) return kNone;
  found_bucket_ = i;
  found_slot_ = b.first_unmet;
  if (seen != nullptr) *seen = std::string_view(text_).substr(b.text_offset, b.text_length);
  return b.first_unmet;
}

void KillQueue::MarkSeen(size_t slot) {
  // Only the first unmet slot of its tag moves the bucket on. The scan
  // marks the slot its lookup just found, whose bucket is known and which
  // is unmet for certain: the slot itself is then only written to.
  size_t i = found_bucket_;
  found_bucket_ = kNone;
  if (i == kNone || found_slot_ != slot || table_[i].first_unmet != slot) {
    Slot& s = slots_[slot];
    if (s.met) return;
    s.met = true;
    std::string_view key = TextOf(s);
    key = key.substr(0, key.find(' '));
    if (key.empty() || table_.empty()) return;
    i = BucketOf(key, HashOf(key));
  } else {
    slots_[slot].met = true;
  }
  Bucket& b = table_[i];
  if (b.first_unmet != slot) return;
  if (b.last == slot) {
    b.first_unmet = kEnd;  // the text stays: it still carries the tag
    return;
  }
  std::uint32_t next = next_[slot];
  while (next != kEnd && slots_[next].met) next = next_[next];
  b.first_unmet = next;
  if (next != kEnd) {
    b.text_offset = slots_[next].offset;
    b.text_length = slots_[next].length;
  }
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

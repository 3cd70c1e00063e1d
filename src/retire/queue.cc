#include "retire/queue.h"

#include "io/text.h"

namespace echoreap {

void KillQueue::AddRead(std::string line) {
  size_t slot = entries_.size();
  next_.push_back(kEnd);
  if (!line.empty()) {
    std::string_view key = std::string_view(line).substr(0, line.find(' '));
    if ((tags_ + 1) * 2 > table_.size()) Grow();
    Bucket& b = BucketOf(key);
    if (b.key_length == kEnd) {
      b.key_offset = static_cast<std::uint32_t>(keys_.size());
      b.key_length = static_cast<std::uint32_t>(key.size());
      keys_.append(key);
      b.first_unmet = static_cast<std::uint32_t>(slot);
      ++tags_;
    } else {
      next_[b.last] = static_cast<std::uint32_t>(slot);
      if (b.first_unmet == kEnd) b.first_unmet = static_cast<std::uint32_t>(slot);
    }
    b.last = static_cast<std::uint32_t>(slot);
  }
  std::string copy = line;
  entries_.push_back(QueueEntry{std::move(copy), std::move(line)});
}

void KillQueue::AddNew(std::string write_back) {
  next_.push_back(kEnd);
  entries_.push_back(QueueEntry{std::string(), std::move(write_back)});
}

KillQueue::Bucket& KillQueue::BucketOf(std::string_view tag) {
  size_t mask = table_.size() - 1;
  size_t i = std::hash<std::string_view>{}(tag) & mask;
  for (;;) {
    Bucket& b = table_[i];
    if (b.key_length == kEnd) return b;
    if (b.key_length == tag.size() && keys_.compare(b.key_offset, b.key_length, tag) == 0) {
      return b;
    }
    i = (i + 1) & mask;
  }
}

void KillQueue::Grow() {
  std::vector<Bucket> old = std::move(table_);
  table_.assign(old.empty() ? 64 : old.size() * 2, Bucket());
  for (const Bucket& b : old) {
    if (b.key_length != kEnd) {
      BucketOf(std::string_view(keys_).substr(b.key_offset, b.key_length)) = b;
    }
  }
}

size_t KillQueue::Find(std::string_view tag) {
  if (tag.empty() || table_.empty()) return kNone;
  Bucket& b = BucketOf(tag);
  if (b.key_length == kEnd) return kNone;
  // Slots met already (their seen text emptied) are passed over for good.
  while (b.first_unmet != kEnd && entries_[b.first_unmet].seen.empty()) {
    b.first_unmet = next_[b.first_unmet];
  }
  return b.first_unmet == kEnd ? kNone : b.first_unmet;
}

void KillQueue::MarkSeen(size_t slot) { entries_[slot].seen.clear(); }

std::string QueueEntryDate(std::string_view seen) {
  std::string text = TrimRight(seen);
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return text;
  return TrimLeft(std::string_view(text).substr(blank + 1));
}

}  // namespace echoreap

#include "retire/queue.h"

#include "io/text.h"

namespace echoreap {

void KillQueue::AddRead(std::string line) {
  size_t slot = entries_.size();
  if (!line.empty()) {
    std::string key = line.substr(0, line.find(' '));
    index_[key].slots.push_back(slot);
  }
  entries_.push_back(QueueEntry{line, line});
}

void KillQueue::AddNew(std::string write_back) {
  entries_.push_back(QueueEntry{std::string(), std::move(write_back)});
}

size_t KillQueue::Find(std::string_view tag) {
  if (tag.empty()) return kNone;
  auto it = index_.find(std::string(tag));
  if (it == index_.end()) return kNone;
  Chain& chain = it->second;
  while (chain.first_unmet < chain.slots.size() &&
         entries_[chain.slots[chain.first_unmet]].seen.empty()) {
    ++chain.first_unmet;
  }
  return chain.first_unmet < chain.slots.size() ? chain.slots[chain.first_unmet] : kNone;
}

void KillQueue::MarkSeen(size_t slot) { entries_[slot].seen.clear(); }

std::string QueueEntryDate(std::string_view seen) {
  std::string text = TrimRight(seen);
  size_t blank = text.find(' ');
  if (blank == std::string::npos) return text;
  return TrimLeft(std::string_view(text).substr(blank + 1));
}

}  // namespace echoreap

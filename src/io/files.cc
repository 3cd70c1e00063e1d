#include "io/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "io/errors.h"
#include "platform/file_ops.h"
#include "platform/wildcard.h"

namespace echoreap {

namespace {

constexpr size_t kReadChunk = size_t{256} * 1024;
constexpr size_t kWriteChunk = size_t{1024} * 1024;
// A run of unchanged lines this long is written from where it was read
// rather than copied into the buffer first.
constexpr size_t kRunCopyLimit = size_t{64} * 1024;

bool IsTextWriteKind(OpenKind kind) {
  return kind == OpenKind::kExclusiveWrite || kind == OpenKind::kPlainWrite ||
         kind == OpenKind::kAppend;
}

// The kinds of opening (the text write kinds) that may not open a file the
// run already holds: two writers of one text file would spoil it.
bool RefusesHeldFile(OpenKind kind) { return IsTextWriteKind(kind); }

}  // namespace

FileTable::~FileTable() {
  for (int slot = 1; slot <= kSlots; ++slot) CloseFile(slot);
  WriteHeld();
  if (kept_fd_ >= 0) host::CloseDescriptor(kept_fd_, false);
}

bool FileTable::KeepAppending(int slot) {
  if (!IsOpen(slot) || dry_run_) return false;
  Slot& s = At(slot);
  if (s.kind != OpenKind::kAppend || !s.regular || s.append_moved || s.fd < 0 || !s.writable ||
      !s.buffer.empty() || s.run_begin != nullptr) {
    return false;
  }
  WriteHeld();  // what is held belongs to the file kept so far
  if (kept_fd_ >= 0) host::CloseDescriptor(kept_fd_, false);
  kept_fd_ = s.fd;
  kept_name_ = s.name;
  s = Slot();
  // Each line is one write at the end (O_APPEND), whole as it is: other
  // writers of the file between the lines need not be kept out.
  host::Unlock(kept_fd_);
  return true;
}

int FileTable::WriteKept(std::string_view bytes) {
  if (kept_fd_ < 0) return kBadFileNameOrNumber;
  if (holding_) {
    held_.append(bytes);
    return held_.size() >= kHoldLimit ? WriteHeld() : 0;
  }
  return WriteKeptNow(bytes);
}

int FileTable::WriteKeptNow(std::string_view bytes) {
  if (kept_fd_ < 0) return kBadFileNameOrNumber;
  int rc = host::WriteAll(kept_fd_, bytes.data(), bytes.size(), false);
  if (rc != 0) {
    failed_writes_.push_back(kept_name_);
    host::CloseDescriptor(kept_fd_, false);
    kept_fd_ = -1;
    kept_name_.clear();
  }
  return rc;
}

void FileTable::HoldKept(bool on) {
  if (!on) WriteHeldFirst();
  holding_ = on;
}

int FileTable::WriteHeld() {
  if (held_.empty()) return 0;
  int rc = WriteKeptNow(held_);
  held_.clear();
  return rc;
}

void FileTable::WriteHeldFirst() {
  if (int rc = WriteHeld()) held_failure_ = rc;
}

bool FileTable::IsOpen(int slot) const { return Valid(slot) && At(slot).open; }

const std::string& FileTable::HostPath(int slot) const { return At(slot).host_path; }

bool FileTable::Stamp(int slot, host::FileStamp* stamp) const {
  return IsOpen(slot) && At(slot).fd >= 0 && host::StampOfDescriptor(At(slot).fd, stamp);
}

int FileTable::DuplicateDescriptor(int slot) const {
  if (!IsOpen(slot) || At(slot).fd < 0) return -1;
  return host::DuplicateDescriptor(At(slot).fd);
}

bool FileTable::Holds(const host::FileId& id) const {
  for (const Slot& s : slots_) {
    if (s.open && s.id == id) return true;
  }
  return false;
}

bool FileTable::HoldsOpen(const std::string& host_path) const {
  host::FileId id;
  return host::IdentityOf(host_path, &id) && Holds(id);
}

int FileTable::OpenFile(std::string_view name, OpenKind kind, int slot,
                        const host::OpenOptions& options) {
  if (!Valid(slot)) return kBadFileNameOrNumber;
  if (At(slot).open) return kFileAlreadyOpen;
  host::HostName resolved;
  if (int rc = host::Resolve(name, &resolved, options.exact_name, &names_)) return rc;
  host::OpenOptions opening = options;
  // One stat of the path serves the check for a file the run holds and the
  // opening; the lookup has often read it already.
  struct stat path_stat;
  if (resolved.exists) {
    if (resolved.stat_known) {
      path_stat = resolved.st;
      opening.path_stat = &path_stat;
    } else if (host::StatPath(resolved.path, &path_stat)) {
      opening.path_stat = &path_stat;
    }
    opening.held_by_run =
        opening.path_stat != nullptr && Holds(host::FileId{path_stat.st_dev, path_stat.st_ino});
  }
  if (opening.held_by_run && RefusesHeldFile(kind)) return kFileAlreadyOpen;
  if (dry_run_ && !host::IsReadKind(kind)) return OpenDry(resolved, kind, slot, opening, name);
  host::Opened opened;
  if (int rc = host::Open(resolved, kind, opening, &opened)) {
    // A file that had to be new and that this opening created before a
    // later step failed (its lock was refused) is the run's own and still
    // empty: it goes again, so no empty message is left for a tosser.
    if (opening.create_new && rc != kFileAlreadyExists && !resolved.exists) {
      host::RemoveIfEmpty(resolved.path);
    }
    return rc;
  }
  if (!resolved.exists) names_.Added(resolved.path);
  Slot s;
  s.fd = opened.fd;
  s.id = opened.id;
  s.readable = opened.readable;
  s.writable = opened.writable;
  s.character_device = opened.character_device;
  s.regular = opened.regular;
  s.append_moved = opened.append_moved;
  s.open = true;
  s.kind = kind;
  s.name = std::string(name);
  s.host_path = resolved.path;
  At(slot) = std::move(s);
  return 0;
}

bool FileTable::WouldExist(const host::HostName& resolved) const {
  if (would_create_.count(resolved.path)) return true;
  return resolved.exists && !would_delete_.count(resolved.path);
}

int FileTable::OpenDry(const host::HostName& resolved, OpenKind kind, int slot,
                       const host::OpenOptions& options, std::string_view name) {
  Slot s;
  if (WouldExist(resolved)) {
    if (options.create_new) return kFileAlreadyExists;
    if (!would_create_.count(resolved.path)) {
      if (int rc = host::OpenForCheck(resolved.path, kind, !options.held_by_run, &s.fd, &s.id)) {
        return rc;
      }
    }
  } else {
    // The real opening creates the file: its directory must take it.
    if (!host::DirectoryWritableFor(resolved.path)) return kPathFileAccessError;
    would_create_.insert(resolved.path);
    would_delete_.erase(resolved.path);
  }
  s.open = true;
  s.kind = kind;
  s.readable = false;
  s.writable = true;
  s.name = std::string(name);
  s.host_path = resolved.path;
  At(slot) = std::move(s);
  return 0;
}

int FileTable::Resolve(std::string_view name, host::HostName* out) {
  return host::Resolve(name, out, false, &names_);
}

int FileTable::Search(std::string_view pattern, host::SearchResult* out, bool sorted) const {
  int rc = host::Search(pattern, out, sorted, &names_);
  std::string_view last = pattern.substr(pattern.find_last_of("\\/:") + 1);
  return DryRunView(rc, last, out);
}

int FileTable::SearchIn(std::string_view dos_dir, int resolved, const host::HostName& dir,
                        std::string_view pattern, host::SearchResult* out, bool sorted) const {
  // The whole pattern is checked as a search of it checks it.
  std::string whole = std::string(dos_dir) + std::string(pattern);
  if (int rc = host::CheckName(whole)) return rc;
  std::string base;
  std::vector<std::string_view> parts;
  if (int rc = host::SplitName(whole, &base, &parts)) {
    out->directory_missing = true;
    return rc;
  }
  if (resolved != 0) {
    out->directory_missing = true;
    return resolved == kBadFileName || resolved == kBadFileNameOrNumber ? resolved : kPathNotFound;
  }
  return DryRunView(host::SearchIn(dir, pattern, out, sorted), pattern, out);
}

int FileTable::DryRunView(int rc, std::string_view last, host::SearchResult* out) const {
  if (!dry_run_ || rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  if (would_delete_.count(out->directory)) {
    out->names.clear();
    out->directory_missing = true;
    return kPathNotFound;
  }
  if (out->directory_missing) return rc;
  if (last.empty()) last = "*.*";
  std::vector<std::string> names;
  for (const std::string& name : out->names) {
    if (!would_delete_.count(out->directory + "/" + name)) names.push_back(name);
  }
  std::string prefix = out->directory + "/";
  for (const std::string& path : would_create_) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string name = path.substr(prefix.size());
    if (name.find('/') == std::string::npos && host::WildcardMatch(last, name)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  out->names = std::move(names);
  return 0;
}

int FileTable::AddNameDry(std::string_view name, std::string_view new_name) {
  host::HostName from, to;
  if (int rc = host::Resolve(name, &from)) return rc;
  if (!WouldExist(from)) return kFileNotFound;
  if (int rc = host::Resolve(new_name, &to)) return rc;
  if (WouldExist(to)) return kFileAlreadyExists;
  if (!host::DirectoryWritableFor(to.path)) return kPathFileAccessError;
  would_create_.insert(to.path);
  would_delete_.erase(to.path);
  return 0;
}

int FileTable::Fail(Slot& s, int number) {
  EndReadAhead(SlotNumber(s));
  if (s.writable) failed_writes_.push_back(s.name);
  KeepRuns(SlotNumber(s), true);
  // Nothing the writer still holds may point into the slot, nor be written
  // to its descriptor, once it is closed.
  Settle();
  if (s.streaming) writer_.TakeFailure(s.fd);
  if (s.fd >= 0) host::CloseDescriptor(s.fd, s.character_device);
  s = Slot();
  return number;
}

int FileTable::WriteOut(Slot& s, const char* data, size_t size) {
  if (int rc = host::WriteAll(s.fd, data, size, s.character_device)) return Fail(s, rc);
  return 0;
}

int FileTable::Flush(Slot& s) {
  if (!s.writable) return 0;
  if (dry_run_) {
    s.buffer.clear();  // a dry run writes nothing
    s.run_begin = s.run_end = nullptr;
    return 0;
  }
  if (s.streaming) {
    // Everything goes the way of the earlier pieces, and is waited for.
    if (int rc = Stream(s)) return rc;
    Settle();
    if (int rc = writer_.TakeFailure(s.fd)) return Fail(s, rc);
    return 0;
  }
  if (!s.buffer.empty()) {
    if (int rc = WriteOut(s, s.buffer.data(), s.buffer.size())) return rc;
    s.buffer.clear();
  }
  if (s.run_begin != nullptr) {
    const char* begin = s.run_begin;
    s.run_begin = nullptr;
    if (int rc = WriteOut(s, begin, static_cast<size_t>(s.run_end - begin))) return rc;
    s.run_end = nullptr;
  }
  return 0;
}

int FileTable::EndRun(Slot& s) {
  if (s.run_begin == nullptr) return 0;
  if (s.streaming && !dry_run_) {
    // Written from where it lies, with the other pieces of the next write.
    AddRunSpan(s);
    if (s.span_bytes + s.buffer.size() - s.spanned < kWriteChunk) return 0;
    return Stream(s);
  }
  size_t size = static_cast<size_t>(s.run_end - s.run_begin);
  if (size < kRunCopyLimit && s.buffer.size() + size < kWriteChunk) {
    s.buffer.append(s.run_begin, size);
    s.run_begin = s.run_end = nullptr;
    return 0;
  }
  // What is buffered goes first, then the run from where it was read.
  return Stream(s);
}

void FileTable::AddRunSpan(Slot& s) {
  // The bytes buffered since the last span go before the run.
  if (s.buffer.size() > s.spanned) {
    s.spans.push_back(BackgroundWriter::Span{nullptr, s.spanned, s.buffer.size() - s.spanned});
    s.span_bytes += s.buffer.size() - s.spanned;
    s.spanned = s.buffer.size();
  }
  if (s.run_begin == nullptr) return;
  size_t size = static_cast<size_t>(s.run_end - s.run_begin);
  s.spans.push_back(BackgroundWriter::Span{s.run_begin, 0, size});
  s.span_bytes += size;
  if (s.span_source == 0) {
    s.span_source = s.run_source;
    s.span_filling = s.run_filling;
  }
  s.run_begin = s.run_end = nullptr;
}

int FileTable::Stream(Slot& s) {
  if (dry_run_ || s.character_device) return Flush(s);
  if (int rc = writer_.TakeFailure(s.fd)) return Fail(s, rc);
  // The spans of one write point into one read-ahead only.
  if (s.span_source != 0 && s.run_begin != nullptr && s.run_source != s.span_source) {
    int run_source = s.run_source;
    const char *begin = s.run_begin, *end = s.run_end;
    std::uint64_t filling = s.run_filling;
    s.run_begin = s.run_end = nullptr;
    if (int rc = Stream(s)) return rc;
    s.run_source = run_source;
    s.run_begin = begin;
    s.run_end = end;
    s.run_filling = filling;
  }
  s.streaming = true;
  AddRunSpan(s);
  if (s.spans.empty()) return 0;
  std::uint64_t piece = writer_.Write(s.fd, std::move(s.buffer), std::move(s.spans));
  if (s.span_source != 0) {
    // Every block its runs may lie in waits for it before it is filled again.
    ReadAhead& ahead = At(s.span_source).ahead;
    std::uint64_t newest = ahead.Filling();
    std::uint64_t kept_from =
        newest + 1 >= ReadAhead::kBlocks ? newest + 1 - ReadAhead::kBlocks : 0;
    std::uint64_t oldest = std::max(s.span_filling, kept_from);
    for (std::uint64_t f = oldest; f <= newest; ++f) {
      At(s.span_source).block_pieces[ahead.BlockOf(f)] = piece;
    }
  }
  s.buffer = writer_.Spare();
  if (s.buffer.capacity() == 0) s.buffer.reserve(kWriteChunk);
  s.spans.clear();
  s.spanned = 0;
  s.span_bytes = 0;
  s.span_source = 0;
  return 0;
}

void FileTable::KeepRuns(int source, bool all) {
  std::uint64_t filling = At(source).ahead.Filling();
  for (Slot& s : slots_) {
    // Without `all`, only what lies in the block the next filling takes.
    auto overwritten = [&](std::uint64_t f) {
      return all || f + ReadAhead::kBlocks - 1 <= filling;
    };
    if (s.span_source == source && overwritten(s.span_filling)) Stream(s);
    if (s.run_begin == nullptr || s.run_source != source || !overwritten(s.run_filling)) continue;
    s.buffer.append(s.run_begin, static_cast<size_t>(s.run_end - s.run_begin));
    s.run_begin = s.run_end = nullptr;
  }
}

int FileTable::CloseFile(int slot) {
  if (!Valid(slot) || !At(slot).open) return 0;
  Slot& s = At(slot);
  EndReadAhead(slot);
  KeepRuns(slot, true);
  int rc = Flush(s);
  if (rc) return rc;
  Settle();  // nothing handed to the writer points into the slot any more
  if (s.fd < 0) {
    s = Slot();
    return 0;
  }
  int closed = host::CloseDescriptor(s.fd, s.character_device);
  if (closed != 0 && s.writable && !dry_run_) {
    rc = closed;
    failed_writes_.push_back(s.name);
  }
  s = Slot();
  return rc;
}

int FileTable::FlushFile(int slot) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  return Flush(At(slot));
}

int FileTable::SyncFile(int slot) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (int rc = Flush(s)) return rc;
  if (dry_run_) return 0;
  if (!s.writable) return 0;
  if (int rc = host::SyncDescriptor(s.fd, s.character_device)) return Fail(s, rc);
  return 0;
}

void FileTable::ReadAheadFor(int slot, Prefetcher::Copied copied) {
  if (!IsOpen(slot) || prefetcher_.Busy()) return;
  prefetch_slot_ = slot;
  prefetch_copied_ = std::move(copied);
}

void FileTable::EndReadAhead(int slot) {
  if (slot != prefetch_slot_) return;
  while (prefetcher_.Busy()) {
    size_t got;
    ReadAhead::Block block;
    AheadLines lines;
    prefetcher_.Finish(&got, &block, &lines);
  }
  prefetch_slot_ = 0;
}

bool FileTable::PeekHandedOut(int slot, size_t later, std::uint32_t* key) const {
  if (!IsOpen(slot)) return false;
  const Slot& s = At(slot);
  if (s.lines_filling == 0 || s.lines_filling != s.ahead.Filling()) return false;
  size_t index = s.lines_next + later;
  if (index >= s.lines.listed.size()) return false;
  *key = s.lines.listed[index].key;
  return true;
}

FileTable::Listed FileTable::CopyListedLines(Slot& s, Slot& t, int from, std::string_view* line,
                                             bool* has_tab) {
  if (s.lines_filling == 0 || s.lines_filling != s.ahead.Filling() || s.end_mark) {
    return Listed::kNone;
  }
  const AheadLines& lines = s.lines;
  const size_t base = s.lines_base;
  if (s.read_pos < base + lines.begin) return Listed::kBeforeThem;
  // Past them, the next line is not whole in the filling, or lies after a
  // NUL or Ctrl-Z: the usual way then.
  if (s.read_pos >= base + lines.end) return lines.stopped ? Listed::kNone : Listed::kPastThem;
  const char* data = s.ahead.data();
  while (s.lines_next < lines.listed.size() &&
         base + lines.listed[s.lines_next].begin < s.read_pos) {
    ++s.lines_next;
  }
  bool some = s.lines_next < lines.listed.size();
  size_t until = base + (some ? lines.listed[s.lines_next].begin : lines.end);
  if (until > s.read_pos) {
    if (!dry_run_) {
      if (t.run_begin == nullptr) StartRun(t, from, data + s.read_pos);
      t.run_end = data + until;
    }
    s.read_pos = until;
  }
  if (!some) return lines.stopped ? Listed::kNone : Listed::kPastThem;
  const AheadLines::Line& listed = lines.listed[s.lines_next++];
  *line = std::string_view(data + base + listed.begin, listed.cr - listed.begin);
  *has_tab = listed.tab;
  handed_by_test_ = !listed.tab;
  view_slot_ = from;
  s.raw_begin = line->data();
  s.raw_end = data + base + listed.next;
  s.read_pos = base + listed.next;
  return Listed::kHandedOut;
}

int FileTable::Refill(Slot& s, bool* got_more) {
  *got_more = false;
  if (s.physical_end) return 0;
  s.stops_known = false;  // the read-ahead changes
  s.tab_known = false;
  KeepRuns(SlotNumber(s), false);
  std::uint64_t& written_from = s.block_pieces[s.ahead.NextBlock()];
  writer_.WaitFor(written_from);
  written_from = 0;
  s.lines_filling = 0;
  const bool ahead = SlotNumber(s) == prefetch_slot_;
  if (ahead && prefetcher_.Busy()) return TakeReadAhead(s, got_more);
  char* into = s.ahead.Prepare(s.read_pos, kReadChunk);
  s.read_pos = 0;
  size_t got = 0;
  if (int rc = host::ReadInto(s.fd, into, kReadChunk, &got)) return Fail(s, rc);
  s.ahead.Commit(got);
  if (got == 0) {
    s.physical_end = true;
  } else {
    *got_more = true;
    // A file read whole by one filling needs no reading ahead, nor its
    // threads.
    if (ahead && got == kReadChunk) StartReadAhead(s);
  }
  return 0;
}

int FileTable::TakeReadAhead(Slot& s, bool* got_more) {
  size_t got = 0;
  ReadAhead::Block block;
  AheadLines lines;
  if (int rc = prefetcher_.Finish(&got, &block, &lines)) return Fail(s, rc);
  size_t rest = s.ahead.size() - std::min(s.read_pos, s.ahead.size());
  ReadAhead::Block old = s.ahead.Adopt(s.read_pos, std::move(block), got);
  s.read_pos = 0;
  if (got == 0) {
    // The parts started after it meet the end too.
    s.physical_end = true;
    EndReadAhead(SlotNumber(s));
    return 0;
  }
  *got_more = true;
  // The lines' positions count from the first byte read, which follows the
  // bytes left from the filling before.
  s.lines = std::move(lines);
  s.lines_base = rest;
  // The next NUL or Ctrl-Z: in the bytes left, else where the prefetcher
  // found it.
  if (s.lines.stop_known) {
    const char* data = s.ahead.data();
    size_t left = static_cast<size_t>(
        std::find_if(data, data + rest, [](char c) { return c == '\0' || c == '\x1A'; }) - data);
    s.stop_pos = left < rest ? left : rest + s.lines.stop;
    s.stops_known = true;
  }
  s.lines_filling = s.ahead.Filling();
  s.lines_next = 0;
  prefetcher_.Start(s.fd, prefetch_offset_, std::move(old), kReadChunk, &prefetch_copied_);
  prefetch_offset_ += kReadChunk;
  return 0;
}

void FileTable::StartReadAhead(Slot& s) {
  // The parts are read at their places in the file, several at once: the
  // first one where the reading got to.
  prefetch_offset_ = host::PositionOf(s.fd);
  for (size_t k = 0; k < Prefetcher::kDepth; ++k) {
    prefetcher_.Start(s.fd, prefetch_offset_, ReadAhead::Block{}, kReadChunk, &prefetch_copied_);
    prefetch_offset_ += kReadChunk;
  }
}

int FileTable::AtEndOfFile(int slot, bool* at_end) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (!host::IsReadKind(s.kind) && s.kind != OpenKind::kBinary) return kBadFileMode;
  if (s.end_mark) {
    *at_end = true;
    return 0;
  }
  if (s.read_pos >= s.ahead.size()) {
    bool more;
    if (int rc = Refill(s, &more)) return rc;
    if (!more) {
      *at_end = true;
      return 0;
    }
  }
  *at_end = s.ahead[s.read_pos] == 0x1A;
  if (*at_end) s.end_mark = true;
  return 0;
}

int FileTable::ReadRest(int slot, std::string* bytes) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (!host::IsReadKind(s.kind) && s.kind != OpenKind::kBinary) return kBadFileMode;
  for (;;) {
    if (s.read_pos < s.ahead.size()) {
      bytes->append(s.ahead.data() + s.read_pos, s.ahead.size() - s.read_pos);
      s.read_pos = s.ahead.size();
    }
    bool more;
    if (int rc = Refill(s, &more)) return rc;
    if (!more) return 0;
  }
}

int FileTable::CopyRest(int from, int to) {
  if (!Valid(from) || !Valid(to) || !At(from).open || !At(to).open) return kBadFileNameOrNumber;
  Slot& s = At(from);
  if (!host::IsReadKind(s.kind) || !IsTextWriteKind(At(to).kind)) return kBadFileMode;
  for (;;) {
    if (s.read_pos < s.ahead.size()) {
      std::string_view bytes(s.ahead.data() + s.read_pos, s.ahead.size() - s.read_pos);
      s.read_pos = s.ahead.size();
      if (int rc = Append(to, bytes)) return rc;
    }
    bool more;
    if (int rc = Refill(s, &more)) return rc;
    if (!more) return 0;
  }
}

int FileTable::ReadLine(int slot, std::string* line) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (s.kind == OpenKind::kBinary) return kBadFileMode;
  if (!host::IsReadKind(s.kind)) return kInputPastEnd;
  bool at_end;
  if (int rc = AtEndOfFile(slot, &at_end)) return rc;
  if (at_end) return kInputPastEnd;
  line->clear();
  // The line's bytes as they lie in the file go to `raw` beside it.
  s.raw_begin = s.raw_end = nullptr;
  s.raw.clear();
  for (;;) {
    if (s.read_pos >= s.ahead.size()) {
      bool more;
      if (int rc = Refill(s, &more)) return rc;
      if (!more) return 0;  // the physical end ends the last line
    }
    const char* data = s.ahead.data();
    size_t end = s.ahead.size();
    // The next line end, NUL or Ctrl-Z. NUL and Ctrl-Z are rare: the
    // position of the next of them is kept and looked for again only once
    // passed, so each line needs a single search for its line end. The NUL
    // after the read-ahead ends the search for them.
    if (!s.stops_known || s.stop_pos < s.read_pos) {
      s.stop_pos = static_cast<size_t>(strchrnul(data + s.read_pos, '\x1A') - data);
      s.stops_known = true;
    }
    size_t p = static_cast<size_t>(FindLineEnd(data + s.read_pos, data + s.stop_pos) - data);
    line->append(data + s.read_pos, p - s.read_pos);
    s.raw.append(data + s.read_pos, p - s.read_pos);
    s.read_pos = p;
    if (p == end) continue;
    char c = data[p];
    if (c == 0x1A) {
      // Ctrl-Z marks the end of a DOS text file; nothing after it is read.
      s.end_mark = true;
      return 0;
    }
    s.raw += c;
    ++s.read_pos;
    if (c == '\0') continue;
    if (c == '\r') {
      if (s.read_pos >= s.ahead.size()) {
        bool more;
        if (int rc = Refill(s, &more)) return rc;
      }
      if (s.read_pos < s.ahead.size() && s.ahead[s.read_pos] == '\n') {
        ++s.read_pos;
        s.raw += '\n';
      }
    }
    return 0;
  }
}

int FileTable::ReadLineView(int slot, std::string_view* line, std::string* spill, bool* has_tab) {
  // The common case, a line ended by its CR with the character after the
  // CR already read ahead, is taken from the buffer as it stands; every
  // other case is ReadLine's.
  size_t cr;
  if (Valid(slot) && At(slot).open && host::IsReadKind(At(slot).kind) &&
      ViewLineEnd(At(slot), &cr)) {
    Slot& s = At(slot);
    view_slot_ = slot;
    if (has_tab != nullptr) *has_tab = TabBefore(s, cr);
    *line = HandOutView(s, cr);
    return 0;
  }
  int rc = ReadLine(slot, spill);
  *line = *spill;
  if (has_tab != nullptr) *has_tab = spill->find('\t') != std::string::npos;
  return rc;
}

int FileTable::Append(int slot, std::string_view bytes) {
  Slot& s = At(slot);
  if (!s.writable) return Fail(s, kPathFileAccessError);
  if (dry_run_) return 0;
  if (int rc = EndRun(s)) return rc;
  s.buffer.append(bytes);
  if (s.buffer.size() < kWriteChunk) return 0;
  // A file this long (the temporary areas file, a long queue) is written
  // and started on its way to disk while the run goes on, so that its sync
  // at the end has little left to wait for.
  return Stream(s);
}

int FileTable::WriteLine(int slot, std::string_view text) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (!IsTextWriteKind(s.kind)) return kBadFileMode;
  if (s.writable && !dry_run_ && view_slot_ != 0 && view_slot_ != slot) {
    // A line read as a view and written unchanged, its CR LF still after
    // it where it was read: it joins the run of such lines, or starts one.
    const Slot& from = At(view_slot_);
    const char* begin = text.data();
    if (from.open && from.ahead.Holds(begin, text.size() + 2) && begin[text.size()] == '\r' &&
        begin[text.size() + 1] == '\n') {
      if (!RunContinuesAt(s, view_slot_, begin)) {
        if (int rc = EndRun(s)) return rc;
        StartRun(s, view_slot_, begin);
      }
      s.run_end = begin + text.size() + 2;
      return 0;
    }
  }
  if (int rc = EndRun(s)) return rc;
  if (s.writable && !dry_run_ && s.buffer.size() + text.size() + 2 < kWriteChunk) {
    // Both pieces fit in the buffer: what the two appends below would do.
    s.buffer.append(text);
    s.buffer.append("\r\n", 2);
    return 0;
  }
  if (int rc = Append(slot, text)) return rc;
  return Append(slot, std::string_view("\r\n", 2));
}

int FileTable::WriteLineAsRead(int from, int to) {
  if (!Valid(from) || !Valid(to) || !At(from).open || !At(to).open) return kBadFileNameOrNumber;
  Slot& s = At(to);
  if (!IsTextWriteKind(s.kind)) return kBadFileMode;
  const Slot& source = At(from);
  if (source.raw_begin == nullptr) return Append(to, source.raw);
  const char* begin = source.raw_begin;
  const size_t size = static_cast<size_t>(source.raw_end - begin);
  if (s.writable && !dry_run_ && source.ahead.Holds(begin, size)) {
    // The bytes still lie where they were read: they join the run of lines
    // written unchanged, or start one.
    if (!RunContinuesAt(s, from, begin)) {
      if (int rc = EndRun(s)) return rc;
      StartRun(s, from, begin);
    }
    s.run_end = begin + size;
    return 0;
  }
  return Append(to, std::string_view(begin, size));
}

int FileTable::WriteText(int slot, std::string_view text) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  if (!IsTextWriteKind(At(slot).kind)) return kBadFileMode;
  return Append(slot, text);
}

int FileTable::WriteBytes(int slot, std::string_view bytes) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  if (host::IsReadKind(At(slot).kind)) return kBadFileMode;
  if (bytes.empty()) return 0;
  return Append(slot, bytes);
}

int FileTable::WriteRecordAt(int slot, long position, std::string_view record) {
  if (!Valid(slot) || !At(slot).open) return kBadFileNameOrNumber;
  if (position < 1) return kBadRecordNumber;
  Slot& s = At(slot);
  if (host::IsReadKind(s.kind)) return kBadFileMode;
  if (int rc = Flush(s)) return rc;
  if (!s.writable) return Fail(s, kPathFileAccessError);
  if (dry_run_) return 0;
  if (int rc = host::SeekTo(s.fd, position - 1)) return Fail(s, rc);
  return Append(slot, record);
}

int FileTable::DeleteFiles(std::string_view pattern) {
  host::SearchResult found;
  int rc = Search(pattern, &found);
  if (rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  if (rc != 0) return kFileNotFound;
  return DeleteFound(found);
}

int FileTable::DeleteFound(const host::SearchResult& found) {
  if (found.names.empty()) return kFileNotFound;
  for (const std::string& name : found.names) {
    if (int err = DeleteFound(found.directory + "/" + name)) return err;
  }
  return 0;
}

int FileTable::DeleteFile(std::string_view name) {
  if (host::HasWildcard(name)) return kBadFileName;
  host::HostName resolved;
  int rc = host::Resolve(name, &resolved);
  if (rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  if (rc != 0 || !WouldExist(resolved)) return kFileNotFound;
  // The entry itself must be a regular file: a link, a directory or a
  // device of that name is not the file named.
  if (!would_create_.count(resolved.path) && !host::IsRegularEntry(resolved.path)) {
    return kFileNotFound;
  }
  return DeleteFound(resolved.path);
}

int FileTable::DeleteFound(const std::string& path) {
  // One stat serves the check for a file the run holds and the deletion.
  struct stat found_stat;
  bool known = host::StatPath(path, &found_stat);
  if (known && Holds(host::FileId{found_stat.st_dev, found_stat.st_ino})) {
    return kFileAlreadyOpen;
  }
  if (dry_run_) {
    struct stat st;
    if (!would_create_.count(path) && host::StatPath(path, &st) && host::IsReadOnly(st)) {
      return kPathFileAccessError;
    }
    if (!host::DirectoryWritableFor(path)) return kPathFileAccessError;
    would_create_.erase(path);
    would_delete_.insert(path);
    return 0;
  }
  WriteHeldFirst();
  int rc = host::DeleteFile(path, known ? &found_stat : nullptr);
  if (rc == 0) names_.Removed(path);
  return rc;
}

int FileTable::RenameFile(std::string_view old_name, std::string_view new_name) {
  if (host::HasWildcard(old_name) || host::HasWildcard(new_name)) return kBadFileName;
  for (std::string_view name : {old_name, new_name}) {
    host::HostName resolved;
    if (host::Resolve(name, &resolved) == 0 && resolved.exists && HoldsOpen(resolved.path)) {
      return kFileAlreadyOpen;
    }
  }
  if (!dry_run_) {
    WriteHeldFirst();
    return host::Rename(old_name, new_name);
  }
  host::HostName from, to;
  if (int rc = host::Resolve(old_name, &from)) return rc;
  if (!WouldExist(from)) return kFileNotFound;
  if (int rc = host::Resolve(new_name, &to)) return rc;
  if (WouldExist(to) && to.path != from.path) return kFileAlreadyExists;
  if (!host::DirectoryWritableFor(from.path) || !host::DirectoryWritableFor(to.path)) {
    return kIllegalFunctionCall;  // what the host's refusal of a rename gives
  }
  would_create_.erase(from.path);
  would_delete_.insert(from.path);
  would_create_.insert(to.path);
  would_delete_.erase(to.path);
  return 0;
}

int FileTable::RemoveDirectory(std::string_view path) {
  host::HostName dir;
  int rc = Resolve(path, &dir);
  return RemoveResolvedDirectory(rc, dir);
}

int FileTable::RemoveResolvedDirectory(int resolved, const host::HostName& dir) {
  if (!dry_run_) {
    if (resolved != 0) return kPathNotFound;
    if (dir.exists) WriteHeldFirst();
    int rc = host::RemoveResolvedDirectory(dir);
    if (rc == 0) names_.Removed(dir.path);
    return rc;
  }
  if (resolved != 0 || !dir.exists || would_delete_.count(dir.path)) return kPathNotFound;
  host::HostName as_found = dir;
  as_found.stat_known = false;  // looked at again, links followed
  if (host::DirectoryToRemove(as_found) != 0) return kPathNotFound;
  // Empty once the deletions the run would have made are made.
  bool empty = true;
  std::vector<std::string> names;
  host::ListDirectory(dir.path, &names);
  for (const std::string& name : names) {
    if (!would_delete_.count(dir.path + "/" + name)) empty = false;
  }
  std::string prefix = dir.path + "/";
  for (const std::string& created : would_create_) {
    if (created.compare(0, prefix.size(), prefix) == 0) empty = false;
  }
  if (!empty) return kPathFileAccessError;
  if (!host::DirectoryWritableFor(dir.path)) return kPathNotFound;
  would_delete_.insert(dir.path);
  return 0;
}

bool HasMoreLines(FileTable& files, int slot) {
  bool at_end = true;
  if (int rc = files.AtEndOfFile(slot, &at_end)) RaiseError(rc);
  return !at_end;
}

}  // namespace echoreap

/*
 * Runs the numbered slots: an operation checks the slot and how its file was opened, then hands
 * the bytes to the slot's reader or writer. An opening resolves the name, compares the file's
 * identity with those in the slots, and ends in Begin, which starts reader and writer. Output
 * gathers in the writer until Flush, which must come before a close, a sync, a seek or a handover
 * to the log. A failed read or write goes through Fail, which frees the slot, so callers return
 * its number at once. In a dry run, changes go to the dry-run view instead of the host.
 */
#include "io/files.h"

#include "io/errors.h"
#include "platform/file_ops.h"
#include "platform/wildcard.h"

namespace echoreap {

namespace {

// Binary openings can write too but do not count here: WriteLine refuses them with 54, and a
// binary opening of a file already held is let through.
bool IsTextWriteKind(OpenKind kind) {
  return kind == OpenKind::kExclusiveWrite || kind == OpenKind::kPlainWrite ||
         kind == OpenKind::kAppend;
}

// The kinds of opening (the text write kinds) that may not open a file the
// run already holds: two writers of one text file would spoil it.
bool RefusesHeldFile(OpenKind kind) { return IsTextWriteKind(kind); }

}  // namespace

// Each slot is made once and reused for one file after another, so At and the loops over slots_
// need no test for null.
FileTable::FileTable() {
  for (std::unique_ptr<Slot>& slot : slots_) slot = std::make_unique<Slot>(&work_);
}

// The numbers CloseFile returns are dropped here; a caller that must know of a failed write closes
// its slots itself beforehand.
FileTable::~FileTable() {
  for (int slot = 1; slot <= kSlots; ++slot) CloseFile(slot);
}

// Valid has to come first: At does not check its index, and slot 0 would wrap round to a huge one.
bool FileTable::IsOpen(int slot) const { return Valid(slot) && At(slot).open; }

// The slot must be 1 to 15, as nothing checks it here. A closed slot gives an empty path, and the
// reference shows the next file once the slot is reused.
const std::string& FileTable::HostPath(int slot) const { return At(slot).host_path; }

bool FileTable::Stamp(int slot, host::FileStamp* stamp) const {
  return IsOpen(slot) && At(slot).fd >= 0 && host::StampOfDescriptor(At(slot).fd, stamp);
}

int FileTable::DuplicateDescriptor(int slot) const {
  if (!IsOpen(slot) || At(slot).fd < 0) return -1;
  return host::DuplicateDescriptor(At(slot).fd);
}

bool FileTable::Holds(const host::FileId& id) const {
  for (const std::unique_ptr<Slot>& s : slots_) {
    // Closed slots are passed over because Reset leaves them a default id, which is no file's
    // identity.
    if (s->open && s->id == id) return true;
  }
  return false;
}

// A path whose identity cannot be read counts as not held.
bool FileTable::HoldsOpen(const std::string& host_path) const {
  host::FileId id;
  return host::IdentityOf(host_path, &id) && Holds(id);
}

int FileTable::OpenFile(std::string_view name, OpenKind kind, int slot,
                        const host::OpenOptions& options) {
  if (!Valid(slot)) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (s.open) return kFileAlreadyOpen;
  host::HostName resolved;
  if (int rc = host::Resolve(name, &resolved, options.exact_name, &names_)) return rc;
  host::OpenOptions opening = options;
  // One stat of the path serves the check for a file the run holds and the
  // opening; the lookup has often read it already.
  if (resolved.exists) {
    if (!resolved.stat_known) host::StatName(&resolved);
    // Identity is compared, not the path, so a second link to a held file is recognised as well.
    // If the stat fails, the file counts as not held and the opening goes on.
    opening.held_by_run = resolved.stat_known && Holds(resolved.Id());
  }
  if (opening.held_by_run && RefusesHeldFile(kind)) return kFileAlreadyOpen;
  // The dry run branches off only after the held-file check, so it refuses the same openings as a
  // real run. Reading kinds go on to the real opening.
  if (dry_run_ && !host::IsReadKind(kind)) return OpenDry(resolved, kind, s, opening, name);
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
  // The kept listings may have been read before this file existed; they are told of it so that
  // later lookups find it.
  if (!resolved.exists) names_.Added(resolved.path);
  Begin(s, opened, kind, name, resolved.path);
  return 0;
}

// Expects a slot that is closed and reset. From here on the slot owns the descriptor, until Fail
// or CloseFile closes it or KeepAppending gives it away.
void FileTable::Begin(Slot& s, const host::Opened& opened, OpenKind kind, std::string_view name,
                      const std::string& host_path) {
  s.open = true;
  s.fd = opened.fd;
  s.id = opened.id;
  s.kind = kind;
  s.readable = opened.readable;
  s.writable = opened.writable;
  s.character_device = opened.character_device;
  s.regular = opened.regular;
  s.append_moved = opened.append_moved;
  s.name = std::string(name);
  s.host_path = host_path;
  // Only a regular file read as text is read ahead.
  if (s.readable) s.reader.Start(s.fd, s.regular && host::IsReadKind(kind));
  // In a dry run the slot still counts as writable, so the checks on writing behave as usual, but
  // its writer has no file.
  if (s.writable && s.fd >= 0 && !dry_run_) s.writer.Start(s.fd, s.character_device);
}

// Whatever the writer still buffers is lost here, so a slot worth keeping is flushed first. The
// descriptor is not closed: the caller has closed it or holds a copy of its number.
void FileTable::Reset(Slot& s) {
  s.reader.Stop();
  s.writer.Stop();
  s.open = s.readable = s.writable = s.character_device = s.regular = s.append_moved = false;
  s.fd = -1;
  s.kind = OpenKind::kPlainRead;
  s.id = host::FileId();
  s.name.clear();
  s.host_path.clear();
}

int FileTable::OpenDry(const host::HostName& resolved, OpenKind kind, Slot& s,
                       const host::OpenOptions& options, std::string_view name) {
  host::Opened checked;
  if (dry_.WouldExist(resolved)) {
    if (options.create_new) return kFileAlreadyExists;
    // A file that exists only because this dry run would have created it has nothing on the host
    // to open, so the check is left out and the slot simply begins.
    if (!dry_.WouldCreate(resolved.path)) {
      if (int rc = host::OpenForCheck(resolved.path, kind, !options.held_by_run, &checked.fd,
                                      &checked.id)) {
        return rc;
      }
    }
  } else if (int rc = dry_.Create(resolved.path)) {
    return rc;
  }
  checked.writable = true;
  Begin(s, checked, kind, name, resolved.path);
  return 0;
}

int FileTable::Fail(Slot& s, int number) {
  // The name is noted before Reset clears it.
  if (s.writable) failed_writes_.push_back(s.name);
  // Nothing read ahead or written beside the run may use the descriptor
  // once it is closed.
  s.reader.Stop();
  s.writer.Stop();
  if (s.fd >= 0) host::CloseDescriptor(s.fd, s.character_device);
  Reset(s);
  return number;
}

// When this returns a number, the slot has already been closed and reset by Fail.
int FileTable::Flush(Slot& s) {
  if (!s.writable) return 0;
  if (dry_run_) {
    s.writer.Discard();  // a dry run writes nothing
    return 0;
  }
  // The writer waits for its queued pieces, so a failure of a much earlier megabyte can show here
  // too.
  if (int rc = s.writer.Flush()) return Fail(s, rc);
  return 0;
}

int FileTable::CloseFile(int slot) {
  if (!IsOpen(slot)) return 0;
  Slot& s = At(slot);
  s.reader.Stop();
  if (int rc = Flush(s)) return rc;
  s.writer.Stop();
  int rc = 0;
  if (s.fd >= 0) {
    int closed = host::CloseDescriptor(s.fd, s.character_device);
    // A host may report a failed write only at the close, so for a written file that counts as a
    // failed write. For a file only read, the result is ignored.
    if (closed != 0 && s.writable && !dry_run_) {
      rc = closed;
      failed_writes_.push_back(s.name);
    }
  }
  Reset(s);
  return rc;
}

int FileTable::SyncFile(int slot) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  // Only bytes the host already has can be made durable, so the buffer goes out before the sync.
  if (int rc = Flush(s)) return rc;
  if (dry_run_ || !s.writable) return 0;
  if (int rc = host::SyncDescriptor(s.fd, s.character_device)) return Fail(s, rc);
  return 0;
}

int FileTable::KeepAppending(int slot, bool* kept) {
  *kept = false;
  if (!IsOpen(slot) || dry_run_) return 0;
  Slot& s = At(slot);
  if (s.kind != OpenKind::kAppend || !s.regular || s.append_moved || s.fd < 0 || !s.writable) {
    return 0;
  }
  if (int rc = Flush(s)) return rc;
  // Reset sets the slot's descriptor to -1 without closing it; the copy is needed for the
  // unlocking below, and the open file now belongs to the log keeper.
  const int fd = s.fd;
  log_.Keep(fd, s.name);
  Reset(s);
  // Each line is one write at the end (O_APPEND), whole as it is: other
  // writers of the file between the lines need not be kept out.
  host::Unlock(fd);
  *kept = true;
  return 0;
}

int FileTable::ReadLine(int slot, std::string* line) {
  std::string_view view;
  int rc = ReadLineView(slot, &view, line);
  // A line put together in the spill already lies in *line; only a view into the reader's own part
  // has to be copied.
  if (rc == 0 && view.data() != line->data()) line->assign(view);
  return rc;
}

int FileTable::ReadLineView(int slot, std::string_view* line, std::string* spill, bool* has_tab,
                            int copy_to) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (s.kind == OpenKind::kBinary) return kBadFileMode;
  if (!host::IsReadKind(s.kind)) return kInputPastEnd;
  FileWriter* to = nullptr;
  if (copy_to != 0) {
    // The target must be another slot, open for writing text; a wrong one gives 52 before anything
    // is read.
    if (copy_to == slot || !IsOpen(copy_to) || !At(copy_to).writable ||
        !IsTextWriteKind(At(copy_to).kind)) {
      return kBadFileNameOrNumber;
    }
    to = &At(copy_to).writer;  // not started in a dry run: what it is given goes nowhere
  }
  bool tab = false;
  int rc = s.reader.Next(to, line, spill, &tab);
  if (has_tab != nullptr) *has_tab = tab;
  // The end of the input is an ordinary result and leaves the slot open; any other number closes
  // it.
  if (rc != 0 && rc != kInputPastEnd) return Fail(s, rc);
  return rc;
}

int FileTable::AtEndOfFile(int slot, bool* at_end) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (!host::IsReadKind(s.kind) && s.kind != OpenKind::kBinary) return kBadFileMode;
  if (int rc = s.reader.AtEnd(at_end)) return Fail(s, rc);
  return 0;
}

int FileTable::ReadRest(int slot, std::string* bytes) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (!host::IsReadKind(s.kind) && s.kind != OpenKind::kBinary) return kBadFileMode;
  if (int rc = s.reader.ReadRest(bytes)) return Fail(s, rc);
  return 0;
}

int FileTable::CopyRest(int from, int to) {
  if (!IsOpen(from) || !IsOpen(to)) return kBadFileNameOrNumber;
  Slot& s = At(from);
  if (!host::IsReadKind(s.kind) || !IsTextWriteKind(At(to).kind)) return kBadFileMode;
  // An empty part marks the end. Each part is copied by the target's writer before the next is
  // taken. If the writing fails, only the target is closed, and the part already taken from the
  // source is not given back.
  for (;;) {
    std::string_view bytes;
    if (int rc = s.reader.TakeRest(&bytes)) return Fail(s, rc);
    if (bytes.empty()) return 0;
    if (int rc = Append(At(to), bytes)) return rc;
  }
}

int FileTable::Append(Slot& s, std::string_view bytes) {
  if (!s.writable) return Fail(s, kPathFileAccessError);
  if (dry_run_) return 0;
  s.writer.Append(bytes);
  // The failure found may belong to an earlier piece, not to these bytes. A short file is not
  // written before its flush, so its failure shows there.
  if (int rc = s.writer.TakeFailure()) return Fail(s, rc);
  return 0;
}

int FileTable::WriteLine(int slot, std::string_view text) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  Slot& s = At(slot);
  if (!IsTextWriteKind(s.kind)) return kBadFileMode;
  // After a failure the slot is closed, and adding the line end would replace the true number with
  // kPathFileAccessError.
  if (int rc = Append(s, text)) return rc;
  return Append(s, std::string_view("\r\n", 2));
}

int FileTable::WriteText(int slot, std::string_view text) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  if (!IsTextWriteKind(At(slot).kind)) return kBadFileMode;
  return Append(At(slot), text);
}

int FileTable::WriteBytes(int slot, std::string_view bytes) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  if (host::IsReadKind(At(slot).kind)) return kBadFileMode;
  // Returning before Append keeps an empty write from failing a slot that is not writable.
  if (bytes.empty()) return 0;
  return Append(At(slot), bytes);
}

int FileTable::WriteRecordAt(int slot, long position, std::string_view record) {
  if (!IsOpen(slot)) return kBadFileNameOrNumber;
  if (position < 1) return kBadRecordNumber;
  Slot& s = At(slot);
  if (host::IsReadKind(s.kind)) return kBadFileMode;
  // Bytes still buffered belong at the old position; without the flush they would land after the
  // seek.
  if (int rc = Flush(s)) return rc;
  if (!s.writable) return Fail(s, kPathFileAccessError);
  if (dry_run_) return 0;
  // Position 1 is offset 0, so a record at 129 starts at offset 128.
  if (int rc = host::SeekTo(s.fd, position - 1)) return Fail(s, rc);
  return Append(s, record);
}

int FileTable::Resolve(std::string_view name, host::HostName* out) {
  return host::Resolve(name, out, false, &names_);
}

bool FileTable::Exists(std::string_view name) const {
  host::HostName resolved;
  if (host::Resolve(name, &resolved) != 0) return false;
  return dry_run_ ? dry_.WouldExist(resolved) : resolved.exists;
}

int FileTable::Search(std::string_view pattern, host::SearchResult* out, bool sorted) const {
  int rc = host::Search(pattern, out, sorted, &names_);
  if (!dry_run_) return rc;
  // The view gets the host's result as well, since files the run would have created can match
  // where the host found none. For "C:\IN\*.PKT" the last separator is at 5 and "*.PKT" is passed;
  // with no separator, npos + 1 wraps to 0 and the whole pattern is passed.
  return dry_.Search(rc, pattern.substr(pattern.find_last_of("\\/:") + 1), out);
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
  // The directory's own failure is looked at only after the pattern, so a bad pattern is reported
  // first.
  if (resolved != 0) {
    out->directory_missing = true;
    return resolved == kBadFileName || resolved == kBadFileNameOrNumber ? resolved : kPathNotFound;
  }
  int rc = host::SearchIn(dir, pattern, out, sorted);
  return dry_run_ ? dry_.Search(rc, pattern, out) : rc;
}

int FileTable::DeleteFiles(std::string_view pattern) {
  host::SearchResult found;
  int rc = Search(pattern, &found);
  if (rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  // Other search failures, a missing directory among them, come out as 53.
  if (rc != 0) return kFileNotFound;
  return DeleteFound(found);
}

int FileTable::DeleteFound(const host::SearchResult& found) {
  if (found.names.empty()) return kFileNotFound;
  for (const std::string& name : found.names) {
    // Files deleted before the failure stay deleted.
    if (int err = DeleteFoundFile(found.directory + "/" + name)) return err;
  }
  return 0;
}

int FileTable::DeleteFile(std::string_view name) {
  if (host::HasWildcard(name)) return kBadFileName;
  host::HostName resolved;
  int rc = host::Resolve(name, &resolved);
  if (rc == kBadFileName || rc == kBadFileNameOrNumber) return rc;
  if (rc != 0 || !dry_.WouldExist(resolved)) return kFileNotFound;
  // The entry itself must be a regular file: a link, a directory or a
  // device of that name is not the file named.
  if (!dry_.WouldCreate(resolved.path) && !host::IsRegularEntry(resolved.path)) {
    return kFileNotFound;
  }
  return DeleteFoundFile(resolved.path);
}

int FileTable::DeleteFoundFile(const std::string& path) {
  // One stat serves the check for a file the run holds and the deletion.
  host::HostName found;
  found.path = path;
  // If the stat fails, the file counts as not held, and the deletion itself gives the number.
  if (host::StatName(&found) && Holds(found.Id())) return kFileAlreadyOpen;
  if (dry_run_) return dry_.Delete(found);
  log_.WriteHeldFirst();
  int rc = host::DeleteFile(found);
  if (rc == 0) names_.Removed(path);
  return rc;
}

int FileTable::RenameFile(std::string_view old_name, std::string_view new_name) {
  if (host::HasWildcard(old_name) || host::HasWildcard(new_name)) return kBadFileName;
  // Both names are checked, the new one too, as it may be a file the run holds. A name that does
  // not resolve is passed over here and left to the renaming.
  for (std::string_view name : {old_name, new_name}) {
    host::HostName resolved;
    if (host::Resolve(name, &resolved) == 0 && resolved.exists && HoldsOpen(resolved.path)) {
      return kFileAlreadyOpen;
    }
  }
  if (dry_run_) return dry_.Rename(old_name, new_name);
  log_.WriteHeldFirst();
  return host::Rename(old_name, new_name);
}

int FileTable::RemoveResolvedDirectory(int resolved, const host::HostName& dir) {
  if (dry_run_) return dry_.RemoveDirectory(resolved, dir);
  // Whatever kept the name from resolving, a real run reports kPathNotFound; the dry-run view gets
  // the number itself.
  if (resolved != 0) return kPathNotFound;
  if (dir.exists) log_.WriteHeldFirst();
  int rc = host::RemoveResolvedDirectory(dir);
  if (rc == 0) names_.Removed(dir.path);
  return rc;
}

bool HasMoreLines(FileTable& files, int slot) {
  bool at_end = true;
  // A closed slot or one opened to write text also raises here, so false means only that the input
  // is used up.
  if (int rc = files.AtEndOfFile(slot, &at_end)) RaiseError(rc);
  return !at_end;
}

}  // namespace echoreap

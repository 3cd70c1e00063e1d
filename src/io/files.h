// The run's open files: numbered slots, each with the reader and the
// writer of its file, and the directory operations that must know which
// files the run holds.
//
// Every operation returns a DOS error number, 0 for success. A read or write
// that the host refuses closes the file and frees its slot; later use of the
// slot gives 52 until it is opened again. Files still open when the table is
// destroyed are written out and closed.
#ifndef ECHOREAP_IO_FILES_H_
#define ECHOREAP_IO_FILES_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/dry_run_view.h"
#include "io/file_writer.h"
#include "io/line_reader.h"
#include "io/log_keeper.h"
#include "io/work_queue.h"
#include "platform/locks.h"
#include "platform/names.h"
#include "platform/open.h"

namespace echoreap {

using host::OpenKind;
using host::OpenOptions;

class FileTable {
 public:
  static constexpr int kSlots = 15;

  FileTable();
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Opens `name` into the free `slot` (1 to 15): 55 for a slot in use, or for
  // plain write, exclusive write or append of a file the run already holds
  // (under any of its names); otherwise the host's number. The run's own
  // locks never refuse the run: 70 means another process holds the file.
  int OpenFile(std::string_view name, OpenKind kind, int slot,
               const host::OpenOptions& options = {});
  // Writes out what is buffered and closes; an empty slot is left alone.
  // Returns the number of a write that failed on the way.
  int CloseFile(int slot);
  // Writes out what is buffered and makes it durable on disk.
  int SyncFile(int slot);

  bool IsOpen(int slot) const;
  // The host path of the file open in `slot`.
  const std::string& HostPath(int slot) const;
  // The stamp of the file open in `slot`; false when there is none.
  bool Stamp(int slot, host::FileStamp* stamp) const;
  // A second descriptor of the file open in `slot`, sharing its opening and
  // so its lock, which then lasts until both are closed; -1 when none.
  int DuplicateDescriptor(int slot) const;

  // Reading (see LineReader): the next line without its line end. 62 when
  // nothing is left, 54 on a binary file; a host read failure gives 70 or
  // 75.
  int ReadLine(int slot, std::string* line);
  // The same, without copying where it can: *line views the part read
  // when the line lies whole in it, else the line is put together in
  // *spill. The view holds until the next read from the slot. With
  // `copy_to`, the slot of a text file written, every line without a tab
  // that the slot's line test passes is copied there first, as it lies in
  // the file (line end and all), and the next other line is handed out.
  int ReadLineView(int slot, std::string_view* line, std::string* spill, bool* has_tab = nullptr,
                   int copy_to = 0);
  // The reader of the file open in `slot`, for what the table leaves to it:
  // its line test (LineReader::SetTest, given right after the opening),
  // the keys of the lines to come, the last line as it was read. A slot
  // without a file gives a reader of no file.
  LineReader& Reader(int slot) { return IsOpen(slot) ? At(slot).reader : no_reader_; }
  // Appends every byte not yet read, as it is in the file (no line ends,
  // NUL or Ctrl-Z looked at), up to its physical end.
  int ReadRest(int slot, std::string* bytes);
  // The same bytes written to the text file in `to`, a part at a time:
  // after a Ctrl-Z, what follows it in the file.
  int CopyRest(int from, int to);
  // True when no further character can be read; 54 for files opened to write.
  int AtEndOfFile(int slot, bool* at_end);

  // Text files: the bytes, then CR LF.
  int WriteLine(int slot, std::string_view text);
  // Text files: the bytes alone.
  int WriteText(int slot, std::string_view text);
  // Binary files: exactly the bytes at the current position.
  int WriteBytes(int slot, std::string_view bytes);
  // Binary files: a record at a byte position counted from 1 (63 below 1).
  int WriteRecordAt(int slot, long position, std::string_view record);

  // A file appended to line by line (the log) is kept open between its
  // lines: KeepAppending writes out what the append slot buffers, then
  // takes its file out of the slot (which is free again) and hands it,
  // without its lock, to the log keeper (Log). Only a regular file whose
  // lines go at its end is kept (none in a dry run); *kept is false when
  // the slot is left as it was. The kept file does not count as held by
  // the run. Returns the number of a write that failed.
  int KeepAppending(int slot, bool* kept);
  LogKeeper& Log() { return log_; }

  // Deletes every ordinary file the pattern matches, in search order,
  // stopping at the first failure (53 none matched, 55 held open, 75 refused).
  int DeleteFiles(std::string_view pattern);
  // Deletes the one regular file a name without wildcards gives (its exact
  // spelling, else the first other letter case): 53 when there is none or
  // the entry is no regular file, 55 held open, 75 refused.
  int DeleteFile(std::string_view name);
  // Renames without replacing (64 wildcard, 55 held open, then the host's).
  int RenameFile(std::string_view old_name, std::string_view new_name);

  // A name resolved as the table's own operations resolve it, other letter
  // cases looked for in the listings it keeps of the directories.
  int Resolve(std::string_view name, host::HostName* out);
  // For a directory whose DOS name, with a separator after it, was resolved
  // by Resolve to `dir` with the result `resolved`: the search of `pattern`
  // (no directories) in it, the deletion of the files such a search found,
  // and its removal. They do what a search, DeleteFiles and the removal of
  // the name give, without resolving it again.
  int SearchIn(std::string_view dos_dir, int resolved, const host::HostName& dir,
               std::string_view pattern, host::SearchResult* out, bool sorted = true) const;
  int DeleteFound(const host::SearchResult& found);
  // A directory search as the run sees it: in a dry run it shows the files
  // the run would have created and hides those it would have deleted.
  // With `sorted` false the names may come in any order.
  int Search(std::string_view pattern, host::SearchResult* out, bool sorted = true) const;
  int RemoveResolvedDirectory(int resolved, const host::HostName& dir);

  // A dry run: files are opened and checked as for real, but nothing is
  // created, written, renamed or deleted; the dry-run view remembers what
  // the run would have created and deleted, so later searches and
  // deletions meet the directory contents a real run would meet.
  void SetDryRun(bool on) { dry_run_ = on; }
  // True when an entry of the name exists as the run sees it: in a dry
  // run, with the files it would have created and without those it would
  // have deleted.
  bool Exists(std::string_view name) const;
  // A dry run's stand-in for giving the existing file `name` the second
  // name `new_name` (a link); see DryRunView::AddName.
  int AddNameDry(std::string_view name, std::string_view new_name) {
    return dry_.AddName(name, new_name);
  }

  // Names of the files whose writing failed since the table was made; the
  // closing of the run refuses to replace anything while one is listed.
  const std::vector<std::string>& FailedWrites() const { return failed_writes_; }

 private:
  struct Slot {
    explicit Slot(WorkQueue* work) : reader(work), writer(work) {}
    bool open = false;
    int fd = -1;
    OpenKind kind = OpenKind::kPlainRead;
    bool readable = false;
    bool writable = false;
    bool character_device = false;
    bool regular = false;
    bool append_moved = false;
    host::FileId id;
    std::string name;       // the name as the run wrote it
    std::string host_path;  // where it lives on the host
    LineReader reader;
    FileWriter writer;
  };

  bool Valid(int slot) const { return slot >= 1 && slot <= kSlots; }
  Slot& At(int slot) { return *slots_[static_cast<size_t>(slot - 1)]; }
  const Slot& At(int slot) const { return *slots_[static_cast<size_t>(slot - 1)]; }
  // True when a slot holds the file of this identity.
  bool Holds(const host::FileId& id) const;
  // True when the run holds the file at `host_path` open in any slot.
  bool HoldsOpen(const std::string& host_path) const;
  // The slot's file as it was opened: reading, writing, or checked only.
  void Begin(Slot& s, const host::Opened& opened, OpenKind kind, std::string_view name,
             const std::string& host_path);
  // Forgets the slot's file; its descriptor is the caller's.
  void Reset(Slot& s);
  // A write kind of opening in a dry run: the checks of a real opening,
  // without creating or truncating anything.
  int OpenDry(const host::HostName& resolved, OpenKind kind, Slot& s,
              const host::OpenOptions& options, std::string_view name);
  // Writes out what is buffered; a failure fails the slot.
  int Flush(Slot& s);
  // The bytes for a writable slot; a failed write found on the way (now,
  // or by an earlier piece) fails the slot.
  int Append(Slot& s, std::string_view bytes);
  // Closes a slot whose host read or write failed and records it.
  int Fail(Slot& s, int number);
  // Deletes one file found by a search or a lookup (host path).
  int DeleteFoundFile(const std::string& path);

  // First, so that it ends last: the slots' readers and writers hand it
  // their work.
  WorkQueue work_;
  std::array<std::unique_ptr<Slot>, kSlots> slots_;
  LineReader no_reader_{&work_};  // never started
  mutable host::DirectoryCache names_;
  std::vector<std::string> failed_writes_;
  LogKeeper log_{&failed_writes_};
  bool dry_run_ = false;
  DryRunView dry_;
};

// True while a line can be read from `slot`. A host read failure here is
// not a guarded operation: it raises RunError and ends the run.
bool HasMoreLines(FileTable& files, int slot);

}  // namespace echoreap

#endif  // ECHOREAP_IO_FILES_H_

// The run's open files: numbered slots, text and binary reading and writing,
// and the directory operations that must know which files the run holds.
//
// Every operation returns a DOS error number, 0 for success. A read or write
// that the host refuses closes the file and frees its slot; later use of the
// slot gives 52 until it is opened again. Files still open when the table is
// destroyed are written out and closed.
#ifndef ECHOREAP_IO_FILES_H_
#define ECHOREAP_IO_FILES_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "io/background_writer.h"
#include "io/file_system.h"
#include "io/line_end.h"
#include "io/line_marks.h"
#include "io/prefetcher.h"
#include "io/read_ahead.h"
#include "platform/open.h"

namespace echoreap {

using host::OpenKind;
using host::OpenOptions;

class FileTable {
 public:
  static constexpr int kSlots = 15;

  FileTable() = default;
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
  // Writes out what is buffered.
  int FlushFile(int slot);

  // A file appended to line by line (the log) is kept open between its
  // lines: KeepAppending takes the file of an append slot out of the slot
  // (which is free again) and keeps it, without its lock, for WriteKept.
  // Only a regular file whose lines go at its end is kept (none in a dry
  // run); false when the slot is left as it was. The kept file does not
  // count as held by the run. KeptName is the name it was opened under,
  // empty when none is kept.
  bool KeepAppending(int slot);
  const std::string& KeptName() const { return kept_name_; }
  // Appends the bytes to the kept file in one write, or holds them while
  // holding is on. A failure closes it and is recorded as a failed write
  // of its name.
  int WriteKept(std::string_view bytes);

  // Holding: while it is on, WriteKept keeps the bytes for the kept file
  // and writes them together, in one write of whole lines, once they reach
  // kHoldLimit, when WriteHeld is called, when holding is turned off, before
  // the table deletes, renames or removes anything on the host, and when
  // the table is destroyed (an exception unwinding the run loses nothing).
  // The run holds the lines of its log this way. That is safe because the
  // lines held tell only of work that is not yet permanent: every step that
  // makes a change which cannot be taken back writes them first (the
  // table's own deletions and renames here, the run's other such steps
  // through WriteHeld), so a run cut off leaves a log that tells everything
  // it changed.
  static constexpr size_t kHoldLimit = size_t{64} * 1024;
  void HoldKept(bool on);
  // Writes what is held; 0 when nothing is held. A failure is handled as
  // that of WriteKept, the bytes being lost as a line that cannot be
  // written is.
  int WriteHeld();
  // The number of the last failed write of held bytes that the table made
  // on its own (before a deletion or rename), 0 when none; taken once.
  int TakeHeldFailure() { return std::exchange(held_failure_, 0); }

  // The next line without its line end: CR LF, CR and LF each end a line
  // (io/line_end.h), NUL is dropped, Ctrl-Z ends the file. 62 when nothing
  // is left, 54 on a binary file. A host read failure gives 70 or 75.
  int ReadLine(int slot, std::string* line);
  // The same as ReadLine, without copying where it can: *line views the
  // read-ahead when the line lies whole in it and holds no NUL, else the
  // line is put together in *spill and *line views that. The view holds
  // until the next read from the slot.
  // With `has_tab` given, it tells whether the line holds a tab; the tabs
  // of the read-ahead are looked for once per filling, not once per line.
  int ReadLineView(int slot, std::string_view* line, std::string* spill, bool* has_tab = nullptr);
  // Copies lines from the file in `from` to the text file in `to` as they
  // are, line end and all, for as long as `unchanged` says so of a line:
  // what reading each line with ReadLineView and writing it with
  // WriteLineAsRead would do, without the work per line. Lines with a tab
  // are not offered to `unchanged`. Returns true with the first line that
  // is not copied in *line (a view, as ReadLineView gives it; *has_tab
  // tells whether it holds a tab); false when the next line has to be read
  // the usual way: at the end of what was read ahead, or when the files are
  // not as this needs them. `unchanged` is given the line's text, or, when
  // it takes one, a LineWords of the line.
  template <class Unchanged>
  bool CopyLinesWhile(int from, int to, Unchanged&& unchanged, std::string_view* line,
                      bool* has_tab);
  // From the next filling of its read-ahead on, the file in `slot` is read
  // ahead by a thread of its own, which also sorts out its lines with
  // `copied`: the test CopyLinesWhile is then given, which must answer the
  // same. Ends when the file is closed.
  void ReadAheadFor(int slot, Prefetcher::Copied copied);
  // True when the last line CopyLinesWhile handed out went for its test's
  // answer, not for a tab.
  bool HandedOutByTest() const { return handed_by_test_; }
  // The key the prefetcher's test gave the line CopyLinesWhile hands out
  // `later` lines after the next one it hands out, when it lies in the
  // current filling: for getting ready for that line. False when there is
  // none.
  bool PeekHandedOut(int slot, size_t later, std::uint32_t* key) const;
  // Appends every byte not yet read, as it is in the file (no line ends,
  // NUL or Ctrl-Z looked at), up to its physical end.
  int ReadRest(int slot, std::string* bytes);
  // The same bytes written to the text file in `to`, a filling at a time:
  // after a Ctrl-Z, what follows it in the file.
  int CopyRest(int from, int to);
  // True when no further character can be read; 54 for files opened to write.
  int AtEndOfFile(int slot, bool* at_end);

  // Text files: the bytes, then CR LF.
  int WriteLine(int slot, std::string_view text);
  // Text files: the line last read from `from` (ReadLine, ReadLineView or
  // a line CopyLinesWhile handed out) exactly as it lies in the file: its
  // line end (CR LF, CR, LF, or none for a last line without one), tabs
  // and NULs.
  int WriteLineAsRead(int from, int to);
  // Text files: the bytes alone.
  int WriteText(int slot, std::string_view text);
  // Binary files: exactly the bytes at the current position.
  int WriteBytes(int slot, std::string_view bytes);
  // Binary files: a record at a byte position counted from 1 (63 below 1).
  int WriteRecordAt(int slot, long position, std::string_view record);

  // Deletes every ordinary file the pattern matches, in search order,
  // stopping at the first failure (53 none matched, 55 held open, 75 refused).
  int DeleteFiles(std::string_view pattern);
  // Deletes the one regular file a name without wildcards gives (its exact
  // spelling, else the first other letter case): 53 when there is none or
  // the entry is no regular file, 55 held open, 75 refused.
  int DeleteFile(std::string_view name);
  // Renames without replacing (64 wildcard, 55 held open, then the host's).
  int RenameFile(std::string_view old_name, std::string_view new_name);
  int RemoveDirectory(std::string_view path);

  // A name resolved as the table's own operations resolve it, other letter
  // cases looked for in the listings it keeps of the directories.
  int Resolve(std::string_view name, host::HostName* out);
  // The operations above for a directory whose DOS name, with a separator
  // after it, was resolved by Resolve to `dir` with the result `resolved`:
  // the search of `pattern` (no directories) in it, the deletion of the
  // files such a search found, and its removal. They do what Search,
  // DeleteFiles and RemoveDirectory of the name give, without resolving it
  // again.
  int SearchIn(std::string_view dos_dir, int resolved, const host::HostName& dir,
               std::string_view pattern, host::SearchResult* out, bool sorted = true) const;
  int DeleteFound(const host::SearchResult& found);
  int RemoveResolvedDirectory(int resolved, const host::HostName& dir);

  bool IsOpen(int slot) const;
  // The host path of the file open in `slot`.
  const std::string& HostPath(int slot) const;
  // True when the run holds the file at `host_path` open in any slot.
  bool HoldsOpen(const std::string& host_path) const;
  // The stamp of the file open in `slot`; false when there is none.
  bool Stamp(int slot, host::FileStamp* stamp) const;
  // A second descriptor of the file open in `slot`, sharing its opening and
  // so its lock, which then lasts until both are closed; -1 when none.
  int DuplicateDescriptor(int slot) const;

  // A dry run: files are opened and checked as for real, but nothing is
  // created, written, renamed or deleted. The table remembers what the run
  // would have created and deleted, so later searches and deletions meet the
  // directory contents a real run would meet.
  void SetDryRun(bool on) { dry_run_ = on; }
  bool DryRun() const { return dry_run_; }
  // A directory search as the run sees it: in a dry run it shows the files
  // the run would have created and hides those it would have deleted.
  // With `sorted` false the names may come in any order.
  int Search(std::string_view pattern, host::SearchResult* out, bool sorted = true) const;
  // A dry run's stand-in for giving the existing file `name` the second
  // name `new_name` (a link): the checks of the real step, 53 when the file
  // is missing, 58 when the new name is taken, 75 when its directory takes
  // no new entry; on success the new name counts as created.
  int AddNameDry(std::string_view name, std::string_view new_name);

  // Names of the files whose writing failed since the table was made; the
  // closing of the run refuses to replace anything while one is listed.
  const std::vector<std::string>& FailedWrites() const { return failed_writes_; }

 private:
  struct Slot {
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
    std::string buffer;     // pending writes
    // Pending writes after the buffer: lines written unchanged, CR LF and
    // all, from the read-ahead of slot run_source, where they still lie
    // (its filling run_filling). They are copied or written out only once a
    // line that does not continue them comes, or their bytes would go.
    const char* run_begin = nullptr;
    const char* run_end = nullptr;
    int run_source = 0;
    std::uint64_t run_filling = 0;
    ReadAhead ahead;  // bytes read and not yet taken
    // For each block of the read-ahead, the last piece handed to the
    // background writer whose bytes lie in it (0: none): the block is not
    // filled again before that piece is written.
    std::array<std::uint64_t, ReadAhead::kBlocks> block_pieces = {};
    // The file is written by the background writer, which may still hold
    // some of its bytes. The next piece for it: the spans (runs of
    // unchanged lines where they were read, and the bytes of the buffer up
    // to `spanned`), then the rest of the buffer, then the run. Its runs lie
    // in the read-ahead of span_source (0: none), from the filling
    // span_filling on.
    bool streaming = false;
    std::vector<BackgroundWriter::Span> spans;
    size_t spanned = 0;
    size_t span_bytes = 0;
    int span_source = 0;
    std::uint64_t span_filling = 0;
    // The lines of the current filling the prefetcher sorted out
    // (lines_filling 0: none), at lines_base in the read-ahead; the next
    // listed one not yet handed out.
    AheadLines lines;
    std::uint64_t lines_filling = 0;
    size_t lines_base = 0;
    size_t lines_next = 0;
    size_t read_pos = 0;
    bool end_mark = false;  // a Ctrl-Z or the physical end was met
    // The bytes of the line last read, line end and all: where they lie in
    // the read-ahead (a line handed out as a view), else in `raw`.
    const char* raw_begin = nullptr;
    const char* raw_end = nullptr;
    std::string raw;
    bool physical_end = false;
    // Position of the next NUL or Ctrl-Z in the read-ahead (its size when
    // there is none), found in one search per filling of the buffer and
    // again only when passed: a line then costs one search for its CR.
    bool stops_known = false;
    size_t stop_pos = 0;
    // The same for the next tab, for the readers that ask for it.
    bool tab_known = false;
    size_t tab_pos = 0;
    // The CRs and blanks of the read-ahead, for the lines copied in bulk,
    // marked once per filling (marks_filling) when first needed.
    LineMarks marks;
    std::uint64_t marks_filling = 0;
  };

  bool Valid(int slot) const { return slot >= 1 && slot <= kSlots; }
  // True when a slot holds the file of this identity.
  bool Holds(const host::FileId& id) const;
  Slot& At(int slot) { return slots_[static_cast<size_t>(slot - 1)]; }
  const Slot& At(int slot) const { return slots_[static_cast<size_t>(slot - 1)]; }
  // Reads more bytes after the unread ones; false at the physical end.
  int Refill(Slot& s, bool* got_more);
  // Refill with the part the prefetcher read, which starts it on the next.
  int TakeReadAhead(Slot& s, bool* got_more);
  // Waits for what the prefetcher reads for the slot and stops it there.
  void EndReadAhead(int slot);
  // Starts the prefetcher on the parts after the slot's reading.
  void StartReadAhead(Slot& s);
  int Flush(Slot& s);
  // What is buffered and the run, handed to the background writer, which
  // also starts writing the file out to disk: the writing of a long file
  // goes on while the run does. A failure of an earlier piece fails the
  // slot here; later ones show in the next Stream, Flush or closing.
  int Stream(Slot& s);
  // Ends the run of a streaming slot as a span of its next piece.
  void AddRunSpan(Slot& s);
  // Waits until the background writer has written everything handed to it.
  void Settle() { writer_.WaitForAll(); }
  // Writes bytes to the host file at once; a failure fails the slot.
  int WriteOut(Slot& s, const char* data, size_t size);
  // Ends the slot's run of unchanged lines: copied into the buffer when it
  // is short, else written out with what is buffered.
  int EndRun(Slot& s);
  // Copies into their buffers the runs that lie in the read-ahead of
  // `source`: all of them, or those whose bytes the next filling overwrites.
  void KeepRuns(int source, bool all);
  int SlotNumber(const Slot& s) const { return static_cast<int>(&s - slots_.data()) + 1; }
  // True when the read position lies in the read-ahead before its next NUL
  // or Ctrl-Z, where a line may be handed out as a view.
  static bool LinesInView(const Slot& s) {
    return !s.end_mark && s.stops_known && s.read_pos < s.ahead.size() && s.stop_pos >= s.read_pos;
  }
  // The line end (its CR or LF) of the line at the read position, when the
  // line lies whole in the read-ahead before any NUL or Ctrl-Z and the byte
  // after its first line-end byte was read too: a line that can be handed
  // out as a view.
  static bool ViewLineEnd(const Slot& s, size_t* cr) {
    if (!LinesInView(s)) return false;
    const char* data = s.ahead.data();
    const char* stop = data + s.stop_pos;
    const char* at = FindLineEnd(data + s.read_pos, stop);
    if (at == stop) return false;
    *cr = static_cast<size_t>(at - data);
    return *cr + 1 < s.ahead.size();
  }
  // Hands out the line from the read position to its line end at `cr`:
  // the read position moves past the line end, which is kept with the
  // line's bytes for WriteLineAsRead. Returns the line's text.
  static std::string_view HandOutView(Slot& s, size_t cr) {
    const char* data = s.ahead.data();
    std::string_view text(data + s.read_pos, cr - s.read_pos);
    size_t next = cr + LineEndLength(data + cr);
    s.raw_begin = text.data();
    s.raw_end = data + next;
    s.read_pos = next;
    return text;
  }
  // Where the read position is against the lines the prefetcher listed for
  // the current filling, and what CopyListedLines did.
  enum class Listed { kNone, kBeforeThem, kHandedOut, kPastThem };
  // Copies the lines sorted out ahead from the read position on, up to the
  // first listed one, which it hands out as CopyLinesWhile does.
  Listed CopyListedLines(Slot& s, Slot& t, int from, std::string_view* line, bool* has_tab);
  // ViewLineEnd with the CR found in the marks of the read-ahead, which are
  // made first when they are not those of its current filling.
  static bool MarkedLineEnd(Slot& s, size_t* cr) {
    if (!LinesInView(s)) return false;
    if (s.marks_filling != s.ahead.Filling() || s.marks.data() != s.ahead.data()) {
      s.marks.Mark(s.ahead.data(), s.ahead.size());
      s.marks_filling = s.ahead.Filling();
    }
    size_t limit = std::min(s.stop_pos, s.ahead.size());
    *cr = s.marks.NextLineEnd(s.read_pos, limit);
    return *cr < limit && *cr + 1 < s.ahead.size();
  }
  // True when a tab lies between the read position and `before`; the next
  // tab is looked for only once the read position has passed it.
  static bool TabBefore(Slot& s, size_t before) {
    if (!s.tab_known || s.tab_pos < s.read_pos) {
      const char* data = s.ahead.data();
      const void* tab = std::memchr(data + s.read_pos, '\t', s.ahead.size() - s.read_pos);
      s.tab_pos = tab == nullptr ? s.ahead.size()
                                 : static_cast<size_t>(static_cast<const char*>(tab) - data);
      s.tab_known = true;
    }
    return s.tab_pos < before;
  }
  // True when the slot's run ends right at `at` in the current filling of
  // the read-ahead of `source`, so that bytes from there continue it.
  bool RunContinuesAt(const Slot& s, int source, const char* at) const {
    return s.run_begin != nullptr && s.run_end == at && s.run_source == source &&
           s.run_filling == At(source).ahead.Filling();
  }
  // Starts a run of unchanged lines at `begin` in the read-ahead of `source`.
  void StartRun(Slot& s, int source, const char* begin) {
    s.run_begin = s.run_end = begin;
    s.run_source = source;
    s.run_filling = At(source).ahead.Filling();
  }
  int Append(int slot, std::string_view bytes);
  // Closes a slot whose host read or write failed and records it.
  int Fail(Slot& s, int number);

  // A write kind of opening in a dry run: the checks of a real opening,
  // without creating or truncating anything.
  int OpenDry(const host::HostName& resolved, OpenKind kind, int slot,
              const host::OpenOptions& options, std::string_view name);
  bool WouldExist(const host::HostName& resolved) const;
  // Deletes one file found by a search or a lookup (host path).
  int DeleteFound(const std::string& path);
  // What a dry run makes of a search of the host (`last`: its pattern).
  int DryRunView(int rc, std::string_view last, host::SearchResult* out) const;

  std::array<Slot, kSlots> slots_;
  mutable host::DirectoryCache names_;
  int kept_fd_ = -1;
  std::string kept_name_;
  bool holding_ = false;
  std::string held_;  // bytes for the kept file not yet written
  int held_failure_ = 0;
  // Writes what is held before a change on the host, keeping the number
  // of a failure for TakeHeldFailure.
  void WriteHeldFirst();
  // Writes the bytes to the kept file at once.
  int WriteKeptNow(std::string_view bytes);
  std::vector<std::string> failed_writes_;
  bool dry_run_ = false;
  int view_slot_ = 0;                   // the slot of the last line handed out as a view
  bool handed_by_test_ = false;         // see HandedOutByTest
  std::set<std::string> would_create_;  // host paths
  std::set<std::string> would_delete_;  // host paths of files and directories
  // The slot whose file is read ahead, and how its lines are sorted out.
  int prefetch_slot_ = 0;
  Prefetcher::Copied prefetch_copied_;
  std::uint64_t prefetch_offset_ = 0;  // where the next part starts
  // Last, so that they end first: the writer's pieces point into the
  // slots, and the prefetcher reads for one.
  Prefetcher prefetcher_;
  BackgroundWriter writer_;
};

template <class Unchanged>
bool FileTable::CopyLinesWhile(int from, int to, Unchanged&& unchanged, std::string_view* line,
                               bool* has_tab) {
  if (!Valid(from) || !Valid(to) || from == to) return false;
  Slot& s = At(from);
  Slot& t = At(to);
  if (!s.open || !t.open || !host::IsReadKind(s.kind)) return false;
  if (!t.writable || host::IsReadKind(t.kind) || t.kind == OpenKind::kBinary) return false;
  const char* data = s.ahead.data();
  // A run under way must end right where the next line begins.
  if (t.run_begin != nullptr && !RunContinuesAt(t, from, data + s.read_pos)) return false;
  size_t cr;
  for (;;) {
    // The lines read ahead were sorted out already: the copied ones go in
    // one step, and the first listed one is handed out.
    Listed listed = CopyListedLines(s, t, from, line, has_tab);
    if (listed == Listed::kHandedOut) return true;
    if (listed == Listed::kPastThem) return false;
    // A line the usual way: with its lines listed, the filling is not
    // marked for the one line before them; it gets marks of its own.
    const bool own_marks = listed == Listed::kBeforeThem;
    if (!(own_marks ? ViewLineEnd(s, &cr) : MarkedLineEnd(s, &cr))) return false;
    std::string_view text(data + s.read_pos, cr - s.read_pos);
    bool tab = TabBefore(s, cr);
    size_t next = cr + LineEndLength(data + cr);
    bool copied = !tab;
    if (copied) {
      if constexpr (std::is_invocable_v<Unchanged&, const LineWords&>) {
        if (own_marks) {
          LineMarks marks;
          marks.Mark(text.data(), text.size());
          copied = unchanged(LineWords(marks, 0, text.size()));
        } else {
          copied = unchanged(LineWords(s.marks, s.read_pos, cr));
        }
      } else {
        copied = unchanged(text);
      }
    }
    if (!copied) {
      *line = HandOutView(s, cr);
      *has_tab = tab;
      handed_by_test_ = !tab;
      view_slot_ = from;
      return true;
    }
    if (!dry_run_) {
      if (t.run_begin == nullptr) StartRun(t, from, text.data());
      t.run_end = data + next;
    }
    s.read_pos = next;
  }
}

// True while a line can be read from `slot`. A host read failure here is
// not a guarded operation: it raises RunError and ends the run.
bool HasMoreLines(FileTable& files, int slot);

}  // namespace echoreap

#endif  // ECHOREAP_IO_FILES_H_

// The files an interrupted run meant to replace together, as its journal
// lists them, and the two ways the next run settles a run that was stopped
// between two of its replacements: finishing the ones still to do, or
// taking back the ones done.
#ifndef ECHOREAP_RETIRE_REPLACEMENT_H_
#define ECHOREAP_RETIRE_REPLACEMENT_H_

#include <string>
#include <vector>

#include "io/file_system.h"
#include "run/context.h"

namespace echoreap {

// One file of an interrupted run's replacement.
struct JournalFile {
  std::string Path;         // host path of the file replaced
  std::string NewPath;      // host path its new version was written to
  std::string Backup;       // the backup name the old version takes
  std::string OldIdentity;  // "dev ino size" of the file as the run read it
  std::string NewIdentity;  // "dev ino size" of its new version
};

// "dev ino size" of a file's stamp: the words of a journal's identities.
std::string IdentityWords(const FileStamp& stamp);
// The identity words of the file at `host_path`; empty when there is none.
std::string IdentityAt(FileSystem& disk, const std::string& host_path);

// The journal's lines for the files of a run that replaces more than one
// (a Husky fidoconfig and its includes), in their order; empty for a run
// that replaces one file. Each file gives four lines:
//   PART old-dev old-ino old-size new-dev new-ino new-size
//   PATH host path of the file
//   NEW host path of its new version
//   BACKUP host path of its backup name
std::string JournalFileLines(Run& run);
// True for a line of that kind.
bool IsJournalFileLine(const std::string& line);
// The files the lines of a journal list; false when such lines are there
// but not in their form.
bool ReadJournalFiles(const std::vector<std::string>& lines, std::vector<JournalFile>* files);

// Settles the files of an interrupted run that replaced several together:
// when it replaced some and not the others, it finishes the others, or,
// when one of them cannot be finished, takes back the ones it replaced, so
// that all or none are replaced. True when they are all replaced (the run's
// messages are then named), false when none is (they are then removed).
bool SettleJournalFiles(Run& run, const std::vector<JournalFile>& files);

// Finishes the replacement of a file that the interrupted run did not
// replace yet: its old version, still at its name, takes its backup name,
// and its new version, still as written, takes its place. False, with the
// file as it was, when either is not what the journal says.
bool FinishReplacement(Run& run, const JournalFile& file);

// Takes back the replacement of a file that the interrupted run did
// replace: the old version, still under its backup name, takes the file's
// name again (the backup stays, a copy). False, with the file as it was,
// when the file or the backup is not what the journal says.
bool TakeBackReplacement(Run& run, const JournalFile& file);

}  // namespace echoreap

#endif  // ECHOREAP_RETIRE_REPLACEMENT_H_

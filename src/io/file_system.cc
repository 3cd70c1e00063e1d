/*
 * Puts the host layer's free functions behind the FileSystem interface, so that code above can
 * work through a reference to it. The methods of Host hand their arguments on and return the
 * result unchanged, and the class holds no data of its own. HostFileSystem gives out the one
 * shared instance; DirectoryOf stands beside the interface and needs no instance.
 */
#include "io/file_system.h"

#include "platform/environment.h"

namespace echoreap {

namespace {

// The host:: in front of each call is needed: a bare Resolve or Search in these bodies would find
// the member itself and recurse.
class Host final : public FileSystem {
 public:
  int Resolve(std::string_view dos_name, HostName* out) override {
    return host::Resolve(dos_name, out);
  }
  int Search(std::string_view dos_pattern, SearchResult* out, bool sorted) override {
    return host::Search(dos_pattern, out, sorted);
  }
  bool ListDirectory(const std::string& directory, std::vector<std::string>* names) override {
    return host::ListDirectory(directory, names);
  }
  bool IdentityOf(const std::string& host_path, FileId* id) override {
    return host::IdentityOf(host_path, id);
  }
  bool StampOf(const std::string& host_path, FileStamp* stamp) override {
    return host::StampOfPath(host_path, stamp);
  }
  void AddDirectoryAndAncestors(const std::string& host_path, std::vector<FileId>* ids) override {
    host::AddDirectoryAndAncestors(host_path, ids);
  }
  bool LinkTarget(const std::string& host_path, std::string* target) override {
    return host::LinkTarget(host_path, target);
  }
  std::string AbsolutePath(const std::string& host_path) override {
    return host::AbsolutePath(host_path);
  }
  bool IsSymbolicLink(const std::string& host_path) override {
    return host::IsSymbolicLink(host_path);
  }
  bool IsRegularEntry(const std::string& host_path) override {
    return host::IsRegularEntry(host_path);
  }
  bool IsMissing(const std::string& host_path) override { return host::IsMissing(host_path); }
  unsigned PermissionBits(const std::string& host_path, unsigned fallback) override {
    return host::PermissionBits(host_path, fallback);
  }
  void SetPermissionBits(const std::string& host_path, unsigned mode) override {
    host::SetPermissionBits(host_path, mode);
  }
  int Replace(const std::string& from, const std::string& to) override {
    return host::ReplaceFile(from, to);
  }
  // A caller that must not overwrite should go by this result rather than by an earlier IsMissing,
  // since another process can create `to` between the two calls.
  int RenameNoReplace(const std::string& from, const std::string& to) override {
    return host::RenameNoReplace(from, to);
  }
  int Link(const std::string& from, const std::string& to) override {
    return host::LinkFile(from, to);
  }
  int Copy(const std::string& from, const std::string& to, unsigned mode) override {
    return host::CopyFile(from, to, mode);
  }
  int WriteDurably(const std::string& host_path, const std::string& bytes, unsigned mode) override {
    return host::WriteFileDurably(host_path, bytes, mode);
  }
  int ReadWhole(const std::string& host_path, std::string* text) override {
    return host::ReadWholeFile(host_path, text);
  }
  // On POSIX systems syncing a file does not by itself secure its directory entry, so this belongs
  // after the rename or link whose entry must last.
  int SyncDirectoryOf(const std::string& host_path) override {
    return host::SyncDirectoryOf(host_path);
  }
  // When a file is to be replaced, its facts have to be read before the Replace; afterwards the
  // path leads to the new file, and the old owner can no longer be learned from it.
  bool FactsOf(const std::string& host_path, FileFacts* facts) override {
    return host::FactsOf(host_path, facts);
  }
  void KeepOwner(const std::string& host_path, const FileFacts& like) override {
    host::KeepOwner(host_path, like);
  }
  bool DirectoryWritableFor(const std::string& host_path) override {
    return host::DirectoryWritableFor(host_path);
  }
  // This one reports a DOS error number, while RemoveQuietly returns nothing; a caller that has to
  // know whether the file went needs this one.
  int Delete(const std::string& host_path) override { return host::DeleteFile(host_path); }
  void RemoveQuietly(const std::string& host_path) override { host::RemoveQuietly(host_path); }
  void RemoveMatching(const std::string& directory, std::string_view prefix,
                      std::string_view suffix) override {
    host::RemoveMatching(directory, prefix, suffix);
  }
  std::string Environment(const std::string& name) override { return host::Environment(name); }
  std::vector<std::string> DriveDirectories() override { return host::DriveDirectories(); }
};

}  // namespace

FileSystem& HostFileSystem() {
  // Built on the first call, which C++ makes safe between threads, and kept until the program
  // ends. Callers get a reference and must not delete it.
  static Host host;
  return host;
}

// The qualified call reaches the host layer's function; without host:: this would call itself
// without end.
std::string DirectoryOf(const std::string& host_path) { return host::DirectoryOf(host_path); }

}  // namespace echoreap

/*
 * Builds throwaway directory trees, runs the built program inside them and decodes the messages it
 * stores. A test fills a ScratchDir, gives its path to RunEchoreapIn as the working directory,
 * then inspects the tree with Read, List or Snapshot and hands a message's bytes to
 * ParseStoredMessage. RunEchoreapIn assembles a command line with optional wrappers and a filtered
 * environment, spawns it, drains its output and only then reaps it. The helpers share no state
 * beyond each directory's path.
 */
#include "support/node.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace echoreap::testing {

std::string CrLf(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

ScratchDir::ScratchDir() {
  // mkdtemp replaces the X's in place, so this must be a writable array, and the path is copied
  // only after the call.
  char templ[] = "/tmp/echoreap-test-XXXXXX";
  if (mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  // A test may have taken write permission from a directory, which would stop rm from emptying it,
  // hence chmod first. The semicolon lets rm run even if chmod fails, and the status tested is
  // rm's.
  std::string command = "chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  if (std::system(command.c_str()) != 0) {
    // Left behind in /tmp; nothing else to do.
  }
}

void ScratchDir::MakeDir(const std::string& relative) const {
  std::string full = At(relative);
  // Starts just past the scratch path and creates each prefix in turn: "a/b" makes "a", then
  // "a/b". Results are ignored because a parent may already exist.
  for (size_t i = path_.size() + 1; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == '/') mkdir(full.substr(0, i).c_str(), 0777);
  }
}

void ScratchDir::Write(const std::string& relative, const std::string& bytes) const {
  size_t slash = relative.rfind('/');
  if (slash != std::string::npos) MakeDir(relative.substr(0, slash));
  std::ofstream out(At(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + At(relative));
}

std::string ScratchDir::Read(const std::string& relative) const {
  std::ifstream in(At(relative), std::ios::binary);
  // A file that cannot be opened reads the same as an empty one; Exists tells them apart.
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::Exists(const std::string& relative) const {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as existing.
  return lstat(At(relative).c_str(), &st) == 0;
}

std::vector<std::string> ScratchDir::List(const std::string& relative) const {
  std::vector<std::string> names;
  DIR* d = opendir(At(relative).c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order; sorting makes snapshots comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> ScratchDir::Snapshot() const {
  std::vector<std::pair<std::string, std::string>> files;
  // Depth first, with siblings in name order: a directory "a" holding "x" beside a file "a.b"
  // gives "a/", "a/x", "a.b". Links to directories are not descended into.
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    for (const std::string& name : List(rel.empty() ? "." : rel)) {
      std::string child = rel.empty() ? name : rel + "/" + name;
      struct stat st;
      if (lstat(At(child).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // The trailing slash records empty directories and keeps them distinct from empty files.
        files.emplace_back(child + "/", "");
        walk(child);
      } else if (S_ISFIFO(st.st_mode)) {
        files.emplace_back(child, "(a FIFO)");  // reading it would wait for a writer
      } else {
        files.emplace_back(child, Read(child));
      }
    }
  };
  walk("");
  return files;
}

std::string EchoreapBinary() { return ECHOREAP_BINARY; }

ProgramResult RunEchoreapIn(const std::string& dir, const std::vector<std::string>& args,
                            const ProgramOptions& options) {
  std::vector<std::string> argv_text;
  // Changing account needs root; under any other account the option is ignored and the program
  // runs as the tests do.
  if (options.as_uid >= 0 && geteuid() == 0) {
    argv_text = {"setpriv", "--reuid=" + std::to_string(options.as_uid),
                 "--regid=" + std::to_string(options.as_gid), "--clear-groups"};
  }
  // The clock frozen by libfaketime, loaded into the program alone with
  // LD_PRELOAD: a command before it that runs the next one (setpriv,
  // prlimit) would leave libfaketime's shared memory behind, owned by the
  // tests' account; under strace, strace hands the variables to the
  // program (-E), so that no command of its own is traced.
  std::vector<std::string> clock;
  if (!options.fake_time.empty()) {
    if (std::string(ECHOREAP_LIBFAKETIME).empty()) {
      throw std::runtime_error("libfaketime is missing (Debian package faketime)");
    }
    clock = {std::string("LD_PRELOAD=") + ECHOREAP_LIBFAKETIME, "FAKETIME=@" + options.fake_time};
  }
  auto for_strace = [&clock](std::vector<std::string>* argv) {
    for (const std::string& variable : clock) argv->insert(argv->end(), {"-E", variable});
  };
  const bool under_strace = !options.under.empty() && options.under[0] == "strace";
  if (under_strace) {
    argv_text.push_back("strace");
    for_strace(&argv_text);
    // The leading "strace" is already pushed, so it is skipped here; the -E options thus precede
    // the caller's own arguments.
    argv_text.insert(argv_text.end(), options.under.begin() + 1, options.under.end());
  } else {
    argv_text.insert(argv_text.end(), options.under.begin(), options.under.end());
  }
  if (!options.strace.empty()) {
    argv_text.insert(argv_text.end(), {"strace", "-f", "-qq", "-o", "/dev/null"});
    for_strace(&argv_text);
    argv_text.insert(argv_text.end(), options.strace.begin(), options.strace.end());
    // Ends strace's options, so what follows is taken as the command to trace.
    argv_text.push_back("--");
  } else if (!under_strace && !clock.empty()) {
    // env comes last among the wrappers, giving for example: prlimit, its arguments, env,
    // LD_PRELOAD=..., FAKETIME=@..., the program.
    argv_text.push_back("env");
    argv_text.insert(argv_text.end(), clock.begin(), clock.end());
  }
  argv_text.push_back(EchoreapBinary());
  argv_text.insert(argv_text.end(), args.begin(), args.end());

  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool drop = name == "TZ" || name.rfind("ECHOREAP_DRIVE_", 0) == 0 || name == "LD_PRELOAD" ||
                name == "FAKETIME";
    // Names the caller sets are dropped from the inherited entries first, since a duplicate would
    // leave it unclear which value wins. A name in both unset and env ends up set.
    for (const std::string& u : options.unset) drop = drop || name == u;
    for (const auto& kv : options.env) drop = drop || name == kv.first;
    if (!drop) env_text.push_back(entry);
  }
  for (const auto& kv : options.env) env_text.push_back(kv.first + "=" + kv.second);
  // libfaketime is preloaded before the sanitizer runtime in sanitized builds.
  // The leak checker cannot work under ptrace: traced runs go without it.
  const bool traced =
      !options.strace.empty() || (!options.under.empty() && options.under[0] == "strace");
  env_text.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=") +
                     (traced ? "0" : "1"));
  // Applies even when TZ is listed in unset; only a TZ given in env replaces UTC.
  if (std::find_if(env_text.begin(), env_text.end(),
                   [](const std::string& e) { return e.rfind("TZ=", 0) == 0; }) == env_text.end()) {
    env_text.push_back("TZ=UTC");
  }

  // These pointers borrow the strings' buffers, so argv_text and env_text must not change until
  // the spawn returns.
  std::vector<char*> argv, envp;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  if (pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // Actions run in the child in the order added: the pipe must become standard output before its
  // original descriptors are closed. Standard error stays inherited and is not captured.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[1]);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  // Searches PATH, so bare wrapper names work. The error comes back as the return value; if a
  // wrapper starts but cannot run the program, that shows in the exit status instead.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, the read loop below would never see end of file.
  close(out_pipe[1]);
  ProgramResult result;
  if (rc != 0) {
    close(out_pipe[0]);
    throw std::runtime_error(std::string("cannot start ") + argv[0]);
  }
  char buffer[65536];
  ssize_t got;
  // Draining comes before waitpid because a child that fills the pipe blocks until someone reads.
  while ((got = read(out_pipe[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(out_pipe[0]);
  int status;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {
// Low byte first: 0x34 0x12 gives 0x1234. The unsigned casts keep bytes from 0x80 up from
// sign-extending. The caller must ensure that at + 1 is in range.
std::uint16_t Word(const std::string& b, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
// With no NUL, find returns npos and the whole field is kept.
std::string UpToNul(const std::string& field) { return field.substr(0, field.find('\0')); }
}  // namespace

bool ParseStoredMessage(const std::string& bytes, StoredMessage* m) {
  // 164 bytes of text fields plus 13 two-byte words make 190. A shorter input leaves *m untouched;
  // exactly 190 gives an empty text.
  if (bytes.size() < 190) return false;
  m->fromField = bytes.substr(0, 36);
  m->toField = bytes.substr(36, 36);
  m->subjectField = bytes.substr(72, 72);
  m->dateField = bytes.substr(144, 20);
  m->fromUserName = UpToNul(m->fromField);
  m->toUserName = UpToNul(m->toField);
  m->subject = UpToNul(m->subjectField);
  m->DateTime = UpToNul(m->dateField);
  m->timesRead = Word(bytes, 164);
  m->destNode = Word(bytes, 166);
  m->origNode = Word(bytes, 168);
  m->cost = Word(bytes, 170);
  // The pairs do not share one order: origin comes first for the net, destination first for node,
  // zone and point.
  m->origNet = Word(bytes, 172);
  m->destNet = Word(bytes, 174);
  m->destZone = Word(bytes, 176);
  m->origZone = Word(bytes, 178);
  m->destPoint = Word(bytes, 180);
  m->origPoint = Word(bytes, 182);
  m->replyTo = Word(bytes, 184);
  m->Attribute = Word(bytes, 186);
  m->nextReply = Word(bytes, 188);
  // Everything after the header is kept, including any closing NUL.
  m->text = bytes.substr(190);
  return true;
}

}  // namespace echoreap::testing

// Shared pieces of the fuzz targets: a scratch directory that each target
// process works in, whole-file writing, and the line rules of the system's
// text files, written out independently of the reader they check.
#ifndef ECHOREAP_FUZZ_FUZZ_SUPPORT_H_
#define ECHOREAP_FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace echoreap::fuzz {

// Makes a fresh directory under the temporary directory the current one and
// drops every drive mapping from the environment, so that no name a target
// reads can reach a file outside that directory by a drive letter. Call once
// (a function-local static) before the first input.
inline bool EnterScratchDirectory() {
  const char* base = getenv("TMPDIR");
  std::string templ =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/echoreap-fuzz-XXXXXX";
  std::vector<char> path(templ.begin(), templ.end());
  path.push_back('\0');
  if (mkdtemp(path.data()) == nullptr || chdir(path.data()) != 0) {
    perror("echoreap fuzz: scratch directory");
    abort();
  }
  std::vector<std::string> drives;
  for (char** e = environ; *e != nullptr; ++e) {
    if (strncmp(*e, "ECHOREAP_DRIVE_", 15) == 0) {
      const char* eq = strchr(*e, '=');
      drives.emplace_back(*e, eq == nullptr ? strlen(*e) : static_cast<size_t>(eq - *e));
    }
  }
  for (const std::string& name : drives) unsetenv(name.c_str());
  return true;
}

// Writes the bytes as the whole file `name` in the current directory.
inline void WriteWholeFile(const char* name, const std::string& bytes) {
  FILE* f = fopen(name, "wb");
  if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    perror(name);
    abort();
  }
}

// The whole file `name` in the current directory; empty when it is missing.
inline std::string ReadWholeFile(const char* name) {
  std::string bytes;
  FILE* f = fopen(name, "rb");
  if (f == nullptr) return bytes;
  char piece[65536];
  size_t got;
  while ((got = fread(piece, 1, sizeof piece, f)) > 0) bytes.append(piece, got);
  fclose(f);
  return bytes;
}

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// The lines of a text file: CR LF, CR alone and LF alone each end a line,
// NUL is dropped, Ctrl-Z ends the file, and a last line without a line end
// is a line.
inline std::vector<std::string> TextLines(const std::string& bytes) {
  static const std::string kStops("\r\n\0\x1A", 4);
  std::vector<std::string> lines;
  std::string line;
  bool started = false;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t stop = bytes.find_first_of(kStops, i);
    size_t end = stop == std::string::npos ? bytes.size() : stop;
    if (end > i) {
      line.append(bytes, i, end - i);
      started = true;
    }
    if (stop == std::string::npos || bytes[stop] == '\x1A') break;
    i = stop + 1;
    if (bytes[stop] == '\0') {
      started = true;  // a NUL is read, though never stored
      continue;
    }
    lines.push_back(line);  // the CR or LF
    line.clear();
    started = false;
    if (bytes[stop] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  if (started) lines.push_back(line);
  return lines;
}

// Stops the process so that libFuzzer keeps the input: a property failed.
[[noreturn]] inline void Violated(const char* what) {
  fprintf(stderr, "echoreap fuzz: property violated: %s\n", what);
  abort();
}

}  // namespace echoreap::fuzz

#endif  // ECHOREAP_FUZZ_FUZZ_SUPPORT_H_

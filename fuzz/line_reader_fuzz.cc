// The line reader: any bytes read through ReadLine give exactly the lines the
// text-file rules give, AtEndOfFile agrees, and reading past the end fails
// with "Input past end". An input whose first byte is 1 is read once more
// with its bytes placed across the reader's chunk boundary (a costly case,
// kept to inputs the fuzzer picks for it). Lines read as views and written
// to another file come out as exactly those lines; written as they were
// read, with the rest after a Ctrl-Z, they give back the input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "io/errors.h"
#include "io/files.h"

namespace {

// The reader takes the file in chunks of this size.
constexpr size_t kChunk = 1 << 20;

void Check(const std::string& bytes) {
  using namespace echoreap;
  fuzz::WriteWholeFile("Input.Txt", bytes);
  FileTable files;
  if (files.OpenFile("Input.Txt", OpenKind::kPlainRead, 1) != 0) fuzz::Violated("open");
  std::vector<std::string> lines;
  std::string line;
  for (;;) {
    bool at_end = false;
    if (files.AtEndOfFile(1, &at_end) != 0) fuzz::Violated("AtEndOfFile failed");
    if (at_end) break;
    if (files.ReadLine(1, &line) != 0) fuzz::Violated("ReadLine failed before the end");
    lines.push_back(line);
    if (lines.size() > bytes.size()) fuzz::Violated("more lines than bytes");
  }
  if (files.ReadLine(1, &line) != kInputPastEnd) fuzz::Violated("no error past the end");
  if (lines != fuzz::TextLines(bytes)) fuzz::Violated("lines differ from the text-file rules");

  // The same lines read as views and written on, as the scan copies the
  // areas file, every third one left out: the file written holds exactly
  // those lines, each ended with CR LF.
  FileTable copy;
  if (copy.OpenFile("Input.Txt", OpenKind::kPlainRead, 1) != 0) fuzz::Violated("open");
  if (copy.OpenFile("Output.Txt", OpenKind::kExclusiveWrite, 2) != 0) fuzz::Violated("create");
  std::string spill, expected;
  std::string_view view;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (copy.ReadLineView(1, &view, &spill) != 0) fuzz::Violated("ReadLineView failed");
    if (view != lines[i]) fuzz::Violated("a view differs from its line");
    if (i % 3 == 2) continue;
    if (copy.WriteLine(2, view) != 0) fuzz::Violated("WriteLine failed");
    expected += lines[i] + "\r\n";
  }
  if (copy.ReadLineView(1, &view, &spill) != kInputPastEnd)
    fuzz::Violated("views go on past the end");
  if (copy.CloseFile(1) != 0 || copy.CloseFile(2) != 0) fuzz::Violated("close");
  if (fuzz::ReadWholeFile("Output.Txt") != expected) fuzz::Violated("lines written on differ");

  // Every line written as it was read, then the rest: the input again.
  FileTable same;
  if (same.OpenFile("Input.Txt", OpenKind::kPlainRead, 1) != 0) fuzz::Violated("open");
  if (same.OpenFile("Same.Txt", OpenKind::kExclusiveWrite, 2) != 0) fuzz::Violated("create");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (same.ReadLineView(1, &view, &spill) != 0) fuzz::Violated("ReadLineView failed");
    if (same.WriteText(2, same.Reader(1).LastLineAsRead()) != 0) fuzz::Violated("write failed");
  }
  if (same.CopyRest(1, 2) != 0) fuzz::Violated("CopyRest failed");
  if (same.CloseFile(1) != 0 || same.CloseFile(2) != 0) fuzz::Violated("close");
  if (fuzz::ReadWholeFile("Same.Txt") != bytes) fuzz::Violated("lines as read differ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = echoreap::fuzz::EnterScratchDirectory();
  (void)ready;
  std::string bytes = echoreap::fuzz::Bytes(data, size);
  Check(bytes);
  if (size > 0 && data[0] == 1) Check(std::string(kChunk - size / 2, 'a') + bytes);
  return 0;
}

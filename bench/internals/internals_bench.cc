// Micro-benchmarks of the hot paths of a run: reading lines, handling the
// lines of the areas scan, and looking tags up in the kill queue.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "io/files.h"
#include "msg/writer.h"
#include "retire/queue.h"
#include "retire/scan.h"
#include "run/context.h"

namespace echoreap {
namespace {

std::string ScratchDirectory() {
  char templ[] = "/tmp/echoreap-bench-XXXXXX";
  return mkdtemp(templ);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string AreasText(int lines) {
  std::string text = "; areas file\r\n";
  for (int i = 0; i < lines; ++i) {
    char line[160];
    std::snprintf(line, sizeof line,
                  i % 10 == 0
                      ? "; comment line %d about nothing in particular\r\n"
                      : "#D:\\MSGS\\A%07d\\ SOME.ECHO.TAG_%07d 2:5020/1 2:463/68 2:469/3179\r\n",
                  i, i);
    text += line;
  }
  return text;
}

// Times reading a generated areas file of range(0) lines whole, each time
// opened afresh; `read_all` reads the lines of slot 1 and gives a count.
template <class ReadAll>
void TimeReading(benchmark::State& state, ReadAll read_all) {
  std::string dir = ScratchDirectory();
  std::string path = dir + "/AREAS.BBS";
  std::string text = AreasText(static_cast<int>(state.range(0)));
  WriteFile(path, text);
  for (auto _ : state) {
    FileTable files;
    files.OpenFile(path, OpenKind::kExclusiveRead, 1);
    benchmark::DoNotOptimize(read_all(files));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
  unlink(path.c_str());
  rmdir(dir.c_str());
}

void BM_ReadLine(benchmark::State& state) {
  TimeReading(state, [](FileTable& files) {
    std::string line;
    size_t count = 0;
    while (HasMoreLines(files, 1)) {
      files.ReadLine(1, &line);
      ++count;
    }
    return count;
  });
}
BENCHMARK(BM_ReadLine)->Arg(100000);

// The scan's way of reading: views into the read-ahead, no copy per line.
void BM_ReadLineView(benchmark::State& state) {
  TimeReading(state, [](FileTable& files) {
    std::string spill;
    std::string_view line;
    size_t bytes = 0;
    while (files.ReadLineView(1, &line, &spill) == 0) bytes += line.size();
    return bytes;
  });
}
BENCHMARK(BM_ReadLineView)->Arg(100000);

// The search of a netmail directory for its highest message number.
void BM_HighestMessageNumber(benchmark::State& state) {
  std::string dir = ScratchDirectory();
  int count = static_cast<int>(state.range(0));
  for (int i = 1; i <= count; ++i) WriteFile(dir + "/" + std::to_string(i) + ".msg", "");
  for (auto _ : state) {
    std::int16_t cache = 0;
    benchmark::DoNotOptimize(HighestMessageNumber(dir + "/", cache));
    benchmark::DoNotOptimize(cache);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
  for (int i = 1; i <= count; ++i) unlink((dir + "/" + std::to_string(i) + ".msg").c_str());
  rmdir(dir.c_str());
}
BENCHMARK(BM_HighestMessageNumber)->Arg(100)->Arg(30000)->Unit(benchmark::kMillisecond);

// The scan's handling of lines that stay, each read one by one: candidate
// lines in use and other lines, copied to the temporary areas file as they
// were read.
void BM_ScanLine(benchmark::State& state) {
  std::string dir = ScratchDirectory();
  std::string here = get_current_dir_name();
  if (chdir(dir.c_str()) != 0) return;
  std::string in_use = "#D:\\MSGS\\A0000001\\ SOME.ECHO.TAG_0000001 2:5020/1 2:463/68\t2:469/3179";
  std::string comment = "; a comment line that is copied as it stands";
  std::string areas;
  for (int i = 0; i < 10000; ++i) areas += ((i % 10 == 0) ? comment : in_use) + "\r\n";
  WriteFile("AREAS.BBS", areas);
  for (auto _ : state) {
    std::string capture;
    Run run("", &capture);
    KillQueue queue;
    run.files.OpenFile("AREAS.BBS", OpenKind::kExclusiveRead, kReadSlot);
    run.files.OpenFile("Echoreap.$$$", OpenKind::kExclusiveWrite, kTempSlot);
    std::string line;
    while (run.files.ReadLine(kReadSlot, &line) == 0) ScanLine(run, queue, line);
    run.files.CloseFile(kTempSlot);
    run.files.CloseFile(kReadSlot);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
  unlink("AREAS.BBS");
  unlink("Echoreap.$$$");
  if (chdir(here.c_str()) != 0) return;
  rmdir(dir.c_str());
}
BENCHMARK(BM_ScanLine);

// Looking up tags that are not queued and tags that are, in a queue of
// `range` entries: the cost must not grow with the queue.
void BM_QueueLookup(benchmark::State& state) {
  KillQueue queue;
  int entries = static_cast<int>(state.range(0));
  for (int i = 0; i < entries; ++i) {
    queue.AddRead("AREA.TAG_" + std::to_string(i) + " 01-01-2020");
  }
  std::string missing = "NOT.QUEUED_12345";
  std::string present = "AREA.TAG_" + std::to_string(entries / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(queue.Find(missing));
    benchmark::DoNotOptimize(queue.Find(present));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_QueueLookup)->Arg(100)->Arg(100000);

// The scan's pattern on a long queue: every tag looked up once, in an order
// unrelated to the queue's, so that most lookups meet memory the processor
// has not cached. This is what a queue far larger than the caches costs.
void BM_QueueLookupScattered(benchmark::State& state) {
  KillQueue queue;
  int entries = static_cast<int>(state.range(0));
  std::vector<std::string> tags;
  for (int i = 0; i < entries; ++i) {
    tags.push_back("AREA.TAG_" + std::to_string(i * 7919 % entries));
    queue.AddRead(tags.back() + " 01-01-2020");
  }
  std::mt19937 shuffle(20261223);
  std::shuffle(tags.begin(), tags.end(), shuffle);
  size_t next = 0;
  for (auto _ : state) {
    std::string_view seen;
    benchmark::DoNotOptimize(queue.Find(tags[next], &seen));
    benchmark::DoNotOptimize(seen);
    if (++next == tags.size()) next = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_QueueLookupScattered)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace echoreap

BENCHMARK_MAIN();

// Shared pieces of the end-to-end tests: a frozen clock for a run, and the
// exact bytes of what a run writes (stored messages, log lines), built from
// the rules of the message and log formats rather than from program output.
#ifndef ECHOREAP_TESTS_E2E_NODE_FIXTURE_H_
#define ECHOREAP_TESTS_E2E_NODE_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/node.h"

namespace echoreap::testing {

// One moment on the clock of a run. libfaketime freezes the clock there, so
// every time text of the run (log lines, message dates, serials) is this one.
struct Moment {
  int year, month, day, hour = 3, minute = 30, second = 0;
  // How many message identifiers of the run come before the one this moment
  // stamps: within one second each takes the serial after the one before.
  int identifiers_before = 0;

  // The moment as the `k`-th message identifier after the run's first sees it.
  Moment AfterFirst(int k) const {
    Moment m = *this;
    m.identifiers_before = k;
    return m;
  }

  static std::string Two(int n) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
  }
  // MM-DD-YYYY, the run date and the date of new queue entries.
  std::string Date() const { return Two(month) + "-" + Two(day) + "-" + std::to_string(year); }
  std::string Time() const { return Two(hour) + ":" + Two(minute) + ":" + Two(second); }
  std::string Month() const {
    return std::string("JanFebMarAprMayJunJulAugSepOctNovDec").substr(3 * (month - 1), 3);
  }
  // The date field of a stored message: "21 Dec 26  03:30:00".
  std::string MessageDate() const {
    return Two(day) + " " + Month() + " " + Two(year % 100) + "  " + Time();
  }
  // Seconds since 1 January 1970 in capital hex: the serial with TZ=UTC.
  std::string Serial() const {
    using namespace std::chrono;
    sys_days days = year_month_day{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                   std::chrono::day{unsigned(day)}};
    long long seconds = days.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60 +
                        second + identifiers_before;
    char b[16];
    std::snprintf(b, sizeof b, "%llX", seconds & 0xFFFFFFFFLL);
    return b;
  }
  // "DD Mon HH:MM:SS", the stamp of a log line.
  std::string LogStamp() const { return Two(day) + " " + Month() + " " + Time(); }

  ProgramOptions Options(std::vector<std::pair<std::string, std::string>> env = {}) const {
    ProgramOptions options;
    options.fake_time = std::to_string(year) + "-" + Two(month) + "-" + Two(day) + " " + Time() +
                        " x0";  // rate 0: the clock stands still
    options.env = std::move(env);
    return options;
  }
};

// A log line: class, stamp, the program tag and the text, CR LF.
inline std::string LogLine(const Moment& at, char cls, const std::string& text) {
  return std::string(1, cls) + " " + at.LogStamp() + " ECHOREAP " + text + "\r\n";
}
// The log lines of one run: the empty line, "Begin", the lines, "End".
inline std::string RunLog(const Moment& at,
                          const std::vector<std::pair<char, std::string>>& lines) {
  std::string out = "\r\n" + LogLine(at, '+', "Begin Echoreap v0.20");
  for (const auto& [cls, text] : lines) out += LogLine(at, cls, text);
  return out + LogLine(at, '+', "End");
}

// The console after the six banner lines.
inline std::string AfterBanner(const std::string& output) {
  size_t at = 0;
  for (int line = 0; line < 6 && at != std::string::npos; ++line) {
    at = output.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : output.substr(at);
}

inline std::string Word(unsigned value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}
inline std::string Field(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, '\0');
  return field;
}

struct Node2D {
  unsigned net, node;
};

// The 190-byte header: zone and point words are always 0.
inline std::string HeaderBytes(const std::string& to, const std::string& subject, const Moment& at,
                               Node2D orig, Node2D dest, unsigned attribute) {
  return Field("Echoreap", 36) + Field(to, 36) + Field(subject, 72) + Field(at.MessageDate(), 20) +
         Word(0) + Word(dest.node) + Word(orig.node) + Word(0) + Word(orig.net) + Word(dest.net) +
         Word(0) + Word(0) + Word(0) + Word(0) + Word(0) + Word(attribute) + Word(0);
}

inline std::string MsgidLine(const std::string& own_normal, const Moment& at) {
  return MsgidLine(own_normal, at.Serial());
}

// A netmail message of the run (SysOp report or AreaFix request). `routing`
// holds the INTL, FMPT and TOPT lines a message between zones or points
// carries before its identifier line.
inline std::string Netmail(const std::string& to, const std::string& subject, unsigned attribute,
                           const Moment& at, const std::string& own_normal, Node2D orig,
                           Node2D dest, const std::string& body,
                           const std::string& routing = std::string()) {
  return HeaderBytes(to, subject, at, orig, dest, attribute) + routing + MsgidLine(own_normal, at) +
         body + kNetmailClosing;
}

// A directory tree as ScratchDir::Snapshot gives it: directories end in
// "/" and have empty contents.
using Tree = std::map<std::string, std::string>;
inline Tree TreeOf(const ScratchDir& dir) {
  Tree tree;
  for (auto& [name, bytes] : dir.Snapshot()) tree[name] = bytes;
  return tree;
}

// Compares a directory tree with the expected one entry by entry, so that a
// failure names the file that is missing, unexpected or different.
inline void ExpectTree(const ScratchDir& dir, const Tree& expected) {
  Tree actual = TreeOf(dir);
  for (const auto& [name, bytes] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      ADD_FAILURE() << "missing: " << name;
    } else {
      EXPECT_EQ(it->second, bytes) << "contents of " << name;
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (expected.count(name) == 0) ADD_FAILURE() << "unexpected: " << name;
  }
}

// A journal as a run writes it: the body, then the line "SUM " and the
// 64-bit FNV-1a hash of every byte before it in sixteen lower-case
// hexadecimal digits.
inline std::string SealedJournal(const std::string& body) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : body) hash = (hash ^ c) * 0x100000001b3ULL;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return body + "SUM " + digits + "\n";
}

// The control file of a node with one uplink, 2:280/2, password SECRET.
inline const std::string kOneUplinkControl = CrLf({
    "ADDRESS 2:280/1",
    "NETMAIL NETMAIL",
    "AREASFILE AREAS.BBS",
    "SYSOP John Doe",
    "FORWARD_LIST 1 FILE 2:280/2 SECRET",
});
// The control file of a node with two uplinks: 2:280/2 (password SECRET)
// and 2:280/3 (password OTHER).
inline const std::string kTwoUplinks = CrLf({
    "ADDRESS 2:280/1",
    "NETMAIL NETMAIL",
    "AREASFILE AREAS.BBS",
    "SYSOP John Doe",
    "FORWARD_LIST 1 FILE 2:280/2 SECRET",
    "FORWARD_LIST 1 FILE 2:280/3 OTHER",
});
inline const std::string kQueueHead = "; Format: <area name> <date marked inactive>\r\n;\r\n";

// A node as a test describes it: its control file, its settings file, its
// areas file and its queue file (a file given empty is not written), with
// an empty netmail directory.
struct NodeFiles {
  std::string control = kOneUplinkControl;
  std::string settings;
  std::string areas;
  std::string queue;
};
inline void WriteNode(const ScratchDir& node, const NodeFiles& files) {
  node.Write("AreaFix.Ctl", files.control);
  if (!files.settings.empty()) node.Write("Echoreap.Cfg", files.settings);
  if (!files.areas.empty()) node.Write("AREAS.BBS", files.areas);
  if (!files.queue.empty()) node.Write("Echoreap.Que", files.queue);
  node.MakeDir("NETMAIL");
}

// A run that stopped: status 1, `error` its last console line, and the
// node's tree as it was before the run.
inline void ExpectStoppedUnchanged(const ScratchDir& node, const ProgramResult& r,
                                   const std::string& error, const Tree& before) {
  EXPECT_EQ(r.status, 1);
  std::string out = r.output;
  ASSERT_FALSE(out.empty());
  out.pop_back();
  EXPECT_EQ(out.substr(out.rfind('\n') + 1), error);
  ExpectTree(node, before);
}

// One run of the program in `node` with the clock at `at`, expected to end
// with `status` and to print `console` after the banner.
inline ProgramResult ExpectRun(const ScratchDir& node, const Moment& at, int status,
                               const std::string& console,
                               const std::vector<std::string>& args = {}) {
  ProgramResult r = RunEchoreapIn(node.path(), args, at.Options());
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(AfterBanner(r.output), console);
  return r;
}

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_E2E_NODE_FIXTURE_H_

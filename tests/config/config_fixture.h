// A node directory made current for the length of one test, and a run whose
// console is captured, for calling the configuration readers directly.
#ifndef ECHOREAP_TESTS_CONFIG_CONFIG_FIXTURE_H_
#define ECHOREAP_TESTS_CONFIG_CONFIG_FIXTURE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "run/context.h"
#include "support/node.h"

namespace echoreap::testing {

// True when `text` has the shape: '#' stands for any digit, '@' for any
// letter, every other character for itself.
inline bool HasShape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    char c = text[i];
    if (shape[i] == '#') {
      if (c < '0' || c > '9') return false;
    } else if (shape[i] == '@') {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    } else if (c != shape[i]) {
      return false;
    }
  }
  return true;
}

// The lines of a log, each of which must end with CR LF. A class character,
// a blank and a time stamp of the shape `stamp` ("## @@@ ##:##:##" for any
// day) followed by " ECHOREAP " show as the class and "<stamp> ".
inline std::vector<std::string> LogLines(const std::string& log,
                                         std::string_view stamp = "## @@@ ##:##:##") {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + log.substr(start));
      break;
    }
    std::string line = log.substr(start, end - start);
    const std::string tag = " ECHOREAP ";
    size_t stamp_end = 2 + stamp.size();
    if (line.size() >= stamp_end + tag.size() && line[1] == ' ' &&
        HasShape(std::string_view(line).substr(2, stamp.size()), stamp) &&
        line.compare(stamp_end, tag.size(), tag) == 0) {
      line = line.substr(0, 2) + "<stamp> " + line.substr(stamp_end + tag.size());
    }
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    saved_cwd_ = buffer;
    ASSERT_EQ(chdir(node_.path().c_str()), 0);
    NewRun("");
  }
  void TearDown() override {
    run_.reset();  // closes what the run left open, inside the node
    ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
  }

  // A fresh run with this command tail (upper-case, as the system gives it).
  echoreap::Run& NewRun(const std::string& tail) {
    run_ = std::make_unique<CapturedRun>(tail);
    return run_->run;
  }
  echoreap::Run& run() { return run_->run; }
  Settings& settings() { return run_->run.settings; }
  // What the run printed so far.
  const std::string& console() const { return run_->console; }

  // The console lines printed so far.
  std::vector<std::string> ConsoleLines() const {
    std::vector<std::string> lines;
    std::istringstream in(console());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool ConsoleHas(const std::string& line) const {
    for (const std::string& l : ConsoleLines()) {
      if (l == line) return true;
    }
    return false;
  }

  ScratchDir node_;

 private:
  std::string saved_cwd_;
  std::unique_ptr<CapturedRun> run_;
};

}  // namespace echoreap::testing

#endif  // ECHOREAP_TESTS_CONFIG_CONFIG_FIXTURE_H_

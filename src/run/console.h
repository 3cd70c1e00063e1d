// The console of a run.
#ifndef ECHOREAP_RUN_CONSOLE_H_
#define ECHOREAP_RUN_CONSOLE_H_

#include <string>
#include <string_view>

namespace echoreap {

// The console: standard output, or a text when a test captures it.
class Console {
 public:
  explicit Console(std::string* capture = nullptr) : capture_(capture) {}
  // The text and a line end ("\n").
  void PrintLine(std::string_view text);
  // Hands what is printed to the host.
  void Flush();
  // Keeping back: from Hold on, the lines printed are kept instead of
  // shown; Release ends it, and shows them when `show`.
  void Hold() { holding_ = true; }
  void Release(bool show);

 private:
  std::string* capture_;
  bool holding_ = false;
  std::string held_;
  void Emit(std::string_view text);
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_CONSOLE_H_

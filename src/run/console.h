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
  void PrintLine(std::string_view text);
  void PrintText(std::string_view text);
  void Flush();
  // While holding, the text printed is kept back; TakeHeld ends holding and
  // gives it, for the caller to print after what must come first.
  void Hold() { holding_ = true; }
  std::string TakeHeld();

 private:
  std::string* capture_;
  bool holding_ = false;
  std::string held_;
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_CONSOLE_H_

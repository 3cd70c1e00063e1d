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

 private:
  std::string* capture_;
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_CONSOLE_H_

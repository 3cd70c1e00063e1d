// The console of a run.
#ifndef ECHOREAP_RUN_CONSOLE_H_
#define ECHOREAP_RUN_CONSOLE_H_

#include <deque>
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
  // Holding: from a mark on, the text printed is kept back, to be printed
  // after what must come first. Marks are taken back oldest first: TakeHeld
  // prints what lies before the oldest mark and gives what was printed
  // since; PutBack puts that back after what was printed in between. The
  // console holds while it has marks.
  void Hold() { marks_.push_back(held_.size()); }
  std::string TakeHeld();
  void PutBack(std::string_view later);

 private:
  std::string* capture_;
  std::deque<size_t> marks_;
  std::string held_;
  void Emit(std::string_view text);
};

}  // namespace echoreap

#endif  // ECHOREAP_RUN_CONSOLE_H_

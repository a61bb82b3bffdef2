#pragma once
// The program's run-time error. Every range and overflow check in the puzzle
// raises it; the window reports its text in a message and the program ends
// with a non-zero status. With valid state none of the checks can fail.

#include <stdexcept>
#include <string>

namespace tilvero {

class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(int number, const std::string& description);
  int Number() const { return number_; }

 private:
  int number_;
};

// The error numbers follow the classic run-time error table, so a report
// reads the same on every platform.
[[noreturn]] void RaiseOverflow();                 // 6
[[noreturn]] void RaiseSubscriptOutOfRange();      // 9
[[noreturn]] void RaiseNoSuchControl(long index);  // 340
[[noreturn]] void RaiseObjectNotSet();             // 91

}  // namespace tilvero

// Observing assertions in unit tests. The library's halt is replaced by one that hands the report
// (read back from the fake UART) to the innermost capture. A capture either lets the failing code
// go on, as a debugger releasing the halt would, or unwinds to the test with longjmp (for checks
// whose code cannot go on, such as a NULL string). Without a capture an assertion fails the test
// and aborts.
#pragma once

#include <csetjmp>
#include <string>
#include <vector>

class AssertionCapture {
 public:
  enum class Mode { Continue, Unwind };

  explicit AssertionCapture(Mode HaltMode = Mode::Continue);
  ~AssertionCapture();
  AssertionCapture(const AssertionCapture &) = delete;
  AssertionCapture &operator=(const AssertionCapture &) = delete;

  // The whole reports, in order.
  std::vector<std::string> Reports;
  // The expression of each report: the text after "): ", without the line end.
  std::vector<std::string> Expressions() const;

  Mode HaltMode;
  std::jmp_buf Jump{};

  static AssertionCapture *Current();

 private:
  AssertionCapture *Outer;
};

// Runs Statement, expecting it to stop at an assertion with the expression Text.
#define EXPECT_ASSERTION_UNWINDS(Statement, Text)                                         \
  do {                                                                                    \
    AssertionCapture UnwindCapture(AssertionCapture::Mode::Unwind);                       \
    if (setjmp(UnwindCapture.Jump) == 0) {                                                \
      Statement;                                                                          \
      ADD_FAILURE() << "no assertion from " #Statement;                                   \
    }                                                                                     \
    EXPECT_EQ(UnwindCapture.Expressions(), std::vector<std::string>{Text}) << #Statement; \
  } while (false)

/*
 * Keeps a chain of live captures headed by mCurrent and supplies the halt that runs once an
 * assertion report has been printed. The halt moves the UART text into the innermost capture, then
 * returns or jumps according to that capture's mode. Captures must end in reverse order of
 * creation, since each destructor puts its outer one back.
 */
#include "AssertionCapture.h"

#include <Library/DebugLib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "FakeMachine.h"

namespace {

constinit AssertionCapture *mCurrent = nullptr;

}  // namespace

AssertionCapture::AssertionCapture(Mode HaltMode) : HaltMode(HaltMode), Outer(mCurrent) {
  // Text sent before the capture began would otherwise become the front of its first report.
  FakeMachine::Get().Uart.Transmitted.clear();
  mCurrent = this;
}

AssertionCapture::~AssertionCapture() {
  mCurrent = Outer;
}

AssertionCapture *AssertionCapture::Current() {
  return mCurrent;
}

std::vector<std::string> AssertionCapture::Expressions() const {
  std::vector<std::string> Result;
  for (const std::string &Report : Reports) {
    const std::size_t Start = Report.find("): ");
    std::string Expression = Start == std::string::npos ? Report : Report.substr(Start + 3);
    // The engine prints the report's line feed as "\r\n".
    while (!Expression.empty() && (Expression.back() == '\n' || Expression.back() == '\r')) {
      Expression.pop_back();
    }
    Result.push_back(Expression);
  }
  return Result;
}

// No object with a destructor may be alive here when longjmp leaves the frame.
extern "C" VOID EFIAPI DebugAssertionHalt() {
  AssertionCapture *Capture = AssertionCapture::Current();
  if (Capture == nullptr) {
    std::fprintf(stderr, "unexpected assertion: %s", FakeMachine::Get().Uart.Transmitted.c_str());
    std::abort();
  }
  Capture->Reports.push_back(FakeMachine::Get().Uart.TakeTransmitted());
  if (Capture->HaltMode == AssertionCapture::Mode::Unwind) {
    // Jump must have been filled by setjmp in a frame that is still active.
    std::longjmp(Capture->Jump, 1);
  }
}

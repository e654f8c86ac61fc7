// The control keys: Ctrl-C signals the execution break, Ctrl-S pauses output.
#include <Library/UefiBootServicesTableLib.h>

#include "Shell.h"
#include "ShellFixture.h"

namespace {

// Hands made-up key records straight to ShellCtrlKeyNotify and reads the outcome in two places:
// the signalled state of the ExecutionBreak event and the OutputPaused flag. The event hangs on
// the global shell protocol, so teardown closes it and clears the pointer; the test of Ctrl-C
// without the event needs to find it null.
class CtrlKeyTest : public ShellFixture {
 protected:
  void TearDown() override {
    if (mShellProtocol.ExecutionBreak != nullptr) {
      gBS->CloseEvent(mShellProtocol.ExecutionBreak);
      mShellProtocol.ExecutionBreak = nullptr;
    }
    ShellFixture::TearDown();
  }
};

TEST_F(CtrlKeyTest, KeysAndWhatTheyDo) {
  // The bare control characters 3 and 19 act without a Ctrl state, while a letter needs Ctrl and
  // must not have Alt with it.
  struct Case {
    CHAR16 Char;
    UINT32 Shift;
    bool Break, Pause;
  } const Cases[] = {
      {u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, true, false},
      {u'c', EFI_SHIFT_STATE_VALID | EFI_RIGHT_CONTROL_PRESSED, true, false},
      {u'c', EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED, false, false},
      {u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED, false, false},
      {3, 0, true, false},
      {u's', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, false, true},
      {19, EFI_SHIFT_STATE_VALID, false, true},
      {u'x', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED, false, false},
  };
  ASSERT_EQ(gBS->CreateEvent(0, 0, nullptr, nullptr, &mShellProtocol.ExecutionBreak), EFI_SUCCESS);
  for (const Case &C : Cases) {
    ShellInfoObject.OutputPaused = FALSE;
    EFI_KEY_DATA Key = {};
    Key.Key.UnicodeChar = C.Char;
    Key.KeyState.KeyShiftState = C.Shift;
    EXPECT_EQ(ShellCtrlKeyNotify(&Key), EFI_SUCCESS);
    // CheckEvent clears the signal it reports, so a break in one case is not seen by the next.
    EXPECT_EQ(gBS->CheckEvent(mShellProtocol.ExecutionBreak) == EFI_SUCCESS, C.Break) << UINT32(C.Char);
    EXPECT_EQ(ShellInfoObject.OutputPaused != FALSE, C.Pause) << UINT32(C.Char);
  }
}

TEST_F(CtrlKeyTest, CtrlCWithoutTheBreakEventIsUnsupported) {
  EFI_KEY_DATA Key = {};
  Key.Key.UnicodeChar = 3;
  EXPECT_EQ(ShellCtrlKeyNotify(&Key), EFI_UNSUPPORTED);
}

}  // namespace

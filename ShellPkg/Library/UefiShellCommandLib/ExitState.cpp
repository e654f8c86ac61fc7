#include <Library/ShellCommandLib.h>

namespace {

constinit BOOLEAN mExitPending = FALSE;
constinit BOOLEAN mExitScriptOnly = FALSE;
constinit UINT64 mExitValue = 0;

}  // namespace

// The same call raises a request and, made again before it is consumed, withdraws it.
VOID EFIAPI ShellCommandToggleExit(IN BOOLEAN ScriptOnly, IN UINT64 ErrorCode) {
  mExitPending = !mExitPending;
  mExitScriptOnly = mExitPending ? ScriptOnly : FALSE;
  mExitValue = ErrorCode;
}

BOOLEAN EFIAPI ShellCommandExitPending() {
  return mExitPending;
}
BOOLEAN EFIAPI ShellCommandGetScriptExit() {
  return mExitScriptOnly;
}
UINT64 EFIAPI ShellCommandExitValue() {
  return mExitValue;
}

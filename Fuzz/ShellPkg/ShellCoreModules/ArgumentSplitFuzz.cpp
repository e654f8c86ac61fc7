// Argument splitting on arbitrary command lines: no crash, no read outside the line, and both quote modes
// cut the line at the same places.
#include "ShellParametersProtocol.h"

#include <Library/BaseLib.h>

#include <cstdlib>
#include <vector>

#include "FakeMachine.h"

namespace {

struct Split {
  EFI_STATUS Status;
  UINTN Argc;
};

Split SplitAndCheck(const CHAR16 *Line, UINTN Length, BOOLEAN StripQuotes) {
  CHAR16 **Argv = nullptr;
  UINTN Argc = 0;
  const EFI_STATUS Status = ShellSplitCommandLine(Line, StripQuotes, &Argv, &Argc);
  if ((Status != EFI_SUCCESS && Status != EFI_INVALID_PARAMETER) || (Argc == 0) != (Argv == nullptr) ||
      (EFI_ERROR(Status) && Argc != 0)) {
    std::abort();
  }
  for (UINTN Index = 0; Index < Argc; ++Index) {
    if (StrLen(Argv[Index]) > Length) {
      std::abort();
    }
  }
  ShellFreeArguments(Argv);
  return {Status, Argc};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const UINT8 *Data, UINTN Size) {
  FakeMachine::Get().Reset();
  // Exactly the input's characters and a NUL, so any read past the NUL is out of bounds.
  std::vector<CHAR16> Text(Size / 2 + 1, 0);
  for (UINTN Index = 0; Index + 1 < Size; Index += 2) {
    Text[Index / 2] = static_cast<CHAR16>(Data[Index] | (Data[Index + 1] << 8));
  }
  const UINTN Length = StrLen(Text.data());
  const Split Stripped = SplitAndCheck(Text.data(), Length, TRUE);
  const Split Kept = SplitAndCheck(Text.data(), Length, FALSE);
  if (Stripped.Status != Kept.Status || Stripped.Argc != Kept.Argc || !FakeMachine::Get().Live.empty()) {
    std::abort();
  }
  return 0;
}

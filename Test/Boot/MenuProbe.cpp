// A stand-in for the boot menu and for boot options in boot-phase tests: it says that it runs and what
// BootCurrent is, then waits for one key: 'c' returns success, any other key EFI_ABORTED.
#include <Uefi.h>

#include <Protocol/SimpleTextIn.h>
#include <Protocol/SimpleTextOut.h>

namespace {

void Print(EFI_SYSTEM_TABLE *System, const CHAR16 *Text) {
  System->ConOut->OutputString(System->ConOut, const_cast<CHAR16 *>(Text));
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE, EFI_SYSTEM_TABLE *System) {
  UINT16 Current = 0;
  UINTN Size = sizeof(Current);
  CHAR16 Line[] = u"probe started, BootCurrent ????\r\n";
  if (System->RuntimeServices->GetVariable(const_cast<CHAR16 *>(u"BootCurrent"), &gEfiGlobalVariableGuid, nullptr,
                                           &Size, &Current) == EFI_SUCCESS) {
    for (UINTN Digit = 0; Digit < 4; ++Digit) {
      Line[27 + Digit] = u"0123456789ABCDEF"[(Current >> (12 - 4 * Digit)) & 0xF];
    }
  }
  Print(System, Line);
  for (;;) {
    UINTN Index = 0;
    System->BootServices->WaitForEvent(1, &System->ConIn->WaitForKey, &Index);
    EFI_INPUT_KEY Key{};
    if (!EFI_ERROR(System->ConIn->ReadKeyStroke(System->ConIn, &Key))) {
      return Key.UnicodeChar == u'c' ? EFI_SUCCESS : EFI_ABORTED;
    }
  }
}

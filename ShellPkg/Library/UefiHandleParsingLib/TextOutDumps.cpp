// What a text console shows: its address and attribute, then every mode with its columns and rows.
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Protocol/SimpleTextOut.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

constexpr UINTN kBytesPerMode = 80;

}  // namespace

// Its callers ask only for a protocol the handle carries.
CHAR16 *EFIAPI SimpleTextOutProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Dev =
      static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiSimpleTextOutProtocolGuid));
  ASSERT_NOT_NULL(Dev);
  // A console without a mode record has nothing to show; it must not halt the shell.
  if (!Verbose || Dev == nullptr || Dev->Mode == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  const INT32 MaxMode = Dev->Mode->MaxMode;
  CHAR16 *Info = DumpText(STR_TEXT_OUT_INFO);
  ShellPoolGuard InfoGuard{Info};
  CHAR16 *Line = DumpText(STR_TEXT_OUT_MODE);
  ShellPoolGuard LineGuard{Line};
  const UINTN Size = (MaxMode > 0 ? UINTN(MaxMode) : 0) * kBytesPerMode + kBytesPerMode;
  auto *Text = Info != nullptr && Line != nullptr ? static_cast<CHAR16 *>(PoolAllocZero(Size)) : nullptr;
  if (Text == nullptr) {
    return nullptr;
  }
  UINTN Length = UnicodeFormat(Text, Size, Info, UINT32(UINTN(Dev)), UINTN(UINT32(Dev->Mode->Attribute)));
  // A full buffer ends the walk, so a console claiming countless modes is not asked for all of them.
  for (INT32 Number = 0; Number < MaxMode && (Length + 1) * sizeof(CHAR16) < Size; ++Number) {
    UINTN Columns = 0;
    UINTN Rows = 0;
    if (EFI_ERROR(Dev->QueryMode(Dev, UINTN(Number), &Columns, &Rows))) {
      Columns = UINTN(-1);
      Rows = UINTN(-1);
    }
    Length += UnicodeFormat(Text + Length, Size - Length * sizeof(CHAR16), Line,
                            UINTN(Number == Dev->Mode->Mode ? u'*' : u' '), Number, INT32(Columns), INT32(Rows));
  }
  return Text;
}

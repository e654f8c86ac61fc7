/*
 * Prints formatted text to the shell's standard output and turns two-character escapes such as %E
 * into console colour changes. A print copies the format, doubles its escapes so that they outlive
 * formatting, formats into a second buffer, then walks the result, writing plain runs and
 * switching the attribute between them. The attribute read before any output is the base for each
 * colour and is put back at the end. The calls that take a format or an HII string meet in
 * ShellPrintWithColorCodes, and their text leaves through ShellWriteStdOut.
 */
#include <Internal/ShellPool.h>
#include <Library/DebugLib.h>
#include <Library/HiiLib.h>
#include <Library/PrintLib.h>
#include <Library/ShellLib.h>
#include <Library/UefiBootServicesTableLib.h>

namespace {

constexpr UINTN kBackgroundBits = 0x70;

struct ColorEscape {
  CHAR16 Letter;
  UINTN Foreground;  // 0: the attribute in force when the print began
};
constexpr ColorEscape kEscapes[] = {{u'N', 0}, {u'E', 0x0E}, {u'H', 0x0F}, {u'B', 0x09}, {u'V', 0x0A}};

// The match is case-sensitive, so %e in finished text is no escape; NULL tells the walk to print
// the '%' itself.
CONST ColorEscape *EscapeOf(CHAR16 Letter) {
  for (const ColorEscape &Escape : kEscapes) {
    if (Escape.Letter == Letter) {
      return &Escape;
    }
  }
  return nullptr;
}

// Doubles each escape so that the print engine hands it back unchanged.
EFI_STATUS DoubleEscapes(CHAR16 *Format, CHAR16 *Spare) {
  for (const ColorEscape &Escape : kEscapes) {
    const CHAR16 Find[] = {u'%', Escape.Letter, u'\0'};
    const CHAR16 Doubled[] = {u'%', u'%', Escape.Letter, u'\0'};
    if (Format[0] == u'\0') {
      return EFI_SUCCESS;
    }
    if (StrStr(Format, Find) == nullptr) {
      continue;
    }
    // The text grows by one character per escape ("%Hi" becomes "%%Hi"), so it is built in Spare
    // and copied back for the next escape's turn.
    const EFI_STATUS Status = ShellStrCopyReplace(Format, Spare, SHELL_PRINT_BUFFER_BYTES, Find, Doubled, FALSE);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    StrCopyS(Format, SHELL_PRINT_BUFFER_BYTES / sizeof(CHAR16), Spare);
  }
  return EFI_SUCCESS;
}

// Text goes to standard output; attribute and cursor changes go to the console itself.
EFI_STATUS WalkEscapes(CHAR16 *Text, UINTN StartAttribute) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  EFI_STATUS Status = EFI_SUCCESS;
  for (CHAR16 *Cursor = Text;;) {
    CHAR16 *Percent = Cursor;
    while (*Percent != u'\0' && *Percent != u'%') {
      ++Percent;
    }
    // The run is ended in place with a NUL so that it can be written without a copy; Stop keeps
    // the character that belongs there. "a%Eb" goes out as "a", a colour change, then "b".
    const CHAR16 Stop = *Percent;
    *Percent = u'\0';
    if (Cursor[0] != u'\0') {
      Status = ShellWriteStdOut(Cursor);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    if (Stop == u'\0') {
      return Status;
    }
    *Percent = Stop;
    // A '^' before '%' asks for a literal '%'. The '^' has already gone out with the run, so the
    // cursor steps back one column and the '%' overwrites it. The first test keeps Percent[-1]
    // from reading ahead of the buffer.
    if (Percent != Text && Percent[-1] == u'^') {
      ConOut->SetCursorPosition(ConOut, UINTN(ConOut->Mode->CursorColumn - 1), UINTN(ConOut->Mode->CursorRow));
      Status = ShellWriteStdOut(u"%");
      Cursor = Percent + 1;
    } else if (CONST ColorEscape *Escape = EscapeOf(Percent[1]); Escape != nullptr) {
      // Only the foreground changes: with a start attribute of 0x17, %E gives 0x10 | 0x0E = 0x1E.
      ConOut->SetAttribute(
          ConOut, Escape->Foreground == 0 ? StartAttribute : (StartAttribute & kBackgroundBits) | Escape->Foreground);
      Cursor = Percent + 2;
    } else {
      // A '%' that ends the text lands here too, since the NUL after it matches no escape.
      Status = ShellWriteStdOut(u"%");
      Cursor = Percent + 1;
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
}

}  // namespace

// Escapes that arrive through an argument act as well, because the walk sees the finished text.
// The caller starts and ends Marker.
EFI_STATUS EFIAPI ShellPrintWithColorCodes(IN INT32 Col, IN INT32 Row, IN CONST CHAR16 *Format, IN VA_LIST Marker) {
  // Both are written as ended text before they are read, so they need no zeroing (every print comes here).
  CHAR16 *Doubled = static_cast<CHAR16 *>(PoolAlloc(SHELL_PRINT_BUFFER_BYTES));
  CHAR16 *Output = static_cast<CHAR16 *>(PoolAlloc(SHELL_PRINT_BUFFER_BYTES));
  if (Doubled == nullptr || Output == nullptr) {
    ShellFreeIfSet(Doubled);
    ShellFreeIfSet(Output);
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gST->ConOut;
  const UINTN StartAttribute = UINTN(ConOut->Mode->Attribute);
  // The count is one less than the buffer holds, so an overlong format is cut short instead of
  // being refused.
  StrnCopyS(Doubled, SHELL_PRINT_BUFFER_BYTES / sizeof(CHAR16), Format, SHELL_PRINT_BUFFER_BYTES / sizeof(CHAR16) - 1);
  EFI_STATUS Status = DoubleEscapes(Doubled, Output);
  ASSERT_EFI_ERROR(Status);
  if (!EFI_ERROR(Status)) {
    UnicodeFormatVa(Output, SHELL_PRINT_BUFFER_BYTES, Doubled, Marker);
    // A -1 in either coordinate leaves the cursor where it is.
    if (Col != -1 && Row != -1) {
      ConOut->SetCursorPosition(ConOut, UINTN(Col), UINTN(Row));
    }
    Status = WalkEscapes(Output, StartAttribute);
  }
  // Runs after a failure too, so neither a format ending in %E nor a write that fails midway
  // leaves its colour behind.
  ConOut->SetAttribute(ConOut, StartAttribute);
  PoolFree(Doubled);
  PoolFree(Output);
  return Status;
}

EFI_STATUS EFIAPI ShellPrintAt(IN INT32 Col, IN INT32 Row, IN CONST CHAR16 *Format, ...) {
  if (Format == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  VA_LIST Marker;
  VA_START(Marker, Format);
  const EFI_STATUS Status = ShellPrintWithColorCodes(Col, Row, Format, Marker);
  VA_END(Marker);
  return Status;
}

EFI_STATUS EFIAPI ShellPrintHiiAt(IN INT32 Col, IN INT32 Row, IN CONST CHAR8 *Language OPTIONAL,
                                  IN EFI_STRING_ID HiiFormatStringId, IN EFI_HII_HANDLE HiiFormatHandle, ...) {
  CHAR16 *Format = HiiLookupString(HiiFormatHandle, HiiFormatStringId, Language);
  if (Format == nullptr) {
    return EFI_DEVICE_ERROR;
  }
  VA_LIST Marker;
  VA_START(Marker, HiiFormatHandle);
  const EFI_STATUS Status = ShellPrintWithColorCodes(Col, Row, Format, Marker);
  VA_END(Marker);
  PoolFree(Format);
  return Status;
}

EFI_STATUS EFIAPI ShellWriteStdOut(IN CONST CHAR16 *String) {
  // Tested first, so empty text succeeds even while the shell protocols are not set.
  if (String[0] == u'\0') {
    return EFI_SUCCESS;
  }
  if (gShellProtocolInstance == nullptr || gShellParametersInstance == nullptr) {
    ASSERT(gShellProtocolInstance != nullptr && gShellParametersInstance != nullptr);
    return EFI_UNSUPPORTED;
  }
  // WriteFile takes bytes, and the ending NUL is left out: "ab" gives 6 - 2 = 4.
  UINTN Size = StrSize(String) - sizeof(CHAR16);
  return gShellProtocolInstance->WriteFile(gShellParametersInstance->StdOut, &Size, const_cast<CHAR16 *>(String));
}

/*
 * Builds the protocol text that dh prints for a handle and converts typed GUIDs.
 * DhHandleProtocolText appends one piece per protocol to a single growing text and hands its
 * buffer to the caller. DhIsGuidText must accept a text before DhGuidFromText reads it, because
 * the latter uses fixed offsets and checks nothing.
 */
#include <Internal/ShellPool.h>
#include <Library/HandleParsingLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "Driver1Commands.h"

namespace {

// What one protocol adds to the text: its name (or GUID), its interface address, its dump.
VOID AppendProtocol(ShellGrowingText *Text, EFI_HANDLE Handle, CONST EFI_GUID *Guid, CONST CHAR8 *Language,
                    CONST CHAR16 *Separator, BOOLEAN Verbose, BOOLEAN ExtraInfo) {
  // A text that is still null marks the first protocol, which gets no separator before it.
  if (Text->Text != nullptr) {
    Text->Append(Separator);
  }
  // %H and %N are the shell's markup for highlighted and normal text.
  Text->Append(u"%H");
  CHAR16 *Name = HandleParsingGuidName(Guid, Language);
  ShellPoolGuard NameGuard{Name};
  if (Name != nullptr) {
    Text->Append(Name);
  } else {
    CHAR16 GuidText[40];
    UnicodeFormat(GuidText, sizeof(GuidText), u"%g", Guid);
    Text->Append(GuidText);
  }
  Text->Append(u"%N");
  VOID *Interface = nullptr;
  if (Verbose && !EFI_ERROR(gBS->HandleProtocol(Handle, const_cast<EFI_GUID *>(Guid), &Interface))) {
    CHAR16 Address[24];
    // Each doubled percent sign comes out as one, so the markup itself lands in the text.
    UnicodeFormat(Address, sizeof(Address), u"(%%H%x%%N)", Interface);
    Text->Append(Address);
  }
  if (!ExtraInfo) {
    return;
  }
  CHAR16 *Dump = HandleParsingDumpProtocol(Handle, Guid, Verbose);
  ShellPoolGuard DumpGuard{Dump};
  if (Dump == nullptr) {
    return;
  }
  Text->Append(Verbose ? Separator : u"(");
  Text->Append(Dump);
  if (!Verbose) {
    Text->Append(u")");
  }
}

UINT8 HexDigitValue(CHAR16 Char) {
  if (Char <= u'9') {
    return static_cast<UINT8>(Char - u'0');
  }
  // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 0x66, and 0x66 - 0x61 + 10 is
  // 15.
  return static_cast<UINT8>((Char | 0x20) - u'a' + 10);
}

// The value of Digits hexadecimal digits from Text.
UINT64 HexValue(CONST CHAR16 *Text, UINTN Digits) {
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < Digits; Index++) {
    Value = (Value << 4) | HexDigitValue(Text[Index]);
  }
  return Value;
}

constexpr UINTN kGuidGroups[] = {8, 4, 4, 4, 12};

}  // namespace

CHAR16 *DhHandleProtocolText(IN EFI_HANDLE Handle, IN CONST CHAR8 *Language, IN CONST CHAR16 *Separator,
                             IN BOOLEAN Verbose, IN BOOLEAN ExtraInfo) {
  EFI_GUID **Protocols = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &Protocols, &Count))) {
    return nullptr;
  }
  ShellPoolGuard Guard{Protocols};
  ShellGrowingText Text;
  for (UINTN Index = 0; Index < Count; Index++) {
    AppendProtocol(&Text, Handle, Protocols[Index], Language, Separator, Verbose, ExtraInfo);
  }
  // The text also ends with a separator: A and B joined by ";" give "A;B;", markup aside.
  if (Text.Text != nullptr) {
    Text.Append(Separator);
  }
  return Text.Take();
}

BOOLEAN DhIsGuidText(IN CONST CHAR16 *Text OPTIONAL) {
  if (Text == nullptr) {
    return FALSE;
  }
  CHAR16 Between = u'\0';
  for (const UINTN Digits : kGuidGroups) {
    // The first group has no separator before it, which the initial null stands for.
    if (Between != u'\0' && *Text++ != Between) {
      return FALSE;
    }
    Between = u'-';
    for (UINTN Digit = 0; Digit < Digits; Digit++, Text++) {
      if (!ShellIsHexDigitChar(*Text)) {
        return FALSE;
      }
    }
  }
  return *Text == u'\0';
}

EFI_STATUS DhGuidFromText(IN CONST CHAR16 *Text, OUT EFI_GUID *Guid) {
  // The groups start at 0, 9, 14 and 19, each offset counting the dashes before it. Data4 takes
  // its bytes in text order and skips the dash after its second byte.
  Guid->Data1 = static_cast<UINT32>(HexValue(Text, 8));
  Guid->Data2 = static_cast<UINT16>(HexValue(Text + 9, 4));
  Guid->Data3 = static_cast<UINT16>(HexValue(Text + 14, 4));
  CONST CHAR16 *Digits = Text + 19;
  for (UINT8 &Byte : Guid->Data4) {
    if (*Digits == u'-') {
      Digits++;
    }
    Byte = static_cast<UINT8>(HexValue(Digits, 2));
    Digits += 2;
  }
  return EFI_SUCCESS;
}

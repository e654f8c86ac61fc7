// Prints the device path of every handle twice: through the firmware's device-path-to-text protocol
// and through our converter, and says whether our text reads back to the same bytes.
#include <Uefi.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/PrintLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/DevicePathToText.h>

namespace {

// Walks the handles that have a device path and compares the firmware's text with ours for that
// path, first in full form and then with shortcuts. For each mode Compare makes both texts, tests
// them for equality, parses both back to bytes through ReadsBack and frees them. The output
// helpers go through gST, so the table library's constructor has to succeed before anything is
// printed. Differences are counted and printed but do not change the returned status.
VOID Say(CONST CHAR16 *Text) {
  gST->ConOut->OutputString(gST->ConOut, const_cast<CHAR16 *>(Text));
}

VOID SayLine(CONST CHAR16 *Label, CONST CHAR16 *Text) {
  Say(Label);
  Say(Text != NULL ? Text : u"(none)");
  Say(u"\r\n");
}

// Two null texts count as equal and one null does not. The loop stops at the first difference or
// at the end of First, so the last comparison settles it: "ab" against "abc" ends on the
// terminator against "c" and gives FALSE.
BOOLEAN SameText(CONST CHAR16 *First, CONST CHAR16 *Second) {
  if (First == NULL || Second == NULL) {
    return First == Second;
  }
  while (*First != u'\0' && *First == *Second) {
    First++;
    Second++;
  }
  return *First == *Second;
}

// A text that is null or does not parse counts as not reading back. The sizes are compared first,
// so CompareMem does not run past the end of a shorter parsed path.
BOOLEAN ReadsBack(CONST CHAR16 *Text, CONST EFI_DEVICE_PATH_PROTOCOL *Path) {
  EFI_DEVICE_PATH_PROTOCOL *Parsed = Text != NULL ? TextToDevicePath(Text) : NULL;
  if (Parsed == NULL) {
    return FALSE;
  }
  UINTN Size = GetDevicePathSize(Path);
  BOOLEAN Same = GetDevicePathSize(Parsed) == Size && CompareMem(Parsed, Path, Size) == 0;
  PoolFree(Parsed);
  return Same;
}

// TRUE when both texts agree for this path in this mode.
BOOLEAN Compare(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText, CONST EFI_DEVICE_PATH_PROTOCOL *Path,
                BOOLEAN AllowShortcuts) {
  // FALSE turns off the display-only form, which may drop details that are needed to parse the
  // text back.
  CHAR16 *Firmware = ToText->ConvertDevicePathToText(Path, FALSE, AllowShortcuts);
  CHAR16 *Ours = FormatDevicePathText(Path, FALSE, AllowShortcuts);
  BOOLEAN Same = SameText(Firmware, Ours);
  Say(AllowShortcuts ? u"  shortcuts " : u"  full      ");
  Say(Same ? u"same" : u"DIFFERENT");
  Say(ReadsBack(Ours, Path) ? u", ours reads back" : u", ours does NOT read back");
  Say(ReadsBack(Firmware, Path) ? u", firmware's reads back\r\n" : u", firmware's does NOT read back\r\n");
  SayLine(u"    firmware: ", Firmware);
  if (!Same) {
    SayLine(u"    ours:     ", Ours);
  }
  if (Firmware != NULL) {
    // The firmware's text came from its own pool and goes back through boot services; ours goes
    // back through the library that made it.
    gBS->FreePool(Firmware);
  }
  if (Ours != NULL) {
    PoolFree(Ours);
  }
  return Same;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI _ModuleEntryPoint(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = UefiBootServicesTableLibConstructor(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = NULL;
  Status = gBS->LocateProtocol(&gEfiDevicePathToTextProtocolGuid, NULL, reinterpret_cast<VOID **>(&ToText));
  if (EFI_ERROR(Status)) {
    Say(u"DevicePathText: the firmware has no device-path-to-text protocol\r\n");
    return Status;
  }
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  Status = gBS->LocateHandleBuffer(ByProtocol, &gEfiDevicePathProtocolGuid, NULL, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    Say(u"DevicePathText: no handle has a device path\r\n");
    return Status;
  }
  // Counts texts, not paths: a path that differs in both modes adds 2.
  UINTN Different = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    EFI_DEVICE_PATH_PROTOCOL *Path = NULL;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiDevicePathProtocolGuid, reinterpret_cast<VOID **>(&Path))) ||
        Path == NULL) {
      continue;
    }
    CHAR16 Heading[64];
    // UnicodeFormat takes the buffer's size in bytes, here 128 for 64 characters. The index is
    // cast because %d reads a 32-bit argument and UINTN may be wider.
    UnicodeFormat(Heading, sizeof(Heading), u"handle %d:\r\n", static_cast<UINT32>(Index));
    Say(Heading);
    static constexpr BOOLEAN Modes[] = {FALSE, TRUE};
    for (BOOLEAN AllowShortcuts : Modes) {
      if (!Compare(ToText, Path, AllowShortcuts)) {
        Different++;
      }
    }
  }
  gBS->FreePool(Handles);
  CHAR16 Summary[96];
  UnicodeFormat(Summary, sizeof(Summary), u"DevicePathText: %d paths, %d texts differ\r\n", static_cast<UINT32>(Count),
                static_cast<UINT32>(Different));
  Say(Summary);
  Say(u"DevicePathText: done\r\n");
  return EFI_SUCCESS;
}

// What a display shows: its current mode with the frame buffer and pixel layout, then every mode it can take.
#include <Library/MemoryAllocationLib.h>
#include <Protocol/GraphicsOutput.h>

#include "ProtocolDumpStrings.h"
#include "ProtocolDumps.h"

namespace {

// The current mode's description; NULL for a pixel format the display cannot have.
CHAR16 *CurrentMode(const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE &Mode) {
  // Indexed by the PixelFormat value, so the order must follow the enumeration. PixelFormatMax has
  // a text of its own, which is why the check below refuses only values above it.
  constexpr EFI_STRING_ID kFormats[] = {STR_GRAPHICS_RGBR8, STR_GRAPHICS_BGRR8, STR_GRAPHICS_BIT_MASK,
                                        STR_GRAPHICS_BLT_ONLY, STR_GRAPHICS_FORMAT_MAX};
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &Info = *Mode.Info;
  if (Info.PixelFormat > PixelFormatMax) {
    return nullptr;
  }
  CHAR16 *Format = DumpText(kFormats[Info.PixelFormat]);
  if (Format == nullptr) {
    return nullptr;
  }
  // The mask fields have a meaning only in this format; for the others zeros are printed in their
  // place.
  const BOOLEAN Masks = Info.PixelFormat == PixelBitMask;
  CHAR16 *Text = DumpFormat(
      STR_GRAPHICS_INFO, UINTN(Mode.MaxMode), UINTN(Mode.Mode), Mode.FrameBufferBase, UINT64(Mode.FrameBufferSize),
      UINT64(Mode.SizeOfInfo), UINTN(Info.Version), UINTN(Info.HorizontalResolution), UINTN(Info.VerticalResolution),
      Format, UINTN(Info.PixelsPerScanLine), UINTN(Masks ? Info.PixelInformation.RedMask : 0),
      UINTN(Masks ? Info.PixelInformation.GreenMask : 0), UINTN(Masks ? Info.PixelInformation.BlueMask : 0));
  // The format's name was needed only while the text was being put together.
  PoolFree(Format);
  return Text;
}

}  // namespace

// The short form needs no mode data, so it is returned before the mode pointers are tested. The
// long form puts the current mode first and gives up if that part fails.
CHAR16 *EFIAPI GraphicsOutputProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  auto *Graphics =
      static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL *>(DumpedInterface(TheHandle, &gEfiGraphicsOutputProtocolGuid));
  if (Graphics == nullptr) {
    return nullptr;
  }
  HandleParsingEnsureHii();
  if (!Verbose) {
    return DumpText(STR_GRAPHICS_SHORT);
  }
  if (Graphics->Mode == nullptr || Graphics->Mode->Info == nullptr) {
    return nullptr;
  }
  CHAR16 *Text = CurrentMode(*Graphics->Mode);
  Text = Text != nullptr ? DumpAppend(Text, STR_GRAPHICS_MODES) : nullptr;
  for (UINT32 Number = 0; Text != nullptr && Number < Graphics->Mode->MaxMode; ++Number) {
    UINTN Size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = nullptr;
    // A mode that cannot be queried is left out and the list goes on. Numbers stay the display's
    // own: if mode 1 fails, 0 and 2 are shown.
    if (EFI_ERROR(Graphics->QueryMode(Graphics, Number, &Size, &Info)) || Info == nullptr) {
      continue;
    }
    Text = DumpAppend(Text, STR_GRAPHICS_MODE, UINTN(Number), UINTN(Info->HorizontalResolution),
                      UINTN(Info->VerticalResolution));
    // QueryMode allocates the information for its caller, so it is released once per mode.
    PoolFree(Info);
  }
  return Text;
}

/*
 * Takes a load option apart and puts one together: header, NUL-ended description, device path
 * list, optional data. The parsed view holds pointers into the caller's buffer, which must outlive
 * it. The builder copies its pieces into new pool memory that the caller frees, so parts of a
 * parsed view can be passed straight to it.
 */
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Uefi/UefiLoadOption.h>

#include "BcfgCommand.h"

EFI_STATUS BcfgParseLoadOption(IN CONST VOID *Data, IN UINTN Size, OUT BCFG_LOAD_OPTION_VIEW *View) {
  const auto *Bytes = static_cast<CONST UINT8 *>(Data);
  EFI_LOAD_OPTION_HEADER Header;
  if (Data == nullptr || Size < sizeof(Header)) {
    return EFI_VOLUME_CORRUPTED;
  }
  CopyMem(&Header, Bytes, sizeof(Header));
  // The description's NUL must come before the data ends; the text is read only once it is found.
  UINTN End = sizeof(Header);
  for (;; End += sizeof(CHAR16)) {
    // End starts within Size and moves 2 bytes only when 2 were left, so the subtraction cannot
    // wrap. A lone last byte is refused.
    if (Size - End < sizeof(CHAR16)) {
      return EFI_VOLUME_CORRUPTED;
    }
    if (Bytes[End] == 0 && Bytes[End + 1] == 0) {
      break;
    }
  }
  const UINTN PathOffset = End + sizeof(CHAR16);
  // Comparing with the remainder, rather than adding the length to the offset, leaves no sum that
  // could overflow.
  if (Size - PathOffset < Header.FilePathListLength) {
    return EFI_VOLUME_CORRUPTED;
  }
  const auto *Path = reinterpret_cast<CONST EFI_DEVICE_PATH_PROTOCOL *>(Bytes + PathOffset);
  if (Header.FilePathListLength != 0 && !IsDevicePathWellFormed(Path, Header.FilePathListLength)) {
    return EFI_VOLUME_CORRUPTED;
  }
  // The view is filled only after the last check, so a failed call leaves it untouched.
  View->Attributes = Header.Attributes;
  View->FilePathListLength = Header.FilePathListLength;
  View->Description = reinterpret_cast<CONST CHAR16 *>(Bytes + sizeof(Header));
  View->DescriptionSize = PathOffset - sizeof(Header);
  View->FilePath = Header.FilePathListLength != 0 ? Path : nullptr;
  View->OptionalData = Bytes + PathOffset + Header.FilePathListLength;
  View->OptionalDataSize = Size - PathOffset - Header.FilePathListLength;
  return EFI_SUCCESS;
}

VOID *BcfgBuildLoadOption(IN UINT32 Attributes, IN CONST CHAR16 *Description OPTIONAL,
                          IN CONST EFI_DEVICE_PATH_PROTOCOL *FilePath, IN CONST VOID *OptionalData OPTIONAL,
                          IN UINTN OptionalDataSize, OUT UINTN *Size) {
  CONST CHAR16 *Text = Description != nullptr ? Description : u"";
  const UINTN TextSize = StrSize(Text);
  const UINTN PathSize = GetDevicePathSize(FilePath);
  // The header stores the path length in 16 bits; a longer path would be cut by the cast below and
  // no longer match the data.
  if (PathSize > 0xFFFF) {
    return nullptr;
  }
  const EFI_LOAD_OPTION_HEADER Header = {Attributes, static_cast<UINT16>(PathSize)};
  *Size = sizeof(Header) + TextSize + PathSize + OptionalDataSize;
  auto *Option = static_cast<UINT8 *>(PoolAlloc(*Size));
  if (Option == nullptr) {
    return nullptr;
  }
  CopyMem(Option, &Header, sizeof(Header));
  CopyMem(Option + sizeof(Header), Text, TextSize);
  CopyMem(Option + sizeof(Header) + TextSize, FilePath, PathSize);
  // Callers without optional data pass a null pointer and size 0, so the copy is skipped.
  if (OptionalDataSize != 0) {
    CopyMem(Option + sizeof(Header) + TextSize + PathSize, OptionalData, OptionalDataSize);
  }
  return Option;
}

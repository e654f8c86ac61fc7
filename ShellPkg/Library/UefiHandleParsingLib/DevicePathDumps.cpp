// What the device path protocols on a handle show: the path's display text, shortened to its end for the short
// form and indented for the long one.
#include <Library/BaseLib.h>
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathTextLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include "ProtocolDumps.h"

namespace {

constexpr UINTN kShortLimit = 30;
constexpr UINTN kShortTail = 28;

// Prefix followed by the last Length characters of Text, as a new pool string.
CHAR16 *Joined(CONST CHAR16 *Prefix, CONST CHAR16 *Text, UINTN Length) {
  const UINTN PrefixLength = StrLen(Prefix);
  auto *Result = static_cast<CHAR16 *>(PoolAllocZero((PrefixLength + Length + 1) * sizeof(CHAR16)));
  if (Result != nullptr) {
    CopyMem(Result, Prefix, PrefixLength * sizeof(CHAR16));
    CopyMem(Result + PrefixLength, Text + StrLen(Text) - Length, Length * sizeof(CHAR16));
  }
  return Result;
}

CHAR16 *DumpPath(EFI_HANDLE TheHandle, BOOLEAN Verbose, EFI_GUID *Protocol) {
  VOID *Path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(TheHandle, Protocol, &Path, gImageHandle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      Path == nullptr) {
    return nullptr;
  }
  CHAR16 *Text = FormatDevicePathText(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), TRUE, TRUE);
  gBS->CloseProtocol(TheHandle, Protocol, gImageHandle, nullptr);
  if (Text == nullptr) {
    return nullptr;
  }
  const UINTN Length = StrLen(Text);
  CHAR16 *Result = Verbose                ? Joined(u"  ", Text, Length)
                   : Length > kShortLimit ? Joined(u"..", Text, kShortTail)
                                          : Joined(u"", Text, Length);
  PoolFree(Text);
  return Result;
}

}  // namespace

CHAR16 *EFIAPI DevicePathProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  return DumpPath(TheHandle, Verbose, &gEfiDevicePathProtocolGuid);
}

CHAR16 *EFIAPI LoadedImageDevicePathProtocolDump(IN EFI_HANDLE TheHandle, IN BOOLEAN Verbose) {
  return DumpPath(TheHandle, Verbose, &gEfiLoadedImageDevicePathProtocolGuid);
}

// The terminal types, named in device paths by vendor nodes of the UEFI terminal-type GUIDs.
#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>

#include "TerminalImpl.h"

namespace {

// Maps vendor messaging nodes to TERMINAL_TYPE values and back. Both functions share one table
// whose positions serve as the enum values, so its order must match TERMINAL_TYPE.
constinit EFI_GUID mTtyTermGuid = {0x7d916d80, 0x5bb1, 0x458c, {0xa4, 0x8f, 0xe2, 0x5f, 0xdd, 0x51, 0xef, 0x94}};
const EFI_GUID *const TypeGuids[] = {&gEfiPcAnsiGuid, &gEfiVT100Guid, &gEfiVT100PlusGuid, &gEfiVTUTF8Guid,
                                     &mTtyTermGuid};

}  // namespace

bool TerminalTypeOfNode(const EFI_DEVICE_PATH_PROTOCOL *Node, TERMINAL_TYPE *Type) {
  // The exact size test comes before the GUID is read; a refused node leaves *Type untouched.
  if (Node->Type != MESSAGING_DEVICE_PATH || Node->SubType != MSG_VENDOR_DP ||
      DevicePathNodeSize(Node) != sizeof(VENDOR_DEVICE_PATH)) {
    return false;
  }
  const auto *Vendor = reinterpret_cast<const VENDOR_DEVICE_PATH *>(Node);
  for (UINTN Index = 0; Index < sizeof(TypeGuids) / sizeof(TypeGuids[0]); ++Index) {
    if (CompareMem(&Vendor->Guid, TypeGuids[Index], sizeof(EFI_GUID)) == 0) {
      *Type = TERMINAL_TYPE(Index);
      return true;
    }
  }
  return false;
}

// Type indexes the table unchecked, so it must be below five.
const EFI_GUID *TerminalTypeGuid(TERMINAL_TYPE Type) {
  return TypeGuids[Type];
}

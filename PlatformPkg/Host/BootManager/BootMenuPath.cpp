/*
 * Probes the firmware volumes in the order the handle search returns them and builds a path to the
 * first one whose menu file yields a PE32 section. That path is the volume's own device path with
 * a file node appended.
 */
#include "BootMenuPath.h"

#include <Library/BaseMemoryLib.h>
#include <Library/DevicePathLib.h>
#include <Library/MemoryAllocationLib.h>
#include <Library/UefiBootManagerLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Protocol/FirmwareVolume2.h>

namespace {

constexpr EFI_SECTION_TYPE SectionPe32 = 0x10;

#pragma pack(push, 1)
struct FirmwareFileNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID File;
};
#pragma pack(pop)

bool HoldsMenu(EFI_FIRMWARE_VOLUME2_PROTOCOL *Volume) {
  VOID *Buffer = nullptr;
  UINTN Size = 0;
  UINT32 Authentication = 0;
  if (EFI_ERROR(
          Volume->ReadSection(Volume, &gBootManagerMenuFileGuid, SectionPe32, 0, &Buffer, &Size, &Authentication))) {
    return false;
  }
  // ReadSection allocated this buffer because Buffer went in as null; only the success of the read
  // matters, so the contents are dropped.
  gBS->FreePool(Buffer);
  return true;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *BootMenuPath() {
  EFI_HANDLE *Handles = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiFirmwareVolume2ProtocolGuid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  for (UINTN Index = 0; Index < Count && Path == nullptr; ++Index) {
    EFI_FIRMWARE_VOLUME2_PROTOCOL *Volume = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[Index], &gEfiFirmwareVolume2ProtocolGuid,
                                      reinterpret_cast<VOID **>(&Volume))) ||
        !HoldsMenu(Volume)) {
      continue;
    }
    // The node length is stored low byte first: 4 + 16 = 20 bytes gives {20, 0}.
    FirmwareFileNode Node{{MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, {sizeof(FirmwareFileNode), 0}},
                          gBootManagerMenuFileGuid};
    // Appending copies into a new allocation, so the node may live on the stack; a null result
    // lets the loop try the next volume.
    Path = AppendDeviceNode(GetHandleDevicePath(Handles[Index]), &Node.Header);
  }
  PoolFree(Handles);
  return Path;
}

// The name an image's firmware-volume file gives itself in its user-interface section.
#include <Library/BaseMemoryLib.h>
#include <Library/HandleParsingLib.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiLib.h>
#include <Protocol/FirmwareVolume2.h>

namespace {

// Finds the file GUID in a device path node, then asks the firmware volume on the given device for
// that file's user-interface section.
constexpr EFI_SECTION_TYPE kUserInterfaceSection = 0x15;

}  // namespace

CHAR16 *EFIAPI HandleParsingVolumeFileName(IN CONST EFI_DEVICE_PATH_PROTOCOL *Node, IN EFI_HANDLE Device) {
  CONST EFI_GUID *Packed = GetFvFileNameFromNode(Node);
  EFI_FIRMWARE_VOLUME2_PROTOCOL *Volume = nullptr;
  if (Packed == nullptr ||
      EFI_ERROR(gBS->HandleProtocol(Device, &gEfiFirmwareVolume2ProtocolGuid, reinterpret_cast<VOID **>(&Volume)))) {
    return nullptr;
  }
  EFI_GUID File;
  // The GUID inside a packed path node may be unaligned, so the volume is handed an aligned copy.
  CopyMem(&File, Packed, sizeof(File));
  // A null buffer makes ReadSection allocate the name from pool, so the caller has to free it.
  VOID *Name = nullptr;
  UINTN Size = 0;
  UINT32 Authentication = 0;
  if (EFI_ERROR(Volume->ReadSection(Volume, &File, kUserInterfaceSection, 0, &Name, &Size, &Authentication))) {
    return nullptr;
  }
  return static_cast<CHAR16 *>(Name);
}
